// The mark of a hole an outage left in the timeline, drawn where the hole is.
import { loadMissingMessages, type MissingGap } from './gaps';
import type { ChatStore } from './store';

export function MissingMessagesRow({ store, gap }: { store: ChatStore; gap: MissingGap }) {
  return (
    <div class="missing-messages">
      {gap.loading ? (
        <span class="missing-loading">
          <span class="loading-spinner" />
          Loading missing messages...
        </span>
      ) : (
        <button class="missing-load" onClick={() => void loadMissingMessages(store, gap.id)}>
          Load missing messages
        </button>
      )}
    </div>
  );
}
