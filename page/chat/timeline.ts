// The timeline's operations: history pages, following the bottom, paging back and jumps.
import { messageFromHistory, sortBySeq, type ChatMessage, type Id } from './message';
import { isHiddenFor } from './actions';
import type { ChatStore, TimelineElement } from './store';
import { isRecord } from '../wire/values';
import { showNotice } from './notice';

export const FIRST_PAGE_LIMIT = 30;
export const OLDER_PAGE_LIMIT = 50;
/** Distance from an edge, in pixels, that counts as being at it. */
export const EDGE_PX = 100;
const HIGHLIGHT_MS = 2000;

export interface HistoryPage {
  messages: ChatMessage[];
  nextCursor: string;
  hasMore: boolean;
  /** Some of the page was left out as deleted for this reader. */
  skipped: boolean;
}

/** Fetches one page, sorted oldest first; null for a refused answer. Failures reject. */
export async function fetchHistory(
  store: ChatStore,
  channel: Id,
  limit: number,
  cursor: string,
): Promise<HistoryPage | null> {
  const answer = await store.env.api().getHistory(channel, { limit, cursor, direction: 'older' });
  if (!answer.ok) return null;
  const list = (answer.data.messages as unknown[]).filter(isRecord);
  const shown = list.map(messageFromHistory).filter((m) => !isHiddenFor(store, m, channel));
  return {
    messages: sortBySeq(shown),
    nextCursor: answer.data.next_cursor,
    hasMore: answer.data.has_more,
    skipped: shown.length < list.length,
  };
}

/** Asks for the end of the timeline once it shows what was just put into the store. */
export function scrollToBottom(store: ChatStore): void {
  store.internal.pendingScroll = { kind: 'bottom' };
  // When the store change renders nothing (another channel's message), no render will apply it.
  queueMicrotask(() => requestAnimationFrameOr(() => applyPendingScroll(store)));
}

function requestAnimationFrameOr(fn: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(fn);
  else fn();
}

/** Goes to the end if the timeline has not done so itself by the next frame. */
export function applyPendingScroll(store: ChatStore): void {
  const el = store.internal.timeline;
  if (!el || !store.internal.pendingScroll) return;
  store.internal.pendingScroll = null;
  el.scrollTop = el.scrollHeight;
}

export async function loadOlderMessages(store: ChatStore): Promise<void> {
  const channel = store.currentChannel.value;
  if (!channel || !store.hasMore.value || store.loadingMore.value) return;
  const selection = store.internal.selectionTurn;
  store.loadingMore.value = true;
  let again = false;
  let failed = true;
  try {
    const page = await fetchHistory(store, channel.id, OLDER_PAGE_LIMIT, store.nextCursor.value);
    // An answer for a channel that is no longer shown belongs to nobody.
    if (!page || selection !== store.internal.selectionTurn) return;
    // The timeline keeps the reader's row in place as the page goes in above it.
    if (page.messages.length > 0) store.messages.value = [...page.messages, ...store.messages.value];
    store.nextCursor.value = page.nextCursor;
    store.hasMore.value = page.hasMore;
    again = page.skipped && page.messages.length === 0;
    failed = false;
  } catch (err) {
    console.log('[chat] load more messages error:', err);
  } finally {
    store.loadingMore.value = false;
    // The top of what is shown must not pass for the channel's start; the next scroll asks again.
    if (failed && selection === store.internal.selectionTurn) showNotice(store, 'Older messages could not be loaded');
  }
  // A page of only messages deleted for this reader shows nothing new: nothing would ask again.
  if (again) void loadOlderMessages(store);
}

/** Whether the reader is away from the end (the jump button shows), from the view as it is. */
export function noteScrollPosition(store: ChatStore): void {
  const el = store.internal.timeline;
  if (!el) return;
  const atBottom = el.scrollHeight - el.scrollTop - el.clientHeight < EDGE_PX;
  if (store.scrolledUp.peek() === atBottom) store.scrolledUp.value = !atBottom;
  if (atBottom && store.unseenCount.peek() !== 0) store.unseenCount.value = 0;
}

/** The view is at the top of what is loaded: the page before it is fetched, if there is one. */
export function loadOlderNearTop(store: ChatStore): void {
  if (store.hasMore.value && !store.loadingMore.value && store.currentChannel.value) void loadOlderMessages(store);
}

export function handleTimelineScroll(store: ChatStore): void {
  const el = store.internal.timeline;
  if (!el) return;
  noteScrollPosition(store);
  if (el.scrollTop < EDGE_PX) loadOlderNearTop(store);
}

/** The jump button: a smooth scroll to the end. */
export function jumpToBottom(store: ChatStore): void {
  store.unseenCount.value = 0;
  const { timelineView, timeline } = store.internal;
  if (timelineView) timelineView.glideToEnd();
  else if (timeline) glide(timeline);
}

/** A smooth scroll to the end of `el`. */
export function glide(el: TimelineElement & { scrollTo?: HTMLElement['scrollTo'] }): void {
  if (typeof el.scrollTo === 'function') el.scrollTo({ top: el.scrollHeight, behavior: smoothOrAuto() });
  else el.scrollTop = el.scrollHeight;
}

export function smoothOrAuto(): ScrollBehavior {
  const reduce =
    typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
  return reduce ? 'auto' : 'smooth';
}

/** Marks a row for a moment, so the eye finds it after a jump. */
export function highlightRow(store: ChatStore, row: Element): void {
  row.classList.add('highlight');
  store.env.setTimeout(() => row.classList.remove('highlight'), HIGHLIGHT_MS);
}

/**
 * Centres the row of a loaded message and highlights it. Returns false, after closing search,
 * when no such message is loaded; older pages are not fetched for it here.
 */
export function scrollToMessage(store: ChatStore, seq: number): boolean {
  store.searchOpen.value = false;
  const view = store.internal.timelineView;
  if (view) return view.reveal(seq);
  const row = store.internal.timeline?.querySelector(`[data-seq="${seq}"]`) as HTMLElement | null;
  if (!row) return false;
  row.scrollIntoView?.({ behavior: smoothOrAuto(), block: 'center' });
  highlightRow(store, row);
  return true;
}
