// The search dialog over the chat view: the query, and the hits of the current channel.
import { formatMessageTime, previewOf } from '../../chat/format';
import { channelOf, contentOf, senderNameOf, seqOf, timestampOf, type ChatMessage } from '../../chat/message';
import { channelById, type ChatStore } from '../../chat/store';
import { chooseResult, closeSearch, matchParts, searchInput } from './search';
import { closingOverlay } from '../../chat/format/controls';
import { isHiddenFor } from '../../chat/actions';
import { usePanelFocus } from '../lazy';

function channelLabel(store: ChatStore, hit: ChatMessage): string {
  const channel = channelById(store, channelOf(hit));
  return channel && channel.type !== 'dm' ? `#${String(channel.name ?? '')}` : '';
}

function Hit({ store, hit, query, nowMs }: { store: ChatStore; hit: ChatMessage; query: string; nowMs: number }) {
  const text = previewOf(contentOf(hit), 'searchResult');
  const where = channelLabel(store, hit);
  return (
    <button class="search-result" onClick={() => void chooseResult(store, hit)}>
      <div class="search-result-author">{senderNameOf(hit)}</div>
      <div class="search-result-text">
        {matchParts(text, query).map((part, i) =>
          part.match ? (
            <mark key={i} class="search-match">
              {part.text}
            </mark>
          ) : (
            part.text
          ),
        )}
      </div>
      <div class="search-result-meta">
        <span class="search-result-time">{formatMessageTime(timestampOf(hit), nowMs)}</span>
        {where && <span class="search-result-channel">{where}</span>}
      </div>
    </button>
  );
}

export function SearchDialog({ store }: { store: ChatStore }) {
  const ref = usePanelFocus<HTMLDivElement>();
  const query = store.searchQuery.value;
  // Messages the user deleted for themself stay out of sight here too.
  const hits = store.searchResults.value.filter((m) => !isHiddenFor(store, m));
  const nowMs = Date.now();
  let body;
  if (store.searching.value) body = <div class="search-empty">Searching...</div>;
  else if (hits.length === 0 && query.trim() !== '') body = <div class="search-empty">No results found</div>;
  else {
    body = hits.map((hit, i) => (
      <Hit key={`${String(channelOf(hit))}-${seqOf(hit)}-${i}`} store={store} hit={hit} query={query} nowMs={nowMs} />
    ));
  }
  return (
    <div class="search-overlay" {...closingOverlay(() => closeSearch(store))}>
      <div ref={ref} class="search-dialog" role="dialog" aria-modal="true" aria-label="Search messages">
        <div class="search-input-row">
          <input
            class="search-input"
            type="text"
            placeholder="Search messages..."
            aria-label="Search messages"
            value={query}
            onInput={(e) => searchInput(store, e.currentTarget.value)}
          />
          <span class="kbd">ESC</span>
        </div>
        <div class="search-results">{body}</div>
      </div>
    </div>
  );
}
