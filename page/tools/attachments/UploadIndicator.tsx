// "Uploading..." at the top of the composer, with how far the current file has gone and a way
// to stop.
import type { ChatStore } from '../../chat/store';
import { cancelUploads, percentOf } from './attachments';

export function UploadIndicator({ store }: { store: ChatStore }) {
  if (!store.uploading.value) return null;
  const percent = percentOf(store.uploadProgress.value);
  return (
    <div class="upload-indicator" role="status">
      <span class="upload-label">Uploading...</span>
      <progress class="upload-progress" max={100} value={percent} aria-label="Upload progress" />
      <span class="upload-percent">{percent}%</span>
      <button class="upload-cancel" onClick={() => cancelUploads(store)}>
        Cancel
      </button>
    </div>
  );
}
