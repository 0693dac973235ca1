import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fixture, showChannel } from '../../chat/test-env';
import { chooseGif, gifQueryInput, loadGifs, toggleGifPicker } from './gifs';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const TRENDING = 'GET /api/v1/gifs/trending';
const SEARCH = 'GET /api/v1/gifs/search';
const gif = (name: string) => ({ url: `http://svc/gifs/${name}.gif`, title: name });

describe('the GIF picker', () => {
  test('opening closes the emoji picker, starts empty and shows trending; the button closes it again', async () => {
    const f = fixture();
    f.routes.set(TRENDING, { body: { results: [gif('wave')] } });
    f.store.emojiPickerOpen.value = true;
    f.store.gifQuery.value = 'old';
    f.store.gifResults.value = [gif('old')];
    toggleGifPicker(f.store);
    expect([f.store.gifPickerOpen.value, f.store.emojiPickerOpen.value, f.store.gifQuery.value]).toEqual([true, false, '']);
    expect([f.store.gifResults.value, f.store.gifLoading.value]).toEqual([[], true]);
    await vi.waitFor(() => expect(f.store.gifLoading.value).toBe(false));
    expect(f.requests.map((r) => r.line)).toEqual(['GET http://svc/api/v1/gifs/trending?limit=20']);
    expect(f.store.gifResults.value).toEqual([gif('wave')]);
    toggleGifPicker(f.store);
    expect(f.store.gifPickerOpen.value).toBe(false);
    // Closing keeps what was shown until the next opening.
    expect(f.store.gifResults.value).toEqual([gif('wave')]);
  });

  test('typing searches once, 300 ms after the last key; an emptied field brings trending back', async () => {
    vi.useFakeTimers();
    const f = fixture();
    f.routes.set(SEARCH, { body: { results: [gif('cat')] } });
    f.routes.set(TRENDING, { body: { results: [gif('wave')] } });
    for (const text of ['c', 'ca', 'cat']) {
      gifQueryInput(f.store, text);
      await vi.advanceTimersByTimeAsync(120);
    }
    expect(f.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(180);
    expect(f.requests.map((r) => r.line)).toEqual(['GET http://svc/api/v1/gifs/search?q=cat&limit=20']);
    expect(f.store.gifResults.value).toEqual([gif('cat')]);
    gifQueryInput(f.store, '');
    await vi.advanceTimersByTimeAsync(300);
    expect(f.requests.at(-1)?.line).toBe('GET http://svc/api/v1/gifs/trending?limit=20');
    expect(f.store.gifResults.value).toEqual([gif('wave')]);
  });

  test('a slow answer to an earlier request does not replace the latest results', async () => {
    const f = fixture();
    let releaseTrending = () => {};
    f.routes.set(TRENDING, { gate: new Promise<void>((r) => (releaseTrending = r)), body: { results: [gif('wave')] } });
    const trending = loadGifs(f.store, '');
    f.routes.set(SEARCH, { body: { results: [gif('cat')] } });
    await loadGifs(f.store, 'cat');
    expect([f.store.gifResults.value, f.store.gifLoading.value]).toEqual([[gif('cat')], false]);
    releaseTrending();
    await trending;
    expect(f.store.gifResults.value).toEqual([gif('cat')]);
  });

  test.each([
    ['an error status', { status: 500 }, false],
    ['no answer', { fail: true }, true],
  ])('%s keeps the grid as it was and says the GIFs could not be loaded', async (_name, route, logged) => {
    const f = fixture();
    f.store.gifResults.value = [gif('kept')];
    f.routes.set(SEARCH, route);
    await loadGifs(f.store, ' ');
    expect(f.requests[0].line).toBe('GET http://svc/api/v1/gifs/search?q=%20&limit=20');
    expect([f.store.gifResults.value, f.store.gifLoading.value]).toEqual([[gif('kept')], false]);
    expect(vi.mocked(console.log).mock.calls.some((c) => c[0] === '[gif] search error:')).toBe(logged);
    expect(f.store.actionNotice.value).toBe('GIFs could not be loaded');
  });

  test('choosing sends exactly the address, with no reply, and leaves the composer alone', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.gifPickerOpen.value = true;
    f.store.composerText.value = 'draft';
    chooseGif(f.store, gif('cat'));
    expect(f.sent('sendMessage')).toEqual([['c1', 'http://svc/gifs/cat.gif', 0]]);
    expect([f.store.gifPickerOpen.value, f.store.composerText.value, f.store.messages.value]).toEqual([false, 'draft', []]);
    expect(f.store.actionNotice.value).toBe('');
  });

  test.each([
    ['the connection is down', (f: ReturnType<typeof fixture>) => (f.store.connectionStatus.value = 'reconnecting')],
    ['the frame could not go out', (f: ReturnType<typeof fixture>) => (f.page.sendOk = false)],
  ])('a GIF chosen while %s is said not to be sent', (_n, cut) => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.gifPickerOpen.value = true;
    cut(f);
    chooseGif(f.store, gif('cat'));
    expect(f.store.gifPickerOpen.value).toBe(false);
    expect(f.store.actionNotice.value).toBe('Not connected: the GIF was not sent');
  });
});
