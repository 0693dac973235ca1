// Shown over the whole chat view while files are dragged over it.
import type { ChatStore } from '../../chat/store';

export function DropOverlay({ store }: { store: ChatStore }) {
  if (!store.dragging.value) return null;
  return (
    <div class="drag-overlay">
      <div class="drag-icon" aria-hidden="true">
        📎
      </div>
      <div class="drag-text">Drop files to upload</div>
    </div>
  );
}
