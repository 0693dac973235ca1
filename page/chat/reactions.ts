// Reacting to a message: the pills change only when the service's event arrives.
import { messageKey, seqOf, type ChatMessage } from './message';
import type { ChatStore } from './store';

/** The quick-reaction row, in order. */
export const QUICK_REACTIONS = ['👍', '❤️', '😂', '😮', '😢', '🔥', '👀', '🎉', '🤔', '💯', '✅', '❌'];

export function toggleReaction(store: ChatStore, msg: ChatMessage, emoji: string): void {
  const channel = store.currentChannel.value;
  if (!channel) return;
  const seq = seqOf(msg);
  const me = store.env.session().userInfo.id;
  const entries = store.reactionsByMessage.value[messageKey(channel.id, seq)] ?? [];
  const already = me !== undefined && entries.some((e) => e.user_id === me && e.emoji === emoji);
  store.env.client.reactToMessage(channel.id, seq, emoji, already);
  store.reactionPickerSeq.value = null;
}
