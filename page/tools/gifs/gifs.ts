// The GIF picker's operations: opening (trending at once), the debounced search, choosing.
import type { ChatStore } from '../../chat/store';
import type { GifRecord } from '../../wire/api';
import { latestTurns } from '../../app/latest';
import { isFilled } from '../../wire/values';
import { sendNamed } from '../../chat/sending';
import { showNotice } from '../../chat/notice';

export const GIF_DEBOUNCE_MS = 300;

// Answers may come back in any order; only the latest request's answer is shown, so a slow
// trending list cannot replace the results of the search typed after it.
const loads = latestTurns();

/** The "GIF" button: opens with an empty query and the trending list, or closes. */
export function toggleGifPicker(store: ChatStore): void {
  if (store.gifPickerOpen.value) {
    store.gifPickerOpen.value = false;
    return;
  }
  store.emojiPickerOpen.value = false;
  store.gifPickerOpen.value = true;
  store.gifQuery.value = '';
  store.gifResults.value = [];
  void loadGifs(store, '');
}

export function closeGifPicker(store: ChatStore): void {
  store.gifPickerOpen.value = false;
}

/** Typing in the search field: the search runs 300 ms after the last key. */
export function gifQueryInput(store: ChatStore, text: string): void {
  store.gifQuery.value = text;
  store.gifSearchTimer.value?.();
  store.gifSearchTimer.value = store.env.setTimeout(() => {
    store.gifSearchTimer.value = null;
    void loadGifs(store, store.gifQuery.value);
  }, GIF_DEBOUNCE_MS);
}

/** A search for any non-empty query (white space counts), else the trending list. */
export async function loadGifs(store: ChatStore, query: string): Promise<void> {
  const request = loads.next(store);
  store.gifLoading.value = true;
  let ok;
  try {
    const api = store.env.api();
    const answer = query !== '' ? await api.searchGifs(query) : await api.trendingGifs();
    if (!loads.isLatest(store, request)) return;
    if ((ok = answer.ok)) store.gifResults.value = answer.data;
  } catch (err) {
    console.log('[gif] search error:', err);
  } finally {
    // The grid keeps what it showed; an empty one must not read as a search without hits.
    if (loads.isLatest(store, request)) {
      store.gifLoading.value = false;
      if (!ok) showNotice(store, 'GIFs could not be loaded');
    }
  }
}

/** Sends the GIF's address as a message of its own and closes the picker. */
export function chooseGif(store: ChatStore, gif: GifRecord): void {
  const channel = store.currentChannel.value;
  if (!channel || !isFilled(gif.url)) return;
  store.gifPickerOpen.value = false;
  sendNamed(store, channel.id, gif.url, 0, 'the GIF');
}
