// One row of the timeline. Rows re-render only when their own inputs change, so a new message
// renders one row; each row is self-contained (its date line included) so the list can be windowed.
import { Component } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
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
import { groupReactions, QUICK_REACTIONS } from './reactions';
import { repliesLabel } from './thread';
import type { RowActions } from './row-actions';
import { focusComposer, rowKeyDown } from './row-keys';
import type { ReactionEntry } from './store';
import { forInputMethod, namedButton } from './format/controls';
import { usePanelFocus } from '../tools/lazy';

export type { RowActions };

/** The edit under way, given only to the row being edited. */
export interface RowEdit {
  content: string;
  error: string;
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
  /** Set on the row under edit only. */
  edit: RowEdit | null;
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

function EditBox({ edit, actions }: { edit: RowEdit; actions: RowActions }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  // The box takes the keyboard when it opens, not when its row is drawn again after scrolling
  // away (the reader may be typing elsewhere); when it closes, the keyboard it held goes back to
  // the composer rather than to nothing.
  useEffect(() => {
    const el = ref.current!;
    if (actions.editOpened()) {
      el.focus();
      // The caret at the end (the end of the selection follows its start).
      el.selectionStart = el.value.length;
    }
  }, []);
  usePanelFocus();
  return (
    <div class="edit-box">
      <textarea
        ref={ref}
        class="edit-textarea"
        aria-label="Edit message"
        value={edit.content}
        onInput={(e) => actions.editInput(e.currentTarget.value)}
        onKeyDown={(e) => {
          // Escape cancels and Enter saves; Shift+Enter breaks the line, and an input method keeps its keys.
          const done = forInputMethod(e)
            ? null
            : e.key === 'Escape'
              ? actions.cancelEdit
              : e.key === 'Enter' && !e.shiftKey
                ? actions.saveEdit
                : null;
          if (done) {
            e.preventDefault();
            done();
          }
        }}
      />
      {edit.error && (
        <div class="edit-error" role="alert">
          {edit.error}
        </div>
      )}
      <div class="edit-actions">
        <button class="edit-save" onClick={actions.saveEdit}>
          Save
        </button>
        <button class="edit-cancel" onClick={actions.cancelEdit}>
          Cancel
        </button>
        <span>Enter to save, Escape to cancel</span>
      </div>
    </div>
  );
}

function Toolbar({ msg, actions }: { msg: ChatMessage; actions: RowActions }) {
  // Out of the tab order: the keyboard reaches the same actions through the row's menu.
  const button = (name: string, icon: string, onClick: (e: MouseEvent) => void) => (
    <button {...namedButton(name)} class="action-btn" tabIndex={-1} aria-haspopup={name === 'More' && 'menu'} onClick={onClick}>
      {icon}
    </button>
  );
  return (
    <div class="message-actions" role="toolbar" aria-label="Message actions">
      {button('React', '😀', () => actions.togglePicker(msg))}
      {button('Reply', '💬', () => {
        actions.reply(msg);
        focusComposer();
      })}
      {button('Thread', '🧵', () => actions.thread(msg))}
      {button('More', '⋯', (e) => {
        // The document's click handler closes menus; this click opens one.
        e.stopPropagation();
        const r = (e.currentTarget as Element).getBoundingClientRect();
        actions.menu({ clientX: r.left, clientY: r.bottom }, msg);
      })}
    </div>
  );
}

function RowBody(p: MessageRowProps) {
  const { msg, actions } = p;
  const name = senderNameOf(msg) || 'Unknown';
  const text = contentOf(msg);
  const seq = seqOf(msg);
  const ts = timestampOf(msg);
  // Local copies carry temporary numbers: nothing on the service can be done to them yet.
  const actionable = !msg._optimistic && seq > 0;
  const classes = ['message'];
  if (p.consecutive) classes.push('consecutive');
  if (p.pinned) classes.push('pinned');
  if (p.selectMode && p.selected) classes.push('selected');
  if (msg._optimistic) classes.push(msg._unsent ? 'unsent' : 'pending');
  const html = renderMessageText(text, { name: p.selfName, user_name: p.selfUserName });
  const pills = p.reactions && p.reactions.length > 0 ? groupReactions(p.reactions, p.ownId) : [];
  const handlers = actionable
    ? {
        tabIndex: -1,
        onContextMenu: (e: MouseEvent) => {
          e.preventDefault();
          e.stopPropagation();
          actions.menu(e, msg);
        },
        onTouchStart: (e: TouchEvent) => {
          const t = e.touches[0];
          if (t) actions.pressStart(t, msg);
        },
        onTouchEnd: actions.pressEnd,
        onTouchMove: actions.pressEnd,
        onClick: p.selectMode ? () => actions.select(msg) : undefined,
        onKeyDown: (e: KeyboardEvent) => rowKeyDown(e, msg, actions, p.selectMode),
      }
    : {};
  return (
    <div class={classes.join(' ')} data-seq={seq} {...handlers}>
      {p.selectMode ? (
        <span class="select-box">
          <input
            type="checkbox"
            class="select-checkbox"
            checked={p.selected}
            disabled={!actionable}
            aria-label="Select message"
            tabIndex={-1}
          />
        </span>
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
            {msg.edited === true && <span class="edited">(edited)</span>}
          </div>
        )}
        {p.replied && (
          <div class="reply-preview">
            <div class="reply-bar" />
            <span class="reply-author">{senderNameOf(p.replied)}</span>
            <span class="reply-text">{contentOf(p.replied).slice(0, REPLY_PREVIEW_LENGTH)}</span>
          </div>
        )}
        {p.edit ? (
          <EditBox edit={p.edit} actions={actions} />
        ) : (
          <div
            class={isEmojiOnly(text) ? 'text emoji-large' : 'text'}
            // The formatter escapes the text and emits only its own small set of elements.
            dangerouslySetInnerHTML={{ __html: html }}
          />
        )}
        <MessageAttachments text={text} base={p.filesBase} />
        {pills.length > 0 && (
          <div class="reactions">
            {pills.map((pill) => (
              <button
                key={pill.emoji}
                class={pill.userReacted ? 'reaction-pill own' : 'reaction-pill'}
                title={pill.users.join(', ')}
                onClick={() => actions.react(msg, pill.emoji)}
              >
                <span class="reaction-emoji">{pill.emoji}</span>
                <span class="reaction-count">{pill.count}</span>
              </button>
            ))}
          </div>
        )}
        {p.pickerOpen && (
          <div class="emoji-picker" role="group" aria-label="Quick reactions">
            {QUICK_REACTIONS.map((emoji) => (
              <button key={emoji} class="emoji-option" onClick={() => actions.react(msg, emoji)}>
                {emoji}
              </button>
            ))}
          </div>
        )}
        {p.threadCount > 0 && (
          <button class="thread-link" onClick={() => actions.thread(msg)}>
            🧵 {repliesLabel(p.threadCount)}
          </button>
        )}
        {msg._unsent && (
          <div class="unsent-note" role="status">
            <span>{msg._sendError ? `Not sent: ${msg._sendError}` : 'Not sent'}</span>
            <button class="unsent-retry" onClick={() => actions.retry(msg)}>
              Retry
            </button>
            <button class="unsent-discard" onClick={() => actions.discard(msg)}>
              Discard
            </button>
          </div>
        )}
      </div>
      {actionable && !p.selectMode && !p.edit && <Toolbar msg={msg} actions={actions} />}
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
        // Its menu is where the block is undone; the keyboard reaches it as it does any row.
        <div
          class="blocked-message"
          data-seq={seqOf(p.msg)}
          tabIndex={-1}
          onKeyDown={(e) => rowKeyDown(e, p.msg, p.actions)}
          onContextMenu={(e) => {
            e.preventDefault();
            p.actions.menu(e, p.msg);
          }}
        >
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
