// The search dialog's operations: opening and closing, the debounced request, and choosing a hit.
import { selectChannel } from '../../chat/channels';
import { channelOf, seqOf, type ChatMessage } from '../../chat/message';
import { channelById, type ChatStore } from '../../chat/store';
import { jumpToMessage } from './jump';
import { latestTurns } from '../../app/latest';
import { isRecord } from '../../wire/values';

export const SEARCH_DEBOUNCE_MS = 300;

// Answers may arrive out of order; only the answer to the latest request is applied.
const searches = latestTurns();

export function openSearch(store: ChatStore): void {
  store.searchOpen.value = true;
}

/** Closing by Ctrl+K, Escape or a click beside the dialog starts the next opening empty. */
export function closeSearch(store: ChatStore): void {
  store.searchOpen.value = false;
  store.searchQuery.value = '';
  store.searchResults.value = [];
  store.searchTimer.value?.();
  store.searchTimer.value = null;
  // An answer still on its way belongs to the query just emptied.
  searches.next(store);
  store.searching.value = false;
}

export function toggleSearch(store: ChatStore): void {
  if (store.searchOpen.value) closeSearch(store);
  else openSearch(store);
}

/** Every input event restarts the 300 ms wait; the search then runs with the query as it stands. */
export function searchInput(store: ChatStore, text: string): void {
  store.searchQuery.value = text;
  store.searchTimer.value?.();
  store.searchTimer.value = store.env.setTimeout(() => {
    store.searchTimer.value = null;
    void runSearch(store);
  }, SEARCH_DEBOUNCE_MS);
}

export async function runSearch(store: ChatStore): Promise<void> {
  const query = store.searchQuery.value;
  const channel = store.currentChannel.value;
  const request = searches.next(store);
  if (query.trim() === '' || !channel) {
    store.searchResults.value = [];
    store.searching.value = false;
    return;
  }
  store.searching.value = true;
  try {
    const answer = await store.env.api().search(query, channel.id);
    if (!searches.isLatest(store, request)) return;
    if (answer.ok) {
      // Hits carry their channel; one that does not is the channel it was asked of.
      store.searchResults.value = answer.data
        .filter(isRecord)
        .map((m) => (channelOf(m) === undefined ? { ...m, channel_id: channel.id } : m) as ChatMessage);
    }
  } catch (err) {
    console.log('Search error:', err);
  } finally {
    if (searches.isLatest(store, request)) store.searching.value = false;
  }
}

/**
 * Choosing a hit: the dialog closes (query and hits stay for the next opening), the hit's
 * channel is shown, and the message is brought into view and marked, older history being loaded
 * first when it is not there yet.
 */
export async function chooseResult(store: ChatStore, hit: ChatMessage): Promise<void> {
  store.searchOpen.value = false;
  const channelId = channelOf(hit);
  const current = store.currentChannel.value;
  if (channelId !== undefined && (!current || current.id !== channelId)) {
    const target = channelById(store, channelId);
    if (!target) return;
    await selectChannel(store, target);
  }
  await jumpToMessage(store, seqOf(hit));
}

export interface TextPart {
  text: string;
  match: boolean;
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The text cut into plain parts and the parts that match the query (any letter case). */
export function matchParts(text: string, query: string): TextPart[] {
  const q = query.trim();
  // With the query captured, the pieces between matches and the matches alternate.
  const pieces = q ? text.split(new RegExp(`(${escapeRegExp(q)})`, 'giu')) : [text];
  return pieces.map((piece, i) => ({ text: piece, match: i % 2 > 0 })).filter((p) => p.text !== '');
}
