// Messages missed while the connection was down. A re-join replays only the newest messages
// after the last one held, so a long outage leaves a hole between that record and the first
// replayed one. The hole is filled from history pages, a few at a time; past that the timeline
// shows a row at the hole that loads the next pages when clicked.
import { seqOf, type ChatMessage, type Id } from './message';
import { appendMessages } from './message-list';
import { dropStoredCopies } from './sending';
import type { ChatStore } from './store';
import { fetchHistory } from './timeline';

/** Messages per history page while filling a hole (the replay alone brings up to 100). */
export const GAP_PAGE_LIMIT = 100;
/** Pages fetched on their own after a reconnect, and per click on the row. */
export const GAP_PAGES = 4;

/** A hole in the open channel: everything after `after` up to the first record held above it. */
export interface MissingGap {
  id: number;
  channel: Id;
  /** The last record held before the outage. */
  after: number;
  /** Where the next older page starts; empty for the newest page. */
  cursor: string;
  loading: boolean;
}

let nextGapId = 1;

const confirmed = (m: ChatMessage) => !m._optimistic;

// A record without a number has no place to go but the end.
const placeSeq = (m: ChatMessage) => seqOf(m) || Infinity;

const bySeq = (incoming: ChatMessage[]) =>
  incoming.length > 1 ? [...incoming].sort((a, b) => placeSeq(a) - placeSeq(b)) : incoming;

/** Whether the first of `add` (sorted) is newer than every confirmed record of `list`. */
function newerThanAll(list: ChatMessage[], add: ChatMessage[]): boolean {
  for (let i = list.length - 1; i >= 0; i--) if (confirmed(list[i])) return placeSeq(add[0]) > seqOf(list[i]);
  return true;
}

/**
 * Puts confirmed records into `list` by their number, after the record they follow. Local copies
 * keep their places; records newer than every confirmed one go at the end, as live ones always
 * have (a copy sent before them is confirmed in its place by its echo).
 */
export function placeInOrder(list: ChatMessage[], incoming: ChatMessage[]): ChatMessage[] {
  if (incoming.length === 0) return list;
  const add = bySeq(incoming);
  // The common case, a record newer than all: no walk over the list.
  if (newerThanAll(list, add)) return [...list, ...add];
  const out: ChatMessage[] = [];
  let j = 0;
  for (const m of list) {
    if (confirmed(m)) while (j < add.length && placeSeq(add[j]) < seqOf(m)) out.push(add[j++]);
    out.push(m);
  }
  while (j < add.length) out.push(add[j++]);
  return out;
}

/** `placeInOrder` on the store's list; records newer than all go onto its end without a copy. */
export function addInOrder(store: ChatStore, incoming: ChatMessage[]): void {
  if (incoming.length === 0) return;
  const add = bySeq(incoming);
  const list = store.messages.peek();
  if (newerThanAll(list, add)) appendMessages(store, add);
  else store.messages.value = placeInOrder(list, add);
}

/** After a re-join from `after`: the first message that comes back tells whether a hole is left. */
export function armGapCheck(store: ChatStore, channel: Id, after: number): void {
  store.internal.gapCheck = after > 0 ? { channel, after, turn: store.internal.selectionTurn } : null;
}

/**
 * Called for each message of the open channel as it arrives. The first one after a re-join that
 * is not the very next number starts filling what lies between.
 */
export function noteArrival(store: ChatStore, channel: Id | undefined, seq: number): void {
  const check = store.internal.gapCheck;
  if (!check || channel !== check.channel || seq <= check.after) return;
  store.internal.gapCheck = null;
  if (check.turn !== store.internal.selectionTurn || seq === check.after + 1) return;
  const gap: MissingGap = { id: nextGapId++, channel, after: check.after, cursor: '', loading: false };
  store.missingGaps.value = [...store.missingGaps.value, gap];
  void fillGap(store, gap.id);
}

/** The row's click: the next pages of the hole. */
export function loadMissingMessages(store: ChatStore, id: number): Promise<void> {
  return fillGap(store, id);
}

function replaceGap(store: ChatStore, id: number, gap: MissingGap | null): void {
  store.missingGaps.value = store.missingGaps.value.flatMap((g) => (g.id !== id ? [g] : gap ? [gap] : []));
}

/**
 * Fetches up to `GAP_PAGES` pages, from the newest back (a cursor can only come from a page),
 * and puts what the hole lacks in place. The hole is closed once a page reaches back to its
 * start or nothing older exists; otherwise it stays for the row.
 */
async function fillGap(store: ChatStore, id: number): Promise<void> {
  const found = store.missingGaps.value.find((g) => g.id === id);
  if (!found || found.loading) return;
  const selection = store.internal.selectionTurn;
  let gap: MissingGap = { ...found, loading: true };
  replaceGap(store, id, gap);
  try {
    for (let i = 0; i < GAP_PAGES; i++) {
      const page = await fetchHistory(store, gap.channel, GAP_PAGE_LIMIT, gap.cursor);
      // Another channel is shown now: its selection dropped the hole.
      if (selection !== store.internal.selectionTurn) return;
      if (!page) break;
      const after = gap.after;
      const inside = page.messages.filter((m) => seqOf(m) > after);
      store.messages.value = mergeFetched(store, inside);
      const lowest = page.messages.length > 0 ? seqOf(page.messages[0]) : Infinity;
      if (!page.hasMore || !page.nextCursor || lowest <= gap.after + 1) {
        replaceGap(store, id, null);
        return;
      }
      gap = { ...gap, cursor: page.nextCursor };
      replaceGap(store, id, gap);
    }
  } catch (err) {
    console.log('[chat] missing messages fetch error:', err);
  }
  if (selection === store.internal.selectionTurn) replaceGap(store, id, { ...gap, loading: false });
}

/**
 * Adds fetched records the timeline lacks. An own record that a waiting local copy stands for
 * confirms that copy (its echo was lost with the connection), so it is not sent again.
 */
function mergeFetched(store: ChatStore, fetched: ChatMessage[]): ChatMessage[] {
  const list = store.messages.value;
  const held = new Set(list.filter(confirmed).map(seqOf));
  const fresh = fetched.filter((m) => !held.has(seqOf(m)) && held.add(seqOf(m)));
  return placeInOrder(dropStoredCopies(store, fresh, list), fresh);
}

/** For each hole, the index of the record its row goes before: the first one past its start. */
export function gapRows(messages: ChatMessage[], gaps: MissingGap[]): Map<number, MissingGap> {
  const rows = new Map<number, MissingGap>();
  for (const gap of gaps) {
    const at = messages.findIndex((m) => confirmed(m) && seqOf(m) > gap.after);
    if (at >= 0 && !rows.has(at)) rows.set(at, gap);
  }
  return rows;
}
