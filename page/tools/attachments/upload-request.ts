// One file to the service's upload request, with progress and a way to stop it. The request API's
// fetch cannot report how much of a body has gone out, so this one request uses XMLHttpRequest.
import { apiBase, apiHeaders, errorText } from '../../wire/api';
import { asText, isRecord, isText, parseJson } from '../../wire/values';

export interface UploadProgress {
  loaded: number;
  total: number;
}

export type UploadOutcome =
  /** Stored; `address` is the answer's `url`, else its `path`, else empty. */
  | { kind: 'stored'; address: string }
  /** Answered with an error status; `reason` is the service's own text. */
  | { kind: 'refused'; status: number; reason: string }
  | { kind: 'cancelled' };

export interface UploadHandle {
  /** Rejects when no answer came (refused connection, broken off, unreadable success). */
  done: Promise<UploadOutcome>;
  cancel(): void;
}

/** The part of XMLHttpRequest this module uses, so tests can drive it. */
export interface UploadXhr {
  open(method: string, url: string): void;
  setRequestHeader(name: string, value: string): void;
  send(body: FormData): void;
  abort(): void;
  readonly status: number;
  readonly responseText: string;
  readonly upload: { onprogress: ((e: { loaded: number; total: number; lengthComputable: boolean }) => void) | null };
  onload: (() => void) | null;
  onerror: (() => void) | null;
  onabort: (() => void) | null;
}

export interface UploadTarget {
  serverUrl: string;
  apiKey: string;
}

function addressOf(body: unknown): string | null {
  if (!isRecord(body)) return null;
  // An empty or missing `url` leaves the word to `path`.
  return asText(body.url) || asText(body.path);
}

/**
 * The service's reason for a refusal: its JSON error text when the answer carries one, else the
 * answer's text as it came.
 */
export function refusalReason(status: number, text: string): string {
  const reason = errorText(parseJson(text)) ?? text.trim();
  return reason !== '' ? reason : `HTTP ${status}`;
}

export function startUpload(
  target: UploadTarget,
  file: Blob,
  onProgress: (p: UploadProgress) => void,
  makeXhr: () => UploadXhr = () => new XMLHttpRequest() as unknown as UploadXhr,
): UploadHandle {
  const xhr = makeXhr();
  const done = new Promise<UploadOutcome>((resolve, reject) => {
    const form = new FormData();
    const name = (file as Blob & { name?: unknown }).name;
    if (isText(name)) form.append('file', file, name);
    else form.append('file', file);
    xhr.open('POST', apiBase(target.serverUrl) + '/api/v1/upload');
    for (const [k, v] of Object.entries(apiHeaders(target.apiKey))) xhr.setRequestHeader(k, v);
    xhr.upload.onprogress = (e) => {
      onProgress({ loaded: e.loaded, total: e.lengthComputable ? e.total : file.size });
    };
    xhr.onload = () => {
      const { status, responseText } = xhr;
      if (status < 200 || status > 299) {
        resolve({ kind: 'refused', status, reason: refusalReason(status, responseText) });
        return;
      }
      const address = addressOf(parseJson(responseText));
      if (address === null) reject(new Error(`unreadable upload answer (status ${status})`));
      else resolve({ kind: 'stored', address });
    };
    xhr.onerror = () => reject(new Error('the upload got no answer'));
    xhr.onabort = () => resolve({ kind: 'cancelled' });
    xhr.send(form);
  });
  return { done, cancel: () => xhr.abort() };
}
