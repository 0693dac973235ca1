// The composer's operations on the chat store: sending, the typing signal, mentions,
// emoji and the text area's keys. Components call these; nothing here touches the DOM.
import { cancelEdit, currentReply } from '../../chat/actions';
import { contentOf, senderNameOf } from '../../chat/message';
import { sendWithLocalCopy } from '../../chat/sending';
import type { ChatStore, MemberRecord } from '../../chat/store';
import { previewOf } from '../../chat/format';
import { asText, isRecord } from '../../wire/values';

export const TYPING_INTERVAL_MS = 3000;
export const MAX_MENTION_CANDIDATES = 8;
export const MAX_INPUT_HEIGHT_PX = 150;
/** The service refuses a message whose text is longer than this, in UTF-8 bytes. */
export const MAX_MESSAGE_BYTES = 16 * 1024;

const utf8 = new TextEncoder();

/** The size of a text the service would refuse, or 0 when it fits. */
export function oversize(text: string): number {
  // Only long texts can be too long; most never pay for the encoding.
  if (text.length * 3 <= MAX_MESSAGE_BYTES) return 0;
  const bytes = utf8.encode(text.trim()).length;
  return bytes > MAX_MESSAGE_BYTES ? bytes : 0;
}

/** Sends the composer's text to the current channel. Returns whether anything was sent. */
export function sendComposer(store: ChatStore): boolean {
  const text = store.composerText.value.trim();
  if (!text || !store.currentChannel.value || oversize(text) > 0) return false;
  // The store's send appends the local copy, marked unsent when the frame could not go out.
  const reply = currentReply(store);
  sendWithLocalCopy(store, text, reply);
  if (reply) store.replyTo.value = null;
  store.composerText.value = '';
  // A mention half-typed went out with the text.
  store.mentionOpen.value = false;
  return true;
}

/** At most one typing signal per interval for the whole view, whatever the channel. */
export function requestTyping(store: ChatStore): void {
  const channel = store.currentChannel.value;
  if (!channel) return;
  const now = store.env.now();
  if (now - store.lastTypingSent.value < TYPING_INTERVAL_MS) return;
  store.lastTypingSent.value = now;
  store.env.client.sendTyping(channel.id);
}

const wordChar = /\w/;
const whiteSpace = /\s/;

/** Opens or closes the mention popup from the text before the caret. */
export function detectMention(store: ChatStore, text: string, caret: number): void {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf('@');
  const query = before.slice(at + 1);
  if (at < 0 || (at > 0 && wordChar.test(before[at - 1])) || whiteSpace.test(query)) {
    store.mentionOpen.value = false;
    return;
  }
  store.mentionQuery.value = query;
  store.mentionStart.value = at;
  store.mentionOpen.value = true;
  store.mentionIndex.value = 0;
}

/** A member's name as the popup offers it: `name`, else `user_name`; anything but text counts as none. */
export function memberName(m: MemberRecord): string {
  return asText(m.name) || asText(m.user_name);
}

/** The members whose name starts with the query, in list order, at most eight. */
export function mentionCandidates(store: ChatStore): MemberRecord[] {
  if (!store.mentionOpen.value) return [];
  const source = store.memberList.value.length > 0 ? store.memberList.value : store.channelMembers.value;
  const query = store.mentionQuery.value.toLowerCase();
  return source
    .filter((m) => isRecord(m) && memberName(m).toLowerCase().startsWith(query))
    .slice(0, MAX_MENTION_CANDIDATES);
}

/** The token that stands for a name: bracketed when it holds a space. */
export function mentionToken(name: string): string {
  return /\s/.test(name) ? `@[${name}]` : `@${name}`;
}

/**
 * Replaces the typed query (its "@" and the text up to where the caret stood when it was typed)
 * with the member's token and a space; a caret moved since then changes nothing. Returns where
 * the caret goes: right after that space.
 */
export function insertMention(store: ChatStore, member: MemberRecord, caret: number): number {
  const text = store.composerText.value;
  const start = store.mentionStart.value ?? caret;
  const inserted = `${mentionToken(memberName(member))} `;
  store.composerText.value = text.slice(0, start) + inserted + text.slice(start + 1 + store.mentionQuery.value.length);
  store.mentionOpen.value = false;
  return start + inserted.length;
}

/** Puts an emoji in place of the selection; returns where the caret goes. */
export function insertEmoji(store: ChatStore, emoji: string, selStart: number, selEnd: number): number {
  const text = store.composerText.value;
  store.composerText.value = text.slice(0, selStart) + emoji + text.slice(selEnd);
  return selStart + emoji.length;
}

/** Escape in the text area: drops the edit, the reply and the quick-reaction row together. */
export function cancelComposerState(store: ChatStore): void {
  // A signal set to the value it holds notifies no one, so each is simply set.
  cancelEdit(store);
  store.replyTo.value = store.reactionPickerSeq.value = null;
}

export interface KeyLike {
  key: string;
  shiftKey: boolean;
}

export type KeyOutcome =
  /** The key was used; suppress its default. `caret` is set when the text changed. */
  | { handled: true; caret?: number }
  /** The key keeps its default effect. */
  | { handled: false };

/** The text area's key-down rules, in order. `caret` is the selection start. */
export function composerKey(store: ChatStore, e: KeyLike, caret: number): KeyOutcome {
  const candidates = mentionCandidates(store);
  if (candidates.length > 0) {
    const n = candidates.length;
    switch (e.key) {
      case 'ArrowDown':
        store.mentionIndex.value = (store.mentionIndex.value + 1) % n;
        return { handled: true };
      case 'ArrowUp':
        store.mentionIndex.value = (store.mentionIndex.value - 1 + n) % n;
        return { handled: true };
      case 'Tab':
      case 'Enter': {
        const chosen = candidates[Math.min(store.mentionIndex.value, n - 1)];
        return { handled: true, caret: insertMention(store, chosen, caret) };
      }
      case 'Escape':
        store.mentionOpen.value = false;
        return { handled: true };
    }
  }
  if (e.key === 'Enter' && !e.shiftKey) {
    sendComposer(store);
    return { handled: true };
  }
  if (e.key === 'Escape') {
    // One that clears what is shown here is used up: the panel on top stays open for the next.
    const handled = !!(currentReply(store) || store.editingMessage.value || store.reactionPickerSeq.value);
    cancelComposerState(store);
    return { handled };
  }
  requestTyping(store);
  return { handled: false };
}

/** "Message #name..." or, while replying, "Reply...". */
export function composerPlaceholder(store: ChatStore): string {
  if (currentReply(store)) return 'Reply...';
  return `Message #${store.currentChannel.value?.name ?? ''}...`;
}

/** The reply bar's name and quote. */
export function replyBarParts(store: ChatStore): { name: string; quote: string } | null {
  const target = currentReply(store);
  if (!target) return null;
  return { name: senderNameOf(target), quote: previewOf(contentOf(target), 'replyBar') };
}
