// The open channel's list of messages as the store holds it. Arrivals go onto the end of the list
// in place, so a long channel costs each message its own record rather than a copy of the whole
// list; every other change (an edit, a deletion, a page going in above or a record put in the
// middle) sets a new list, as before. Readers that need to see arrivals subscribe to
// `messagesAppended` beside `messages`.
import { channelOf, seqOf, type ChatMessage, type Id } from './message';
import type { ChatStore } from './store';

// Lists this module made and may grow. A list set from elsewhere (a history page, a test's
// records) is never changed: the first arrival after it copies it once.
const growable = new WeakSet<ChatMessage[]>();

/** Puts `add` at the end of the current list and tells the readers. */
export function appendMessages(store: ChatStore, add: readonly ChatMessage[]): void {
  if (add.length === 0) return;
  const list = store.messages.peek();
  if (growable.has(list)) {
    for (const m of add) list.push(m);
    store.messagesAppended.value += 1;
    return;
  }
  const next = list.concat(add);
  growable.add(next);
  store.messages.value = next;
}

/** The records of one list by number, kept up with arrivals at its end. */
interface HeldIndex {
  list: ChatMessage[];
  length: number;
  bySeq: Map<number, ChatMessage>;
}

const indexes = new WeakMap<ChatStore, HeldIndex>();

/**
 * Whether the current list holds the record `seq` of `channel`. Looked up by number: arrivals
 * cost the new records, and only a changed list is read whole again.
 */
export function holdsMessage(store: ChatStore, channel: Id | undefined, seq: number): boolean {
  const list = store.messages.peek();
  let index = indexes.get(store);
  if (!index || index.list !== list) {
    index = { list, length: 0, bySeq: new Map() };
    indexes.set(store, index);
  }
  for (; index.length < list.length; index.length++) {
    const m = list[index.length];
    const s = seqOf(m);
    if (s && !index.bySeq.has(s)) index.bySeq.set(s, m);
  }
  const found = index.bySeq.get(seq);
  if (!found) return false;
  if (channelOf(found) === channel) return true;
  // The same number from another channel: rare enough to look at every record.
  return list.some((m) => seqOf(m) === seq && channelOf(m) === channel);
}
