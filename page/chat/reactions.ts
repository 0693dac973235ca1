// Reacting to a message: the pills change only when the service's event arrives.
import { channelOf, messageKey, seqOf, type ChatMessage } from './message';
import { NOT_CONNECTED, notSent, wentOut } from './notice';
import type { ChatStore, ReactionEntry } from './store';
import { asText, filledOr } from '../wire/values';

/** The quick-reaction row, in order. */
export const QUICK_REACTIONS = ['👍', '❤️', '😂', '😮', '😢', '🔥', '👀', '🎉', '🤔', '💯', '✅', '❌'];

export interface ReactionPill {
  emoji: string;
  count: number;
  /** Who reacted, in entry order. */
  users: string[];
  userReacted: boolean;
}

/** One pill per emoji, in the order each emoji first appears. */
export function groupReactions(entries: readonly ReactionEntry[], ownId: unknown): ReactionPill[] {
  const pills = new Map<string, ReactionPill>();
  for (const e of entries) {
    const emoji = asText(e.emoji);
    if (!emoji) continue;
    const pill = pills.get(emoji) ?? { emoji, count: 0, users: [], userReacted: false };
    pill.count += 1;
    pill.users.push(filledOr(e.user_name, 'Unknown'));
    if (ownId !== undefined && ownId !== null && e.user_id === ownId) pill.userReacted = true;
    pills.set(emoji, pill);
  }
  return [...pills.values()];
}

export function toggleReaction(store: ChatStore, msg: ChatMessage, emoji: string): void {
  const channel = store.currentChannel.value;
  if (!channel) return;
  const seq = seqOf(msg);
  const me = store.env.session().userInfo.id;
  const entries = store.reactionsByMessage.value[messageKey(channel.id, seq)] ?? [];
  const already = me !== undefined && entries.some((e) => e.user_id === me && e.emoji === emoji);
  const sent = store.env.client.reactToMessage(channel.id, seq, emoji, already);
  store.reactionPickerSeq.value = null;
  if (!wentOut(store, sent)) notSent(store, NOT_CONNECTED, `the reaction ${emoji}`);
}

/** "React": opens the quick-reaction row on the message, or closes it when it is already there. */
export function toggleReactionPicker(store: ChatStore, msg: ChatMessage): void {
  const seq = seqOf(msg);
  // Numbers repeat across channels: the row belongs to the message of its own channel.
  const channel = channelOf(msg) ?? store.currentChannel.value?.id;
  const open = store.reactionPickerSeq.value === seq && store.internal.pickerChannel === channel;
  store.internal.pickerChannel = channel;
  // Emptied first, so a move to the same number in another channel is drawn too.
  store.reactionPickerSeq.value = null;
  if (!open) store.reactionPickerSeq.value = seq;
}
