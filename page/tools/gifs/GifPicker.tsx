// The GIF picker above the composer: a search field, the grid of results and the credit line.
import type { ChatStore } from '../../chat/store';
import { chooseGif, closeGifPicker, gifQueryInput } from './gifs';
import { namedButton } from '../../chat/format/controls';
import { usePanelFocus } from '../lazy';
import { asText, filledOr } from '../../wire/values';

export function GifPicker({ store }: { store: ChatStore }) {
  const ref = usePanelFocus<HTMLDivElement>();
  const results = store.gifResults.value;
  return (
    <div ref={ref} class="gif-picker" role="dialog" aria-label="GIFs">
      <div class="gif-header">
        <input
          class="gif-search"
          type="text"
          placeholder="Search GIFs..."
          aria-label="Search GIFs"
          value={store.gifQuery.value}
          onInput={(e) => gifQueryInput(store, e.currentTarget.value)}
        />
        <button {...namedButton('Close')} class="gif-close" onClick={() => closeGifPicker(store)}>
          ✕
        </button>
      </div>
      <div class="gif-grid">
        {store.gifLoading.value ? (
          <div class="gif-status">Searching...</div>
        ) : results.length === 0 ? (
          <div class="gif-status">No GIFs found</div>
        ) : (
          results.map((gif, i) => {
            const title = asText(gif.title);
            const src = filledOr(gif.preview, gif.url);
            return (
              <button
                key={`${i}-${asText(gif.url)}`}
                class="gif-item"
                title={title}
                onClick={() => chooseGif(store, gif)}
              >
                <img src={asText(src)} alt={title} loading="lazy" />
              </button>
            );
          })
        )}
      </div>
      <div class="gif-powered">Powered by Tenor</div>
    </div>
  );
}
