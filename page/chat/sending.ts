// The local copy of a message sent from the composer, and what happens when it does not get through.
import { channelOf, seqOf, type ChatMessage } from './message';
import { appendMessages } from './message-list';
import { ownId, type ChatStore } from './store';
import { scrollToBottom } from './timeline';
import { asNumber, filledOr } from '../wire/values';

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
 * Sends `text` (already trimmed) to the current channel and appends its local copy. A frame that
 * could not go out leaves the copy marked unsent, so it is never shown as sent.
 */
export function sendWithLocalCopy(store: ChatStore, text: string, replyTo: ChatMessage | null): void {
  const channel = store.currentChannel.value;
  if (!channel || !text) return;
  const ref = replyTo ? seqOf(replyTo) : 0;
  const now = store.env.now();
  const seq = temporarySeq(now);
  const requestId = requestIdFor(seq);
  const sent = store.env.client.sendMessage(channel.id, text, ref, requestId) !== false;
  const copy: ChatMessage = {
    seq,
    channel_id: channel.id,
    sender_id: ownId(store),
    sender_name: authorName(store),
    content: text,
    timestamp: Math.floor(now / 1000),
    _optimistic: true,
    _requestId: requestId,
  };
  if (ref) copy.reply_to = ref;
  if (!sent) copy._unsent = true;
  appendMessages(store, [copy]);
  scrollToBottom(store);
}

/** Sends an unsent copy again with the same text and reply; it moves to the end as a fresh copy. */
export function retryLocalCopy(store: ChatStore, copy: ChatMessage): void {
  const channel = store.currentChannel.value;
  if (!channel || !copy._optimistic || channelOf(copy) !== channel.id) return;
  const ref = asNumber(copy.reply_to);
  const now = store.env.now();
  const seq = temporarySeq(now);
  const requestId = requestIdFor(seq);
  const sent = store.env.client.sendMessage(channel.id, copy.content ?? '', ref, requestId) !== false;
  const fresh: ChatMessage = { ...copy, seq, timestamp: Math.floor(now / 1000), _requestId: requestId };
  delete fresh._sendError;
  if (sent) delete fresh._unsent;
  else fresh._unsent = true;
  store.messages.value = [...store.messages.value.filter((m) => m !== copy), fresh];
  scrollToBottom(store);
}

export function discardLocalCopy(store: ChatStore, copy: ChatMessage): void {
  if (!copy._optimistic) return;
  store.messages.value = store.messages.value.filter((m) => m !== copy);
}

/** Copies still waiting for their echo are marked unsent (the replay after a re-join had its chance). */
export function markUnsent(store: ChatStore, copies: ReadonlySet<ChatMessage>): void {
  if (copies.size === 0) return;
  let changed = false;
  const next = store.messages.value.map((m) => {
    if (!copies.has(m) || m._unsent) return m;
    changed = true;
    return { ...m, _unsent: true };
  });
  if (changed) store.messages.value = next;
}

/** The service refused the send named `requestId`: its copy shows the reason, with Retry and Discard. */
export function markRefused(store: ChatStore, requestId: string, reason: string): boolean {
  let found = false;
  const next = store.messages.value.map((m) => {
    if (found || !m._optimistic || m._requestId !== requestId) return m;
    found = true;
    return { ...m, _unsent: true, _sendError: reason };
  });
  if (found) store.messages.value = next;
  return found;
}
