import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fixture, showChannel, type Fixture } from '../../chat/test-env';
import { cancelUploads, drop, paste, percentOf, shellFilesDropped, uploadFiles, type UploadDeps } from './attachments';
import { startUpload, type UploadOutcome, type UploadProgress, type UploadXhr } from './upload-request';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

/** An XMLHttpRequest stand-in: records what was sent, and answers as the test says. */
class FakeXhr implements UploadXhr {
  status = 0;
  responseText = '';
  upload: UploadXhr['upload'] = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  opened = '';
  headers: Record<string, string> = {};
  body: FormData | null = null;
  open(method: string, url: string) {
    this.opened = `${method} ${url}`;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: FormData) {
    this.body = body;
  }
  abort() {
    this.onabort?.();
  }
  answer(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
}

describe('the upload request', () => {
  test('posts one part named "file" with the key, and reports progress', async () => {
    const xhr = new FakeXhr();
    const seen: UploadProgress[] = [];
    const file = new File(['abc'], 'notes.txt', { type: 'text/plain' });
    const handle = startUpload({ serverUrl: 'http://svc', apiKey: 'k1' }, file, (p) => seen.push(p), () => xhr);
    expect(xhr.opened).toBe('POST http://svc/api/v1/upload');
    expect(xhr.headers).toEqual({ 'X-API-Key': 'k1' });
    const part = xhr.body?.get('file') as File;
    expect([part.name, await part.text()]).toEqual(['notes.txt', 'abc']);
    xhr.upload.onprogress?.({ loaded: 1, total: 0, lengthComputable: false });
    xhr.upload.onprogress?.({ loaded: 2, total: 4, lengthComputable: true });
    expect(seen).toEqual([
      { loaded: 1, total: 3 },
      { loaded: 2, total: 4 },
    ]);
    xhr.answer(201, '{"url":"http://svc/uploads/a.txt","path":"/uploads/a.txt"}');
    await expect(handle.done).resolves.toEqual({ kind: 'stored', address: 'http://svc/uploads/a.txt' });
  });

  test.each<[string, number, string, UploadOutcome | 'rejects']>([
    ['url first', 201, '{"url":"u","path":"p"}', { kind: 'stored', address: 'u' }],
    ['path without url', 200, '{"path":"/uploads/p.pdf"}', { kind: 'stored', address: '/uploads/p.pdf' }],
    ['path after an empty url', 200, '{"url":"","path":"/uploads/e.pdf"}', { kind: 'stored', address: '/uploads/e.pdf' }],
    ['path after a null url', 200, '{"url":null,"path":"/uploads/n.pdf"}', { kind: 'stored', address: '/uploads/n.pdf' }],
    ['neither', 200, '{}', { kind: 'stored', address: '' }],
    ['a success that is not JSON', 200, '<html>', 'rejects'],
    ['the service’s JSON reason', 413, '{"error":"File too large (limit 10 MiB)"}', { kind: 'refused', status: 413, reason: 'File too large (limit 10 MiB)' }],
    ['a nested reason', 400, '{"error":{"message":"The file is empty"}}', { kind: 'refused', status: 400, reason: 'The file is empty' }],
    ['a plain text answer', 502, 'Bad gateway\n', { kind: 'refused', status: 502, reason: 'Bad gateway' }],
    ['an empty answer', 500, '', { kind: 'refused', status: 500, reason: 'HTTP 500' }],
  ])('%s', async (_name, status, text, expected) => {
    const xhr = new FakeXhr();
    const handle = startUpload({ serverUrl: '', apiKey: 'k' }, new Blob(['x']), () => undefined, () => xhr);
    xhr.answer(status, text);
    if (expected === 'rejects') await expect(handle.done).rejects.toThrow();
    else await expect(handle.done).resolves.toEqual(expected);
  });

  test('no answer rejects; cancel resolves as cancelled', async () => {
    const lost = new FakeXhr();
    const a = startUpload({ serverUrl: '', apiKey: 'k' }, new Blob(['x']), () => undefined, () => lost);
    lost.onerror?.();
    await expect(a.done).rejects.toThrow();
    const stopped = new FakeXhr();
    const b = startUpload({ serverUrl: '', apiKey: 'k' }, new Blob(['x']), () => undefined, () => stopped);
    b.cancel();
    await expect(b.done).resolves.toEqual({ kind: 'cancelled' });
  });
});

/** Scripted uploads: each file's outcome by its text, answered when the test releases it. */
function scripted(outcomes: Record<string, UploadOutcome | Error>) {
  const started: string[] = [];
  const cancelled: string[] = [];
  const pending: Array<{ name: string; answer: () => void }> = [];
  const deps: UploadDeps = {
    start(file, onProgress) {
      let settle!: (o: UploadOutcome) => void;
      let fail!: (e: Error) => void;
      const done = new Promise<UploadOutcome>((res, rej) => {
        settle = res;
        fail = rej;
      });
      void (file as Blob).text().then((name) => {
        started.push(name);
        onProgress({ loaded: 1, total: 2 });
        pending.push({
          name,
          answer: () => {
            const o = outcomes[name];
            if (o instanceof Error) fail(o);
            else settle(o);
          },
        });
      });
      return {
        done,
        cancel: () => {
          void (file as Blob).text().then((name) => cancelled.push(name));
          settle({ kind: 'cancelled' });
        },
      };
    },
  };
  /** Answers every started upload, one at a time, until the run ends. */
  const finish = async (run: Promise<void>) => {
    let ended = false;
    void run.then(() => (ended = true));
    while (!ended) {
      await new Promise((r) => setTimeout(r, 0));
      pending.shift()?.answer();
    }
  };
  /** Answers the upload of this one file once it has started. */
  const release = async (name: string) => {
    while (!pending.some((p) => p.name === name)) await new Promise((r) => setTimeout(r, 0));
    const at = pending.findIndex((p) => p.name === name);
    pending.splice(at, 1)[0].answer();
  };
  return { deps, started, cancelled, finish, release };
}

const stored = (address: string): UploadOutcome => ({ kind: 'stored', address });
const files = (...names: string[]) => names.map((n) => new Blob([n]));

describe('an upload run', () => {
  test('files go one after another; each address goes on its own line after the text', async () => {
    const f = fixture();
    f.store.composerText.value = 'see';
    const s = scripted({ a: stored('http://svc/uploads/a.png'), b: stored('http://svc/uploads/b.pdf'), c: stored('') });
    const run = uploadFiles(f.store, files('a', 'b', 'c'), s.deps);
    expect(f.store.uploading.value).toBe(true);
    await new Promise((r) => setTimeout(r, 0));
    // The second file waits for the first.
    expect(s.started).toEqual(['a']);
    expect(percentOf(f.store.uploadProgress.value)).toBe(50);
    await s.finish(run);
    expect(s.started).toEqual(['a', 'b', 'c']);
    expect(f.store.composerText.value).toBe('see\nhttp://svc/uploads/a.png\nhttp://svc/uploads/b.pdf\n');
    expect([f.store.uploading.value, f.store.uploadProgress.value]).toEqual([false, null]);
  });

  test('a refusal shows the service’s reason and the run goes on', async () => {
    const f = fixture();
    const s = scripted({
      a: stored('A'),
      b: { kind: 'refused', status: 413, reason: 'File too large' },
      c: stored('C'),
    });
    await s.finish(uploadFiles(f.store, files('a', 'b', 'c'), s.deps));
    expect(f.alerts).toEqual(['Upload failed: File too large']);
    expect(f.store.composerText.value).toBe('A\nC');
  });

  test('no answer ends the run with "Upload failed"; what was written stays', async () => {
    const f = fixture();
    const s = scripted({ a: stored('A'), b: new Error('reset'), c: stored('C') });
    await s.finish(uploadFiles(f.store, files('a', 'b', 'c'), s.deps));
    expect(f.alerts).toEqual(['Upload failed']);
    expect(console.log).toHaveBeenCalledWith('Upload error:', expect.any(Error));
    expect(s.started).toEqual(['a', 'b']);
    expect([f.store.composerText.value, f.store.uploading.value]).toEqual(['A', false]);
  });

  test('Cancel stops every run at its current file, quietly, and sends nothing more', async () => {
    const f = fixture();
    const s = scripted({ a: stored('A'), b: stored('B'), c: stored('C') });
    const one = uploadFiles(f.store, files('a', 'b'), s.deps);
    const two = uploadFiles(f.store, files('c'), s.deps);
    await new Promise((r) => setTimeout(r, 0));
    cancelUploads(f.store);
    await Promise.all([one, two]);
    await new Promise((r) => setTimeout(r, 0));
    expect(s.started).toEqual(['a', 'c']);
    expect(s.cancelled.sort()).toEqual(['a', 'c']);
    expect([f.alerts, f.store.composerText.value, f.store.uploading.value]).toEqual([[], '', false]);
  });

  test('the indicator stays while a second run is still going', async () => {
    const f = fixture();
    const s = scripted({ a: stored('A'), b: stored('B') });
    const slow = uploadFiles(f.store, files('b'), s.deps);
    const quick = uploadFiles(f.store, files('a'), s.deps);
    await s.release('a');
    await quick;
    expect(f.store.uploading.value).toBe(true);
    await s.release('b');
    await slow;
    expect([f.store.uploading.value, f.store.composerText.value]).toEqual([false, 'A\nB']);
  });
});

test('the links of a run go to the channel it began in: with another one open they wait, and the user is told', async () => {
  const f = fixture();
  showChannel(f, 'c1');
  const s = scripted({ a: stored('A'), b: stored('B'), c: stored('C') });
  const run = uploadFiles(f.store, files('a', 'b'), s.deps);
  showChannel(f, 'c2');
  f.store.composerText.value = 'for c2';
  await s.finish(run);
  expect(f.store.composerText.value).toBe('for c2');
  expect(f.store.actionNotice.value).toBe('Uploaded: the link waits in #c1');
  showChannel(f, 'c1');
  expect(f.store.composerText.value).toBe('for c2\nA\nB');
  showChannel(f, 'c2');
  showChannel(f, 'c1');
  expect(f.store.composerText.value).toBe('for c2\nA\nB');
  // Back in its channel before it ends, a run writes its links at once.
  const back = uploadFiles(f.store, files('c'), s.deps);
  showChannel(f, 'c2');
  showChannel(f, 'c1');
  await s.finish(back);
  expect(f.store.composerText.value).toBe('for c2\nA\nB\nC');
});

function withChannel(): Fixture {
  const f = fixture();
  showChannel(f, 'c1');
  return f;
}

describe('drops and pastes', () => {
  test('a drop uploads its files in order and never lets the window open them; dragged text uploads nothing', async () => {
    const f = fixture();
    const s = scripted({ a: stored('A'), b: stored('B') });
    f.store.dragging.value = true;
    const dropped = { preventDefault: vi.fn(), dataTransfer: { files: files('a', 'b') } };
    const run = drop(f.store, dropped, s.deps);
    expect([dropped.preventDefault.mock.calls.length, f.store.dragging.value]).toEqual([1, false]);
    // No channel is shown: the addresses wait in the composer.
    await s.finish(run!);
    expect(f.store.composerText.value).toBe('A\nB');
    const text = { preventDefault: vi.fn(), dataTransfer: { files: [] } };
    expect(drop(f.store, text, s.deps)).toBeUndefined();
    expect(text.preventDefault).toHaveBeenCalled();
  });

  const item = (type: string, name: string) => ({ type, getAsFile: () => new Blob([name], { type }) });

  test.each([
    ['plain text pastes as usual', [item('text/plain', 't')], 't', false, []],
    ['an image is uploaded instead of pasted', [item('text/html', 'h'), item('image/png', 'shot')], '', true, ['shot']],
    ['of several images only the first', [item('image/png', 'one'), item('image/jpeg', 'two')], '', true, ['one']],
    // Office programs put a picture of the copied text beside the text itself.
    [
      'text copied with a picture of itself pastes as text',
      [item('text/plain', 't'), item('text/html', 'h'), item('image/png', 'shot')],
      'Q3 figures',
      false,
      [],
    ],
  ])('%s', async (_name, items, text, prevented, uploaded) => {
    const f = withChannel();
    const s = scripted({ shot: stored('S'), one: stored('O'), two: stored('T') });
    const getData = (type: string) => (type === 'text/plain' ? text : '');
    const e = { preventDefault: vi.fn(), clipboardData: { items, getData } };
    const run = paste(f.store, e, s.deps);
    expect(e.preventDefault.mock.calls.length > 0).toBe(prevented);
    if (run) await s.finish(run);
    expect(s.started).toEqual(uploaded);
  });

  test('without a channel, or without items, the platform pastes', () => {
    const f = fixture();
    const e = { preventDefault: vi.fn(), clipboardData: { items: [item('image/png', 'x')] } };
    expect(paste(f.store, e)).toBeUndefined();
    expect(paste(withChannel().store, { preventDefault: e.preventDefault, clipboardData: null })).toBeUndefined();
    expect(e.preventDefault).not.toHaveBeenCalled();
  });
});

describe('files handed over by the desktop shell', () => {
  test('are uploaded in order with their names, types and contents; malformed entries are ignored', async () => {
    const f = fixture();
    f.store.dragging.value = true;
    const seen: Array<[string, string, string]> = [];
    const deps: UploadDeps = {
      start: (file) => {
        const done = (file as File).text().then((text) => {
          seen.push([(file as File).name, file.type, text]);
          return stored(`/${(file as File).name}`);
        });
        return { done, cancel: () => undefined };
      },
    };
    const run = shellFilesDropped(
      f.store,
      [
        { name: 'a "b".txt', type: 'text/plain', data: btoa('hello') },
        { name: 'bad', type: 'x', data: '%%%' },
        { type: 'x', data: btoa('no name') },
        null,
        { name: 'big.iso', type: '', data: '', tooLarge: true },
        { name: 'c.bin', data: btoa('\u0000\u00ff') },
      ],
      deps,
    );
    expect(f.store.dragging.value).toBe(false);
    await run;
    expect(seen).toEqual([
      ['a "b".txt', 'text/plain', 'hello'],
      ['c.bin', '', '\u0000\ufffd'],
    ]);
    expect(f.alerts).toEqual(['Upload failed: File too large']);
    expect(f.store.composerText.value).toBe('/a "b".txt\n/c.bin');
  });

  test('anything but a list does nothing', () => {
    const f = fixture();
    expect(shellFilesDropped(f.store, { name: 'x' })).toBeUndefined();
    expect(f.alerts).toEqual([]);
  });
});
