// Files into the composer: upload runs (one file at a time, each address written into the
// composer text), dropping files on the chat view and pasting an image into the text area.
import { effect } from '@preact/signals';
import { showNotice } from '../../chat/notice';
import { isCurrent, type ChatStore } from '../../chat/store';
import { startUpload, type UploadHandle, type UploadProgress } from './upload-request';
import { asText, isText } from '../../wire/values';

/** What a run needs from the platform; tests give a scripted request. */
export interface UploadDeps {
  start(file: Blob, onProgress: (p: UploadProgress) => void): UploadHandle;
}

function defaultDeps(store: ChatStore): UploadDeps {
  return { start: (file, onProgress) => startUpload(store.env.session(), file, onProgress) };
}

interface Runs {
  active: number;
  /** Stops the request in flight of each active run. */
  cancels: Set<() => void>;
}

// Runs are not queued: a drop during a run starts a second one beside it. The indicator stays
// while any of them is active, and Cancel stops them all.
const runsOf = new WeakMap<ChatStore, Runs>();

function runs(store: ChatStore): Runs {
  let r = runsOf.get(store);
  if (!r) {
    r = { active: 0, cancels: new Set() };
    runsOf.set(store, r);
  }
  return r;
}

/** The composer text with an address added: the address alone, or after a newline. */
export function withAddress(text: string, address: string): string {
  return text === '' ? address : `${text}\n${address}`;
}

/** Whole percent of a progress report, 0 to 100; a report that gives no number reads as 0. */
export function percentOf(p: UploadProgress | null): number {
  if (!p || !(p.total > 0)) return 0;
  return Math.max(0, Math.min(100, Math.floor((p.loaded / p.total) * 100) || 0));
}

/**
 * Uploads the files in order, one at a time, writing each stored file's address into the
 * composer text once the channel the run began in is open. A refusal is shown and the run goes on; a request with no answer ends the run;
 * Cancel ends it quietly. Addresses already written stay.
 */
export async function uploadFiles(store: ChatStore, files: Blob[], deps: UploadDeps = defaultDeps(store)): Promise<void> {
  const r = runs(store);
  const start = store.currentChannel.peek();
  const startShown = () => !start || isCurrent(store, start.id);
  r.active += 1;
  store.uploading.value = true;
  let cancelled = false;
  let cancelCurrent: (() => void) | null = null;
  const cancelRun = () => {
    cancelled = true;
    cancelCurrent?.();
  };
  r.cancels.add(cancelRun);
  try {
    for (const file of files) {
      if (cancelled) break;
      store.uploadProgress.value = { loaded: 0, total: file.size };
      const handle = deps.start(file, (p) => (store.uploadProgress.value = p));
      cancelCurrent = handle.cancel;
      let outcome;
      try {
        outcome = await handle.done;
      } catch (err) {
        console.log('Upload error:', err);
        store.env.page.alert('Upload failed');
        break;
      } finally {
        cancelCurrent = null;
      }
      if (outcome.kind === 'cancelled') break;
      if (outcome.kind === 'refused') {
        store.env.page.alert(`Upload failed: ${outcome.reason}`);
        continue;
      }
      // A link is for the channel the upload began in: while another one is open it waits, so
      // the next Enter there does not post it.
      if (!startShown()) showNotice(store, `Uploaded: the link waits in #${asText(start?.name)}`);
      const { address } = outcome;
      effect(function (this: { dispose(): void }) {
        if (startShown()) {
          store.composerText.value = withAddress(store.composerText.peek(), address);
          this.dispose();
        }
      });
    }
  } finally {
    r.cancels.delete(cancelRun);
    r.active -= 1;
    if (r.active === 0) {
      store.uploading.value = false;
      store.uploadProgress.value = null;
    }
  }
}

/** The indicator's Cancel: stops every run at the file it is sending; nothing more is sent. */
export function cancelUploads(store: ChatStore): void {
  for (const cancel of [...runs(store).cancels]) cancel();
}

export interface DragEventLike {
  preventDefault(): void;
  dataTransfer?: { files?: ArrayLike<Blob> | null } | null;
}

export function dragOver(store: ChatStore, e: DragEventLike): void {
  e.preventDefault();
  if (!store.dragging.value) store.dragging.value = true;
}

export function dragLeave(store: ChatStore, e: DragEventLike): void {
  e.preventDefault();
  if (store.dragging.value) store.dragging.value = false;
}

/** A drop never opens the file in the window; dropped files are uploaded in their order. */
export function drop(store: ChatStore, e: DragEventLike, deps?: UploadDeps): Promise<void> | undefined {
  e.preventDefault();
  store.dragging.value = false;
  const files = Array.from(e.dataTransfer?.files ?? []);
  if (files.length === 0) return undefined;
  return uploadFiles(store, files, deps);
}

export interface PasteEventLike {
  preventDefault(): void;
  clipboardData?: {
    items?: ArrayLike<{ type: string; getAsFile(): Blob | null }> | null;
    getData?(type: string): string;
  } | null;
}

/**
 * Pasting into the text area: the first image among the pasted items is uploaded instead of
 * pasted; anything else pastes as usual. Text that comes with a picture of itself (as office
 * programs copy it) is the text the user meant.
 */
export function paste(store: ChatStore, e: PasteEventLike, deps?: UploadDeps): Promise<void> | undefined {
  const data = e.clipboardData;
  const items = data?.items;
  if (!items || !store.currentChannel.value || data.getData?.('text/plain')) return undefined;
  for (const item of Array.from(items)) {
    if (!item.type.startsWith('image/')) continue;
    e.preventDefault();
    const file = item.getAsFile();
    return file ? uploadFiles(store, [file], deps) : undefined;
  }
  return undefined;
}

/** One file as the desktop shell hands a dropped file to the page. */
export interface ShellFile {
  name: string;
  type: string;
  /** The content in base64; empty when the shell did not read it. */
  data: string;
  tooLarge?: boolean;
}

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/**
 * Files dropped on the desktop shell's window, which the shell reads and hands over because its
 * web view withholds them from the drop: uploaded like dropped files. Anything malformed is
 * ignored; a file too large for the shell to read is refused as the service would refuse it.
 */
export function shellFilesDropped(store: ChatStore, detail: unknown, deps?: UploadDeps): Promise<void> | undefined {
  if (!Array.isArray(detail)) return undefined;
  const files: File[] = [];
  for (const entry of detail as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const f = entry as Partial<ShellFile>;
    if (!isText(f.name)) continue;
    if (f.tooLarge === true) {
      store.env.page.alert('Upload failed: File too large');
      continue;
    }
    if (!isText(f.data)) continue;
    try {
      files.push(new File([bytesOf(f.data)], f.name, { type: asText(f.type) }));
    } catch {
      // Not base64: nothing to upload.
    }
  }
  store.dragging.value = false;
  return files.length > 0 ? uploadFiles(store, files, deps) : undefined;
}
