// Bringing a message of the current channel into view, loading older history until it is there.
import { seqOf } from '../../chat/message';
import type { ChatStore } from '../../chat/store';
import { loadOlderMessages, scrollToMessage } from '../../chat/timeline';

/** Resolves after the timeline has rendered what the store holds now. */
function afterRender(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function') {
      setTimeout(resolve, 0);
      return;
    }
    // The timeline renders at the next frame; the frame after it sees the rows laid out.
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
  });
}

/** Waits for a page load already running (the reader scrolled to the top) to end. */
function untilIdle(store: ChatStore): Promise<void> {
  if (!store.loadingMore.value) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = store.loadingMore.subscribe((busy) => {
      if (busy) return;
      queueMicrotask(() => stop());
      resolve();
    });
  });
}

function isLoaded(store: ChatStore, seq: number): boolean {
  return store.messages.value.some((m) => !m._optimistic && seqOf(m) === seq);
}

function oldestLoaded(store: ChatStore): number {
  let oldest = Infinity;
  for (const m of store.messages.value) if (!m._optimistic) oldest = Math.min(oldest, seqOf(m));
  return oldest;
}

/**
 * Shows the message with this sequence number: pages back through the channel's history until
 * it is loaded (or nothing older is left), then scrolls it to the centre and marks it.
 * Returns whether it was found.
 */
export async function jumpToMessage(store: ChatStore, seq: number, waitForRender = afterRender): Promise<boolean> {
  const selection = store.internal.selectionTurn;
  while (!isLoaded(store, seq)) {
    // A message newer than the oldest loaded one that is not among them is not in this history;
    // one without a number (0 or below) is in none, and must not page through all of it.
    if (seq <= 0 || !store.hasMore.value || oldestLoaded(store) < seq) break;
    await untilIdle(store);
    if (selection !== store.internal.selectionTurn) return false;
    if (isLoaded(store, seq)) break;
    const before = store.messages.value.length;
    await loadOlderMessages(store);
    if (selection !== store.internal.selectionTurn) return false;
    // A page that brought nothing (refused, failed, or a load already running) ends the search.
    if (store.messages.value.length === before) break;
  }
  if (!isLoaded(store, seq)) {
    scrollToMessage(store, seq);
    return false;
  }
  await waitForRender();
  if (selection !== store.internal.selectionTurn) return false;
  scrollToMessage(store, seq);
  return true;
}
