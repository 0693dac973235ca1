// What can be done to a message already shown: reply, edit and delete. Edits and deletions change
// a row only when the service's event arrives.
import { channelOf, contentOf, messageKey, senderIdOf, seqOf, type ChatMessage, type Id } from './message';
import { NOT_CONNECTED, wentOut } from './notice';
import { MAX_MESSAGE_BYTES, oversize } from '../tools/composer/composer';
import { KEY_HIDDEN, ownId, sameId, type ChatStore } from './store';
import { isRecord, parseJson } from '../wire/values';

/** At most this many hidden messages are remembered per account; the oldest are forgotten first. */
export const HIDDEN_LIMIT = 5000;

export function isOwn(store: ChatStore, msg: ChatMessage): boolean {
  return sameId(senderIdOf(msg), ownId(store));
}

/** Local copies carry temporary numbers: nothing on the service can be done to them. */
export function actsOnService(msg: ChatMessage): boolean {
  return !msg._optimistic && seqOf(msg) > 0;
}

export function replyTo(store: ChatStore, msg: ChatMessage): void {
  store.replyTo.value = msg;
}

/**
 * The reply being written, while its message belongs to the channel now open. A reply outlives a
 * change of channel, but numbers repeat across channels: elsewhere it is neither shown nor sent,
 * and it is there again on the way back.
 */
export function currentReply(store: ChatStore): ChatMessage | null {
  const target = store.replyTo.value;
  if (!target) return null;
  const its = channelOf(target);
  const here = store.currentChannel.value?.id;
  return its === undefined || here === undefined || sameId(its, here) ? target : null;
}

export function startEdit(store: ChatStore, msg: ChatMessage): void {
  store.editError.value = '';
  store.internal.editOpened = true;
  store.editingMessage.value = { ...msg, editContent: contentOf(msg) };
}

export function setEditContent(store: ChatStore, text: string): void {
  const editing = store.editingMessage.value;
  if (editing) store.editingMessage.value = { ...editing, editContent: text };
}

export function cancelEdit(store: ChatStore): void {
  store.editingMessage.value = null;
  store.editError.value = '';
}

/** Saves the edit; while the service cannot be reached the box stays open and says so. */
export function saveEdit(store: ChatStore): void {
  const editing = store.editingMessage.value;
  const channel = store.currentChannel.value;
  if (!editing || !channel) return;
  const text = editing.editContent.trim();
  if (!text) return;
  // The service would refuse it, and the closed box would take the text with it.
  const size = oversize(text);
  if (size > 0) {
    store.editError.value = `Too long to save: ${size} of ${MAX_MESSAGE_BYTES} bytes. Shorten the text to save it.`;
    return;
  }
  // An edit outlives a change of channel; it still goes to its own message, never to the one
  // that has the same number in the channel now open.
  const sent = store.env.client.editMessage(channelOf(editing) ?? channel.id, seqOf(editing), text);
  if (!wentOut(store, sent)) {
    store.editError.value = `${NOT_CONNECTED}: the edit could not be saved. Try again when connected.`;
    return;
  }
  cancelEdit(store);
}

/** Asks the service to delete the message for everyone: null when it agreed, else the alert to show. */
export async function deleteOnService(store: ChatStore, msg: ChatMessage): Promise<string | null> {
  // The message's own channel: the one open may have changed since it was chosen.
  const channel = channelOf(msg) ?? store.currentChannel.value?.id;
  if (channel === undefined) return 'Failed to delete message';
  try {
    const answer = await store.env.api().deleteMessage(channel, seqOf(msg));
    return answer.ok ? null : `Failed to delete message: ${answer.error ?? ''}`;
  } catch (err) {
    console.log('Delete error:', err);
    return 'Failed to delete message';
  }
}

/** "Delete for everyone": confirmed, then the service's deletion; the row goes when its event arrives. */
export async function requestMessageDelete(store: ChatStore, msg: ChatMessage): Promise<void> {
  if (!store.env.page.confirm('Delete this message?')) return;
  const failure = await deleteOnService(store, msg);
  if (failure !== null) store.env.page.alert(failure);
}

/**
 * "Delete for me": the message disappears from this account's timeline only, here and after a
 * restart. Nothing is sent: the other members keep it.
 */
export function deleteForMe(store: ChatStore, msg: ChatMessage): void {
  const account = ownId(store);
  const channel = channelOf(msg) ?? store.currentChannel.value?.id;
  const seq = seqOf(msg);
  if (account === undefined || channel === undefined || !seq) return;
  if (!store.env.page.confirm('Delete this message for you? Others will still see it.')) return;
  const key = messageKey(channel, seq);
  const hidden = new Set(store.hiddenMessages.value);
  hidden.add(key);
  while (hidden.size > HIDDEN_LIMIT) hidden.delete(hidden.values().next().value as string);
  store.hiddenMessages.value = hidden;
  store.messages.value = store.messages.value.filter((m) => m !== msg && !(seqOf(m) === seq && channelOf(m) === channel));
  writeHidden(store, account, hidden);
}

function writeHidden(store: ChatStore, account: string | number, hidden: Set<string>): void {
  // An unreadable value is replaced by a good one.
  const parsed = parseJson(store.env.readStored(KEY_HIDDEN));
  const all = isRecord(parsed) ? parsed : {};
  store.env.writeStored(KEY_HIDDEN, JSON.stringify({ ...all, [String(account)]: [...hidden] }));
}

/** Whether the user deleted this message for themself; `channel` stands in for a record without one. */
export function isHiddenFor(store: ChatStore, msg: ChatMessage, channelHint?: Id): boolean {
  const hidden = store.hiddenMessages.value;
  if (hidden.size === 0) return false;
  const channel = channelOf(msg) ?? channelHint ?? store.currentChannel.value?.id;
  return hidden.has(messageKey(channel, seqOf(msg)));
}
