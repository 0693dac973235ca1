import type { ChatStore } from '../../chat/store';
import { EMOJI_CATEGORIES, emojiOf } from './emoji-table';
import { namedButton } from '../../chat/format/controls';
import { usePanelFocus } from '../lazy';

const tabTitle = (key: string) => key.charAt(0).toUpperCase() + key.slice(1);

/** Opens above the composer; stays open while emoji are picked. */
export function EmojiPicker({ store, onPick }: { store: ChatStore; onPick: (emoji: string) => void }) {
  const current = store.emojiCategory.value;
  usePanelFocus();
  return (
    <div class="emoji-input-picker" role="dialog" aria-label="Emoji">
      <div class="emoji-tabs" role="tablist">
        {EMOJI_CATEGORIES.map((c) => (
          <button
            key={c.key}
            {...namedButton(tabTitle(c.key))}
            role="tab"
            aria-selected={c.key === current}
            class={c.key === current ? 'emoji-tab active' : 'emoji-tab'}
            onClick={() => (store.emojiCategory.value = c.key)}
          >
            {c.tab}
          </button>
        ))}
        <button
          {...namedButton('Close')}
          class="emoji-tab cancel"
          onClick={() => (store.emojiPickerOpen.value = false)}
        >
          ✕
        </button>
      </div>
      <div class="emoji-grid">
        {emojiOf(current).map((e) => (
          <button
            key={e}
            class="emoji-cell"
            title={e}
            // Keep the text area's focus and selection while picking.
            onMouseDown={(ev) => ev.preventDefault()}
            onClick={() => onPick(e)}
          >
            {e}
          </button>
        ))}
      </div>
    </div>
  );
}
