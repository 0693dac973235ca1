// FIXME: stand-in until the composer lands: a text area that sends on Enter, nothing more.
import { useState } from 'preact/hooks';
import { sendWithLocalCopy } from '../../chat/sending';
import type { ChatStore } from '../../chat/store';

export function Composer({ store }: { store: ChatStore }) {
  const [text, setText] = useState('');
  const send = () => {
    const trimmed = text.trim();
    if (!trimmed) return;
    sendWithLocalCopy(store, trimmed, store.replyTo.value);
    store.replyTo.value = null;
    setText('');
  };
  return (
    <div class="input-section">
      <form
        class="input-area"
        onSubmit={(e) => {
          e.preventDefault();
          send();
        }}
      >
        <textarea
          class="message-input"
          rows={1}
          aria-label="Message"
          placeholder={`Message #${store.currentChannel.value?.name ?? ''}...`}
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              send();
            }
          }}
        />
        <button type="submit" class="send-btn" title="Send" aria-label="Send" disabled={!text.trim()}>
          ➤
        </button>
      </form>
    </div>
  );
}
