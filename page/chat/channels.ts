// Channel list, selection, channel creation and direct messages.
import { updateTitle } from './attention';
import { channelOf, seqOf, type ChatMessage, type Id } from './message';
import type { UserRecord } from '../wire/api';
import { channelById, copyQuietly, isCurrent, sameId, type ChannelRecord, type ChatStore } from './store';
import { dropStoredCopies } from './sending';
import { closeThread } from './thread';
import { fetchHistory, FIRST_PAGE_LIMIT, scrollToBottom, type HistoryPage } from './timeline';
import { asId, entryOf, isId, isRecord, isText } from '../wire/values';

/** At this width or less the sidebar floats over the timeline and closes after a choice. */
export const NARROW_PX = 768;
/** How long a new direct message waits for the channel list to hold it before it is opened. */
export const DM_SELECT_DELAY_MS = 500;

export function isChannelRecord(v: unknown): v is ChannelRecord {
  return isRecord(v) && isId(v.id);
}

const TEXT_FIELDS = ['name', 'type', 'description'] as const;

/**
 * A channel record as the views may read it, or null when it has no identifier: text fields
 * that are not text and a count that is not a number are left out, and so are member entries
 * that are not records.
 */
export function channelRecordOf(v: unknown): ChannelRecord | null {
  if (!isChannelRecord(v)) return null;
  const bad = (k: string) => k in v && !isText(v[k]);
  const badCount = 'member_count' in v && !Number.isFinite(v.member_count);
  const badMembers = 'members' in v && (!Array.isArray(v.members) || !v.members.every(isRecord));
  if (!TEXT_FIELDS.some(bad) && !badCount && !badMembers) return v;
  const c: ChannelRecord = { ...v };
  for (const k of TEXT_FIELDS) if (bad(k)) delete c[k];
  if (badCount) delete c.member_count;
  if (badMembers) {
    if (Array.isArray(v.members)) c.members = v.members.filter(isRecord);
    else delete c.members;
  }
  return c;
}

/** The channel records of a list from the service, tidied; entries without an identifier are dropped. */
export function channelRecordsOf(list: unknown[]): ChannelRecord[] {
  return list.map(channelRecordOf).filter((c): c is ChannelRecord => c !== null);
}

/** Public and private channels together, sorted by name; direct messages are listed apart. */
export function groupChannels(channels: ChannelRecord[]): ChannelRecord[] {
  const publics = channels.filter((c) => c.type !== 'private' && c.type !== 'dm');
  const privates = channels.filter((c) => c.type === 'private');
  return [...publics, ...privates].sort((a, b) => String(a.name ?? '').localeCompare(String(b.name ?? '')));
}

export function dmChannels(channels: ChannelRecord[]): ChannelRecord[] {
  return channels.filter((c) => c.type === 'dm');
}

export function dmDisplayName(store: ChatStore, channel: ChannelRecord): string {
  const known = entryOf(store.dmNames.value, channel.id);
  if (known) return known;
  const stripped = String(channel.name ?? '').replace('dm_', '');
  return stripped || 'DM';
}

/** The highest sequence number the service gave us; local copies carry temporary numbers. */
export function newestServiceSeq(list: ChatMessage[]): number {
  let max = 0;
  for (const m of list) if (!m._optimistic) max = Math.max(max, seqOf(m));
  return max;
}

/**
 * Local copies of the channel being left are kept for its return: those not sent, and those
 * still waiting for the service, whose echo or refusal may come while another channel is shown.
 */
function stashCopies(store: ChatStore): void {
  const cur = store.currentChannel.value;
  if (cur) store.internal.copiesByChannel.set(String(cur.id), store.messages.value.filter((m) => m._optimistic));
}

export async function selectChannel(store: ChatStore, channel: ChannelRecord): Promise<void> {
  const selection = ++store.internal.selectionTurn;
  stashCopies(store);
  if (!isCurrent(store, channel.id)) {
    // The settings panel, with its open editor and its add results, belongs to the channel it was
    // opened on: a jump elsewhere (a search hit, a notification) closes it, so a save never lands
    // on another channel.
    store.settingsOpen.value = false;
    // Messages are known by number, and numbers repeat across channels: neither the selection
    // nor an open menu made in one channel may stand for the messages with those numbers in
    // another (a pin or a deletion would land there).
    store.contextMenu.value = null;
    if (store.selectedSeqs.value.size > 0) store.selectedSeqs.value = new Set();
    // The member list loaded for the last channel is not this one's, even while this one's fails.
    store.memberList.value = [];
    // Typing signals are the open channel's: those of the last one do not go on here.
    store.typingUsers.value = new Map();
  }
  store.currentChannel.value = { ...channel };
  store.channelMembers.value = Array.isArray(channel.members) ? channel.members : [];
  if (store.env.page.width() <= NARROW_PX) store.sidebarOpen.value = false;
  // Its own local copies are back at once, whatever its history does.
  const key = String(channel.id);
  store.firstPageLoading.value = true;
  store.historyFailed.value = null;
  store.messages.value = store.internal.copiesByChannel.get(key) ?? [];
  store.internal.copiesByChannel.delete(key);
  store.missingGaps.value = [];
  store.nextCursor.value = '';
  store.hasMore.value = false;
  // An emptied timeline is at its bottom.
  store.scrolledUp.value = false;
  store.unseenCount.value = 0;
  store.unreadCounts.value = { ...store.unreadCounts.value, [key]: 0 };
  updateTitle(store);

  // A view that has gone (logout, the admin view) joins nothing and asks for nothing more.
  const join = (since: number) => !store.internal.gone && (store.env.client.joinChannel(channel.id, since), true);
  let page: HistoryPage | null = null;
  try {
    page = await fetchHistory(store, channel.id, FIRST_PAGE_LIMIT, '');
  } catch (err) {
    console.log('[chat] history fetch error:', err);
  }
  const since = page ? newestServiceSeq(page.messages) : 0;
  // The user has moved on: this answer is not shown, but the channel is still joined from it.
  if (selection !== store.internal.selectionTurn) return void join(since);
  if (page) {
    // Arrivals newer than the page stay with it (it may have been read before they came), as do
    // local copies.
    const kept = store.messages.value.filter((m) => channelOf(m) === channel.id && (m._optimistic || seqOf(m) > since));
    // A copy whose message the page holds was stored, its echo lost: the page's record stands.
    store.firstPageLoading.value = false;
    store.messages.value = [...page.messages, ...dropStoredCopies(store, page.messages, kept)];
    store.nextCursor.value = page.nextCursor;
    store.hasMore.value = page.hasMore;
    scrollToBottom(store);
  } else {
    // The page did not come: the user is told, rather than shown an empty channel.
    store.historyFailed.value = channel;
  }
  if (join(newestServiceSeq(store.messages.value))) for (const hook of store.internal.afterSelect) hook(channel);
}

/**
 * The user's channels. Unread messages of a channel no longer listed can no longer be read: they
 * leave the total in the title.
 */
export function setChannels(store: ChatStore, list: ChannelRecord[]): void {
  store.channels.value = list;
  store.unreadCounts.value = Object.fromEntries(
    Object.entries(store.unreadCounts.value).filter(([id]) => list.some((c) => String(c.id) === id)),
  );
  updateTitle(store);
}

/**
 * Drops a channel the user is no longer in. When it was open, its panels close and the first
 * remaining channel opens; with none left, no channel is current. Nor is one while the composer
 * holds text typed for the channel dropped: the user chooses where it goes, as opening a channel
 * for them would have their next Enter post it there.
 */
export function forgetChannel(store: ChatStore, id: Id): void {
  setChannels(store, store.channels.value.filter((c) => c.id !== id));
  // A thread of it could take replies no longer allowed there.
  if (channelOf(store.threadParent.value ?? {}) === id) closeThread(store);
  if (!isCurrent(store, id)) return;
  store.settingsOpen.value = false;
  store.contextMenu.value = null;
  const next = store.channels.value[0];
  if (next && !store.composerText.value.trim()) {
    void selectChannel(store, next);
    return;
  }
  store.internal.selectionTurn++;
  store.currentChannel.value = null;
  store.messages.value = [];
  store.missingGaps.value = [];
  store.channelMembers.value = [];
  store.memberList.value = [];
  store.pinnedMessages.value = [];
  store.pinnedSeqs.value = new Set();
}

export async function createChannelFromForm(store: ChatStore): Promise<void> {
  const name = store.newChannelName.value.trim();
  if (!name || store.creatingChannel.value) return;
  store.creatingChannel.value = true;
  try {
    const answer = await store.env.api().createChannel({
      name,
      type: store.newChannelType.value,
      description: store.newChannelDescription.value.trim(),
    });
    if (!answer.ok) {
      store.env.page.alert(`Failed to create channel: ${answer.error || 'Unknown error'}`);
      return;
    }
    const record = channelRecordOf(answer.data);
    if (record) {
      if (!store.channels.value.some((c) => c.id === record.id)) {
        store.channels.value = [...store.channels.value, record];
      }
      void selectChannel(store, record);
    }
    store.newChannelName.value = '';
    store.newChannelDescription.value = '';
    store.newChannelType.value = 'public';
    store.createChannelOpen.value = false;
  } catch (err) {
    console.log('Create channel error:', err);
    store.env.page.alert('Failed to create channel');
  } finally {
    store.creatingChannel.value = false;
  }
}

/**
 * The new-DM field changed: people whose names match are offered below it, from the same user
 * search as the add-member field. An answer for an older text is dropped.
 */
export async function suggestDmUsers(store: ChatStore, text: string): Promise<void> {
  store.dmUserId.value = text;
  const q = text.trim();
  if (!q) {
    store.dmSuggestions.value = [];
    return;
  }
  try {
    const answer = await store.env.api().searchUsers(q);
    if (store.dmUserId.value.trim() !== q) return;
    const self = store.env.session().userInfo;
    store.dmSuggestions.value = answer.data.filter(
      (u) => isId(u.id) && !sameId(u.id, self.user_id) && !sameId(u.id, self.id),
    );
  } catch (err) {
    console.log('[chat] user search failed:', err);
    if (store.dmUserId.value.trim() === q) store.dmSuggestions.value = [];
  }
}

export function chooseDmUser(store: ChatStore, user: UserRecord): void {
  if (user.id === undefined) return;
  store.dmUserId.value = String(user.id);
  store.dmSuggestions.value = [];
}

export function openDmDialog(store: ChatStore): void {
  store.dmSuggestions.value = [];
  store.dmUserId.value = '';
  store.dmError.value = '';
  store.dmDialogOpen.value = true;
}

export function closeDmDialog(store: ChatStore): void {
  store.dmDialogOpen.value = false;
}

export async function createDirectMessage(store: ChatStore): Promise<void> {
  const userId = store.dmUserId.value.trim();
  if (!userId) return;
  store.dmCreating.value = true;
  store.dmError.value = '';
  try {
    const answer = await store.env.api().createDm(userId);
    if (!answer.ok) {
      store.dmError.value = answer.error || 'Failed to create DM';
      return;
    }
    const { id, other_user } = answer.data;
    if (isId(id)) {
      store.dmNames.value = { ...store.dmNames.value, [String(id)]: other_user ?? '' };
    }
    store.env.client.listChannels();
    store.dmDialogOpen.value = false;
    store.dmUserId.value = '';
    store.dmSuggestions.value = [];
    // The list asked for above is given a moment to bring the new channel; one that comes later
    // only lists it.
    store.env.setTimeout(() => {
      const found = channelById(store, id);
      if (found) void selectChannel(store, found);
    }, DM_SELECT_DELAY_MS);
  } catch (err) {
    store.dmError.value = err instanceof Error ? err.message : String(err);
  } finally {
    store.dmCreating.value = false;
  }
}

export function toggleCreateChannel(store: ChatStore): void {
  store.createChannelOpen.value = !store.createChannelOpen.value;
  store.newChannelType.value = 'public';
}

export function copyUserId(store: ChatStore): void {
  void copyQuietly(store, String(asId(store.env.session().userInfo.user_id) ?? ''));
}
