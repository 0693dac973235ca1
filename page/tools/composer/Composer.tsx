// The strip at the foot of the chat view through which messages are written and sent.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { cancelEdit } from '../../chat/actions';
import type { ChatStore } from '../../chat/store';
import {
  MAX_INPUT_HEIGHT_PX,
  MAX_MESSAGE_BYTES,
  composerKey,
  composerPlaceholder,
  detectMention,
  insertEmoji,
  insertMention,
  mentionCandidates,
  oversize,
  replyBarParts,
  requestTyping,
  sendComposer,
} from './composer';
import { EmojiPicker } from './EmojiPicker';
import { MentionPopup } from './MentionPopup';
import { paste } from '../attachments/attachments';
import { UploadIndicator } from '../attachments/UploadIndicator';
import { toggleGifPicker } from '../gifs/gifs';
import { toggleSchedulePicker } from '../schedule/schedule';
import { GifPicker, SchedulePicker } from '../tool-panels';
import { forInputMethod, namedButton } from '../../chat/format/controls';

function PaperPlane() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">
      <path d="M2.01 21 23 12 2.01 3 2 10l15 2-15 2z" />
    </svg>
  );
}

/**
 * Fits the text area's height to its text, up to the limit. Text that only grew can only need
 * more room: the current height is kept unless the text overflows it, which asks the browser to
 * lay out the text area alone. Otherwise the height is let go first and measured again, which
 * lays out the whole view around it — once per key press while typing would be costly. The
 * fitted height of one line is the height the text area has before any text.
 */
function fitHeight(el: HTMLTextAreaElement, before: string): void {
  const now = el.value;
  const grew = now.length >= before.length && lines(now) >= lines(before);
  if (grew && el.scrollHeight <= el.clientHeight) return;
  if (!grew) el.style.height = 'auto';
  // The height is the border box's: the text's height and the borders around it.
  const borders = el.offsetHeight - el.clientHeight;
  el.style.height = `${Math.min(el.scrollHeight + borders, MAX_INPUT_HEIGHT_PX)}px`;
}

/** The number of lines, compared only with another text's. */
const lines = (text: string) => text.split('\n').length;

export function Composer({ store }: { store: ChatStore }) {
  const inputRef = useRef<HTMLTextAreaElement>(null);
  // Where the caret goes once the text area shows a text we changed.
  const pendingCaret = useRef<number | null>(null);

  // The text the height was last fitted to. Text put in from outside the text area (an uploaded
  // file's address, a mention, an emoji) refits it too; an emptied text (sent or scheduled) is
  // one line again.
  const fittedTo = useRef('');
  useLayoutEffect(() => {
    const el = inputRef.current;
    const now = store.composerText.value;
    if (!el || fittedTo.current === now) return;
    if (now !== '') fitHeight(el, fittedTo.current);
    else el.style.height = 'auto';
    fittedTo.current = now;
  });

  useLayoutEffect(() => {
    const el = inputRef.current;
    const caret = pendingCaret.current;
    if (!el || caret === null) return;
    pendingCaret.current = null;
    el.focus();
    el.setSelectionRange(caret, caret);
  });

  // A bar's "✕" goes with its bar: the keyboard stays in the text area instead.
  const andFocus = (end: () => void) => () => {
    end();
    inputRef.current?.focus();
  };

  const text = store.composerText.value;
  const tooLong = oversize(text);
  const empty = text.trim() === '' || tooLong > 0;
  const candidates = mentionCandidates(store);
  const reply = replyBarParts(store);

  const chooseMention = (member: Parameters<typeof insertMention>[1]) => {
    const el = inputRef.current;
    pendingCaret.current = insertMention(store, member, el?.selectionStart ?? store.composerText.value.length);
  };
  const pickEmoji = (emoji: string) => {
    const el = inputRef.current;
    const end = store.composerText.value.length;
    pendingCaret.current = insertEmoji(store, emoji, el?.selectionStart ?? end, el?.selectionEnd ?? end);
  };

  return (
    <div class="input-section">
      <UploadIndicator store={store} />
      {reply && (
        <div class="reply-preview-input">
          <span class="reply-bar-text">
            Replying to <strong>{reply.name}</strong>
            <span class="reply-bar-quote">{reply.quote}</span>
          </span>
          <button {...namedButton('Cancel reply')} onClick={andFocus(() => (store.replyTo.value = null))}>
            ✕
          </button>
        </div>
      )}
      {store.editingMessage.value && (
        <div class="edit-preview-input">
          <span class="edit-bar-text">Editing message</span>
          <button {...namedButton('Cancel edit')} onClick={andFocus(() => cancelEdit(store))}>
            ✕
          </button>
        </div>
      )}
      {tooLong > 0 && (
        <div class="composer-limit" role="alert">
          Too long to send: {tooLong} of {MAX_MESSAGE_BYTES} bytes. Shorten the message to send it.
        </div>
      )}
      {candidates.length > 0 && (
        <MentionPopup candidates={candidates} active={store.mentionIndex.value} onChoose={chooseMention} />
      )}
      <form
        class="input-area"
        onSubmit={(e) => {
          e.preventDefault();
          sendComposer(store);
        }}
      >
        <button
          {...namedButton('Send GIF')}
          class={store.gifPickerOpen.value ? 'gif-btn active' : 'gif-btn'}
          aria-expanded={store.gifPickerOpen.value}
          onClick={() => toggleGifPicker(store)}
        >
          GIF
        </button>
        <button
          {...namedButton('Emoji')}
          class="emoji-input-btn"
          aria-expanded={store.emojiPickerOpen.value}
          onClick={() => {
            store.emojiPickerOpen.value = !store.emojiPickerOpen.value;
            // The emoji and GIF pickers share the space above the composer.
            if (store.emojiPickerOpen.value) store.gifPickerOpen.value = false;
          }}
        >
          😊
        </button>
        <textarea
          ref={inputRef}
          class="message-input"
          rows={1}
          autocomplete="off"
          aria-label="Message"
          placeholder={composerPlaceholder(store)}
          value={text}
          onInput={(e) => {
            const el = e.currentTarget;
            store.composerText.value = el.value;
            fitHeight(el, fittedTo.current);
            fittedTo.current = el.value;
            detectMention(store, el.value, el.selectionStart);
          }}
          onPaste={(e) => void paste(store, e)}
          onKeyDown={(e) => {
            // Keys that go to an input method belong to it, not to us: otherwise Enter would send
            // a half-composed word. They are still typing, so they may signal it.
            if (forInputMethod(e)) {
              if (e.key !== 'Enter' && e.key !== 'Escape') requestTyping(store);
              return;
            }
            const outcome = composerKey(store, e, e.currentTarget.selectionStart);
            if (!outcome.handled) return;
            e.preventDefault();
            if (outcome.caret !== undefined) pendingCaret.current = outcome.caret;
          }}
        />
        <button type="submit" class="send-btn" title="Send" aria-label="Send" disabled={empty}>
          <PaperPlane />
        </button>
        <button
          {...namedButton('Schedule message')}
          class="schedule-btn"
          aria-expanded={store.scheduleOpen.value}
          disabled={empty}
          onClick={() => toggleSchedulePicker(store)}
        >
          ⏰
        </button>
      </form>
      {store.gifPickerOpen.value && <GifPicker store={store} />}
      {store.emojiPickerOpen.value && <EmojiPicker store={store} onPick={pickEmoji} />}
      {store.scheduleOpen.value && <SchedulePicker store={store} />}
    </div>
  );
}
