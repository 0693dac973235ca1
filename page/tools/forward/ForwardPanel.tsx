// The forward panel: choose the channel that receives the messages waiting to be forwarded.
import type { ChatStore } from '../../chat/store';
import { closeForward, forwardTargets, forwardTo } from './forward';
import { asText } from '../../wire/values';
import { closingOverlay, namedButton } from '../../chat/format/controls';
import { usePanelFocus } from '../lazy';

export function ForwardPanel({ store }: { store: ChatStore }) {
  const targets = forwardTargets(store);
  const ref = usePanelFocus<HTMLDivElement>();
  return (
    <div class="search-overlay" {...closingOverlay(() => closeForward(store))}>
      <div ref={ref} class="forward-panel" role="dialog" aria-modal="true" aria-label="Forward to...">
        <div class="forward-header">
          <h3>Forward to...</h3>
          <button {...namedButton('Close')} class="forward-close" onClick={() => closeForward(store)}>
            ✕
          </button>
        </div>
        <div class="forward-list">
          {targets.length ? (
            targets.map((c) => (
              <button key={String(c.id)} class="forward-item" onClick={() => forwardTo(store, c.id)}>
                <span class="forward-hash">#</span> {asText(c.name)}
              </button>
            ))
          ) : (
            <p class="forward-empty">No other channel to forward to</p>
          )}
        </div>
      </div>
    </div>
  );
}
