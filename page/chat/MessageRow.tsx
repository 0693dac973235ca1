// One row of the timeline. Rows re-render only when their own inputs change, so a new message
// renders one row; each row is self-contained (its date line included) so the list can be windowed.
import { Component } from 'preact';
import {
  Avatar,
  colorForName,
  dateSeparatorLabel,
  formatMessageTime,
  isEmojiOnly,
  MessageAttachments,
  renderMessageText,
} from './format';
import { contentOf, senderNameOf, seqOf, timestampOf, type ChatMessage } from './message';
import { QUICK_REACTIONS } from './reactions';
import type { ReactionEntry } from './store';

export interface RowActions {
  retry(msg: ChatMessage): void;
  discard(msg: ChatMessage): void;
  react(msg: ChatMessage, emoji: string): void;
}

export interface MessageRowProps {
  msg: ChatMessage;
  consecutive: boolean;
  /** Whether a date line goes before the row. */
  separator: boolean;
  blocked: boolean;
  pinned: boolean;
  selected: boolean;
  selectMode: boolean;
  /** The message this one answers, when it is loaded. */
  replied: ChatMessage | undefined;
  reactions: ReactionEntry[] | undefined;
  /** The quick-reaction row is open on this message. */
  pickerOpen: boolean;
  threadCount: number;
  ownId: unknown;
  selfName: string;
  selfUserName: string;
  /** Base address of uploaded files. */
  filesBase: string;
  actions: RowActions;
  /** The start of the local day the row is drawn on: a new day redraws "Today" and the times. */
  nowMs: number;
}

const REPLY_PREVIEW_LENGTH = 100;

interface Pill {
  emoji: string;
  count: number;
  users: string[];
  own: boolean;
}

function groupReactions(entries: ReactionEntry[], ownId: unknown): Pill[] {
  const pills = new Map<string, Pill>();
  for (const e of entries) {
    const emoji = typeof e.emoji === 'string' ? e.emoji : '';
    if (!emoji) continue;
    const pill = pills.get(emoji) ?? { emoji, count: 0, users: [], own: false };
    pill.count += 1;
    pill.users.push(typeof e.user_name === 'string' && e.user_name ? e.user_name : 'Unknown');
    if (ownId !== undefined && e.user_id === ownId) pill.own = true;
    pills.set(emoji, pill);
  }
  return [...pills.values()];
}

/** Runs for every drawn row on every timeline render. */
function sameRowProps(a: MessageRowProps, b: MessageRowProps): boolean {
  for (const k in a) {
    if (a[k as keyof MessageRowProps] !== b[k as keyof MessageRowProps]) return false;
  }
  return true;
}

function DateSeparator({ seconds, nowMs }: { seconds: number; nowMs: number }) {
  return (
    <div class="date-separator" role="separator">
      <span>{dateSeparatorLabel(seconds, nowMs)}</span>
    </div>
  );
}

function RowBody(p: MessageRowProps) {
  const { msg } = p;
  const name = senderNameOf(msg) || 'Unknown';
  const text = contentOf(msg);
  const seq = seqOf(msg);
  const ts = timestampOf(msg);
  const classes = ['message'];
  if (p.consecutive) classes.push('consecutive');
  if (p.pinned) classes.push('pinned');
  if (p.selectMode && p.selected) classes.push('selected');
  if (msg._optimistic) classes.push(msg._unsent ? 'unsent' : 'pending');
  const html = renderMessageText(text, { name: p.selfName, user_name: p.selfUserName });
  const pills = p.reactions && p.reactions.length > 0 ? groupReactions(p.reactions, p.ownId) : [];
  return (
    <div class={classes.join(' ')} data-seq={seq}>
      {p.selectMode ? (
        <input type="checkbox" class="select-checkbox" checked={p.selected} aria-label="Select message" />
      ) : p.consecutive ? (
        <div class="avatar-spacer" />
      ) : (
        <Avatar name={name} url={msg.sender_avatar} class="small" />
      )}
      <div class="message-content">
        {!p.consecutive && (
          <div class="message-header">
            <span class="sender" style={{ color: colorForName(name) }}>
              {name}
            </span>
            {p.pinned && (
              <span class="pin-icon" title="Pinned">
                📌
              </span>
            )}
            <span class="time">{formatMessageTime(ts, p.nowMs)}</span>
            {msg.edited && <span class="edited">(edited)</span>}
          </div>
        )}
        {p.replied && (
          <div class="reply-preview">
            <div class="reply-bar" />
            <span class="reply-author">{senderNameOf(p.replied)}</span>
            <span class="reply-text">{contentOf(p.replied).slice(0, REPLY_PREVIEW_LENGTH)}</span>
          </div>
        )}
        <div
          class={isEmojiOnly(text) ? 'text emoji-large' : 'text'}
          // The formatter escapes the text and emits only its own small set of elements.
          dangerouslySetInnerHTML={{ __html: html }}
        />
        <MessageAttachments text={text} base={p.filesBase} />
        {pills.length > 0 && (
          <div class="reactions">
            {pills.map((pill) => (
              <button
                key={pill.emoji}
                type="button"
                class={pill.own ? 'reaction-pill own' : 'reaction-pill'}
                title={pill.users.join(', ')}
                onClick={() => p.actions.react(msg, pill.emoji)}
              >
                <span class="reaction-emoji">{pill.emoji}</span>
                <span class="reaction-count">{pill.count}</span>
              </button>
            ))}
          </div>
        )}
        {p.pickerOpen && (
          <div class="emoji-picker" role="group" aria-label="React">
            {QUICK_REACTIONS.map((emoji) => (
              <button key={emoji} type="button" class="emoji-option" onClick={() => p.actions.react(msg, emoji)}>
                {emoji}
              </button>
            ))}
          </div>
        )}
        {p.threadCount > 0 && (
          <span class="thread-link">
            🧵 {p.threadCount} {p.threadCount === 1 ? 'reply' : 'replies'}
          </span>
        )}
        {msg._unsent && (
          <div class="unsent-note" role="status">
            <span>Not sent</span>
            <button type="button" class="unsent-retry" onClick={() => p.actions.retry(msg)}>
              Retry
            </button>
            <button type="button" class="unsent-discard" onClick={() => p.actions.discard(msg)}>
              Discard
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

export class MessageRow extends Component<MessageRowProps> {
  override shouldComponentUpdate(next: MessageRowProps): boolean {
    return !sameRowProps(next, this.props);
  }

  override render(p: MessageRowProps) {
    const ts = timestampOf(p.msg);
    if (p.blocked) {
      return (
        <div class="blocked-message" data-seq={seqOf(p.msg)}>
          🚫 Blocked message from {senderNameOf(p.msg) || 'user'}
        </div>
      );
    }
    return (
      <>
        {p.separator && <DateSeparator seconds={ts} nowMs={p.nowMs} />}
        <RowBody {...p} />
      </>
    );
  }
}
