// The local copy of a message sent from the composer, and what happens when it does not get through.
import { channelOf, contentOf, senderIdOf, seqOf, timestampOf, type ChatMessage, type Id } from './message';
import { appendMessages } from './message-list';
import { ownId, sameId, type ChatStore } from './store';
import { scrollToBottom } from './timeline';
import { asNumber, filledOr } from '../wire/values';
import { NOT_CONNECTED, notSent, wentOut } from './notice';

/** How long the echoes of sends the service took may trail a refusal that names no send. */
export const REFUSAL_SETTLE_MS = 1000;

let lastTemporarySeq = 0;

/** Local copies are keyed by a temporary number; two sends in one millisecond must not share it. */
function temporarySeq(now: number): number {
  lastTemporarySeq = Math.max(now, lastTemporarySeq + 1);
  return lastTemporarySeq;
}

/** The send's name, unique like the copy's number it is made from; the echo brings it back. */
function requestIdFor(seq: number): string {
  return `web_${seq}`;
}

function authorName(store: ChatStore): string {
  const u = store.env.session().userInfo;
  return filledOr(u.user_name, '') || filledOr(u.name, 'You');
}

/**
 * Sends `text` to the current channel and appends its local copy. A frame that could not go out
 * leaves the copy marked unsent, so it is never shown as sent.
 */
function sendCopy(store: ChatStore, text: string, ref: number): void {
  const channel = store.currentChannel.value;
  if (!channel || !text) return;
  const now = store.env.now();
  const seq = temporarySeq(now);
  const requestId = requestIdFor(seq);
  const copy: ChatMessage = {
    seq,
    channel_id: channel.id,
    sender_id: ownId(store),
    sender_name: authorName(store),
    content: text,
    timestamp: Math.floor(now / 1000),
    _optimistic: true,
  };
  if (ref) copy.reply_to = ref;
  // Only a copy whose frame went out carries its name: one that did not can never have been stored.
  if (store.env.client.sendMessage(channel.id, text, ref, requestId) === false) copy._unsent = true;
  else copy._requestId = requestId;
  appendMessages(store, [copy]);
  scrollToBottom(store);
}

/**
 * Sends a message that gets no local copy (a thread reply, a GIF, a forward) and returns whether
 * it went out. When it did not, or the service refuses it later, the user is told that `what` was
 * not sent.
 */
export function sendNamed(store: ChatStore, channel: Id, text: string, ref: number, what: string): boolean {
  const id = requestIdFor(temporarySeq(store.env.now()));
  const ok = wentOut(store, store.env.client.sendMessage(channel, text, ref, id));
  if (ok) store.internal.namedSends.set(id, what);
  else notSent(store, NOT_CONNECTED, what);
  return ok;
}

/** Sends `text` (already trimmed), answering `replyTo` when given. */
export function sendWithLocalCopy(store: ChatStore, text: string, replyTo: ChatMessage | null): void {
  sendCopy(store, text, replyTo ? seqOf(replyTo) : 0);
}

/** Sends an unsent copy again with the same text and reply; it moves to the end as a fresh copy. */
export function retryLocalCopy(store: ChatStore, copy: ChatMessage): void {
  if (!copy._optimistic || channelOf(copy) !== store.currentChannel.value?.id) return;
  discardLocalCopy(store, copy);
  sendCopy(store, copy.content ?? '', asNumber(copy.reply_to));
}

export function discardLocalCopy(store: ChatStore, copy: ChatMessage): void {
  if (!copy._optimistic) return;
  store.messages.value = store.messages.value.filter((m) => m !== copy);
}

/**
 * Changes local copies wherever they are kept: in the open channel's list, and for the channels
 * not shown. `change` gives a copy's new record, or nothing to leave it as it is.
 */
export function changeCopies(store: ChatStore, change: (m: ChatMessage) => ChatMessage | false | undefined): void {
  // A list with nothing changed stays the same list: the timeline then has nothing to redo.
  const each = (list: ChatMessage[]) => {
    const next = list.map((m) => (m._optimistic && change(m)) || m);
    return next.some((m, i) => m !== list[i]) ? next : list;
  };
  store.messages.value = each(store.messages.value);
  const kept = store.internal.copiesByChannel;
  for (const [k, list] of kept) kept.set(k, each(list));
}

/** Every local copy still waiting for the service's word, whichever channel it was sent to. */
export const waitingCopies = (store: ChatStore): ChatMessage[] =>
  [store.messages.value, ...store.internal.copiesByChannel.values()].flat().filter((m) => m._optimistic && !m._unsent);

/** Those of `copies` still waiting for their echo are marked unsent, with the service's reason if it gave one. */
export function markUnsent(store: ChatStore, copies: ReadonlySet<ChatMessage>, reason?: string): void {
  changeCopies(store, (m) => copies.has(m) && !m._unsent && { ...m, _unsent: true, _sendError: reason });
}

/**
 * `list` without the copies that the user's own records among `records` (fetched for its channel)
 * show were stored after all, their echoes lost: a record stands for the first copy with its text
 * that was made no later than it was stored, and for one copy only. A refused copy was never
 * stored. Nothing found gives `list` itself.
 */
export function dropStoredCopies(store: ChatStore, records: ChatMessage[], list: ChatMessage[]): ChatMessage[] {
  const found = new Set<ChatMessage>();
  for (const r of records) {
    const c =
      sameId(senderIdOf(r), ownId(store)) &&
      list.find(
        (c) =>
          c._requestId &&
          !c._sendError &&
          !found.has(c) &&
          c.content === contentOf(r) &&
          timestampOf(r) >= timestampOf(c),
      );
    if (c) found.add(c);
  }
  return found.size ? list.filter((m) => !found.has(m)) : list;
}
