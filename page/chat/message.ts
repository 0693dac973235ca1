// The chat view's message record and the reading rule shared by every reader: a field comes in a
// lower-case and a capitalised spelling, and the lower-case one wins when it is set.

import type { Id, MessageRecord } from '../wire/frame';
import { asId, asNumber, asText } from '../wire/values';

export type { Id };

/** A message as the service sends it, plus what the chat view adds locally. */
export interface ChatMessage extends MessageRecord {
  edited_at?: number;
  /** The local copy shown before the service's echo arrives. */
  _optimistic?: boolean;
  /** A local copy whose frame never reached the service; the user may retry or discard it. */
  _unsent?: boolean;
  /** The service's reason for refusing a local copy's send. */
  _sendError?: string;
  /** The `request_id` a local copy was sent with; its echo carries it back. */
  _requestId?: string;
}

export type Fields = Record<string, unknown>;


/** Present and not zero, empty or null. */
export function isSet(v: unknown): boolean {
  return v !== undefined && v !== null && v !== 0 && v !== '' && v !== false;
}

function first(a: unknown, b: unknown): unknown {
  return isSet(a) ? a : b;
}

export const seqOf = (m: Fields): number => asNumber(first(m.seq, m.Seq));
export const channelOf = (m: Fields): Id | undefined => asId(first(m.channel_id, m.ChannelID));
export const senderIdOf = (m: Fields): Id | undefined => asId(first(m.sender_id, m.SenderID));
export const senderNameOf = (m: Fields): string => asText(first(m.sender_name, m.SenderName));
export const contentOf = (m: Fields): string => asText(first(m.content, m.Content));
export const timestampOf = (m: Fields): number => asNumber(first(m.timestamp, m.Timestamp));
export const replyToOf = (m: Fields): number => asNumber(first(m.reply_to, m.ReplyTo));

/** Reactions are kept under the channel id, "-" and the sequence number. */
export function messageKey(channel: Id | undefined, seq: number): string {
  return `${channel ?? ''}-${seq}`;
}

/** A realtime "message" payload: every field kept, and the capitalised spelling wins for these five. */
export function messageFromEvent(payload: Fields): ChatMessage {
  // The marks the page puts on its own local copies never come from the service: a record
  // claiming to be an unsent copy would get a Retry that sends its text as the user's own. They
  // are taken off as members rather than by their names in text, which the built page shortens.
  const { _optimistic, _unsent, _sendError, _requestId, ...fields } = payload as ChatMessage;
  return {
    ...fields,
    sender_id: asId(first(payload.SenderID, payload.sender_id)),
    sender_name: asText(first(payload.SenderName, payload.sender_name)),
    content: asText(first(payload.Content, payload.content)),
    timestamp: asNumber(first(payload.Timestamp, payload.timestamp)),
    seq: asNumber(first(payload.Seq, payload.seq)),
  };
}

/** One record of a history page: exactly these fields, with no lower-case seq and no reply reference. */
export function messageFromHistory(r: Fields): ChatMessage {
  const avatar = first(r.sender_avatar, r.avatar);
  return {
    Seq: asNumber(r.seq),
    ChannelID: asId(r.channel_id),
    SenderID: asId(r.sender_id),
    SenderName: asText(r.sender_name),
    Content: asText(r.content),
    Timestamp: asNumber(r.timestamp),
    sender_id: asId(r.sender_id),
    sender_name: asText(r.sender_name),
    timestamp: asNumber(r.timestamp),
    content: asText(r.content),
    sender_avatar: asText(avatar),
    // Kept, so a reply loaded from history still shows what it answers and counts in its thread.
    ...(asNumber(r.reply_to) > 0 ? { reply_to: asNumber(r.reply_to) } : {}),
  };
}

export function sortBySeq(list: ChatMessage[]): ChatMessage[] {
  return [...list].sort((a, b) => seqOf(a) - seqOf(b));
}
