// The pinned bar over the top of the timeline: the count, the last pin, and the list of pins.
import { colorForName, previewOf } from '../../chat/format';
import { contentOf, senderNameOf, seqOf } from '../../chat/message';
import type { ChatStore } from '../../chat/store';
import { jumpToMessage } from '../search/jump';
import { pinCountText, pinPreview, unpinMessage } from './pins';
import { namedButton } from '../../chat/format/controls';

export function PinBanner({ store }: { store: ChatStore }) {
  const pins = store.pinnedMessages.value;
  if (pins.length === 0) return null;
  const expanded = store.pinsExpanded.value;
  const preview = pinPreview(pins);
  return (
    <div class="pin-banner">
      <button
        class="pin-banner-main"
        aria-expanded={expanded}
        onClick={() => (store.pinsExpanded.value = !expanded)}
      >
        <span aria-hidden="true">📌</span>
        <span class="pin-count">{pinCountText(pins.length)}</span>
        <span class="pin-preview">
          {!expanded && preview && (
            <>
              {'— '}
              <strong>{preview.name}</strong>
              {': '}
              <bdi>{preview.text}</bdi>
            </>
          )}
        </span>
        <span class="pin-chevron" aria-hidden="true">
          {expanded ? '▲' : '▼'}
        </span>
      </button>
      {expanded && (
        <div class="pin-banner-list">
          {pins.map((pin, i) => {
            const seq = seqOf(pin);
            const name = senderNameOf(pin);
            return (
              <div class="pin-item" key={`${seq}-${i}`}>
                <button
                  class="pin-jump"
                  onClick={() => {
                    store.pinsExpanded.value = false;
                    void jumpToMessage(store, seq);
                  }}
                >
                  <span class="pin-author" style={{ color: colorForName(name) }}>
                    {name}
                  </span>
                  <span class="pin-text">{previewOf(contentOf(pin), 'pinList')}</span>
                </button>
                <button
                  {...namedButton('Unpin')}
                  class="unpin-btn"
                  onClick={() => void unpinMessage(store, seq)}
                >
                  ✕
                </button>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
