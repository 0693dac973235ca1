// The thread side panel: the parent message, its replies and a box to answer in the thread.
import { useEffect, useRef } from 'preact/hooks';
import { clockTime, renderMessageText } from './format';
import type { ChatMessage } from './message';
import type { ChatStore } from './store';
import { closeThread, repliesLabel, sendThreadReply } from './thread';
import { forInputMethod, namedButton } from './format/controls';
import { focusComposer } from './row-keys';
import { asNumber, asText } from '../wire/values';

function ThreadMessage({ msg, store }: { msg: ChatMessage; store: ChatStore }) {
  const { userInfo } = store.env.session();
  const self = {
    name: asText(userInfo.name),
    user_name: asText(userInfo.user_name),
  };
  const html = renderMessageText(asText(msg.content), self);
  return (
    <div class="thread-msg">
      <span class="thread-author">{asText(msg.sender_name)}</span>
      {/* Hour and minute as the timeline's rows show them today; a missing time reads as 0. */}
      <span class="thread-time">{clockTime(asNumber(msg.timestamp))}</span>
      {/* The formatter escapes the text and emits only its own small set of elements. */}
      <div class="thread-content text" dangerouslySetInnerHTML={{ __html: html }} />
    </div>
  );
}

export function ThreadPanel({ store }: { store: ChatStore }) {
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const parent = store.threadParent.value;
  const replies = store.threadReplies.value;
  const loading = store.threadLoading.value;
  const input = store.threadInput.value;

  useEffect(() => {
    if (!loading && parent) inputRef.current?.focus();
  }, [loading, parent]);

  return (
    <aside class="thread-panel" aria-label="Thread">
      <div class="thread-header">
        <span class="thread-title">🧵 Thread</span>
        <button
          {...namedButton('Close thread')}
          onClick={() => {
            // The keyboard would go with the panel: it goes to the message box.
            closeThread(store);
            focusComposer();
          }}
        >
          ✕
        </button>
      </div>
      {loading ? (
        <div class="thread-loading">Loading thread...</div>
      ) : (
        parent && (
          <>
            <div class="thread-parent">
              <ThreadMessage msg={parent} store={store} />
            </div>
            {replies.length > 0 ? (
              <>
                <div class="thread-divider">{repliesLabel(replies.length)}</div>
                <div class="thread-replies">
                  {replies.map((r, i) => (
                    <ThreadMessage key={`${asNumber(r.seq)}-${i}`} msg={r} store={store} />
                  ))}
                </div>
              </>
            ) : (
              <div class="thread-empty">No replies yet</div>
            )}
            <div class="thread-input">
              <textarea
                ref={inputRef}
                class="thread-textarea"
                placeholder="Reply in thread..."
                aria-label="Reply in thread"
                rows={2}
                value={input}
                onInput={(e) => (store.threadInput.value = e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (forInputMethod(e) || e.key !== 'Enter' || e.shiftKey) return;
                  e.preventDefault();
                  sendThreadReply(store);
                }}
              />
              <button
                class="thread-send-btn"
                disabled={input.trim() === ''}
                onClick={() => sendThreadReply(store)}
              >
                Send
              </button>
            </div>
          </>
        )
      )}
    </aside>
  );
}
