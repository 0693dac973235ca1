import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { fixture, settle, type Fixture } from '../../chat/test-env';
import { BotPanel } from './BotPanel';
import { copyBotKey, createBot, deleteBot, loadBots, LOAD_FAILED_TEXT } from './bots';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const KEY = 'td_0123456789abcdef';
const bots = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `b${i}`, name: `bot${i}`, api_key: `${KEY}${i}` }));

describe('the panel', () => {
  let host: HTMLElement;
  afterEach(() => {
    render(null, host);
    host.remove();
  });

  async function mount(f: Fixture) {
    f.store.botsOpen.value = true;
    host = document.createElement('div');
    document.body.append(host);
    act(() => render(<BotPanel store={f.store} />, host));
    await act(settle);
    return (s: string) => host.querySelector<HTMLElement>(s);
  }

  // The form follows the count the service reports, not the length of the list.
  test.each([
    [0, [], true],
    [4, bots(4), true],
    [5, bots(5), false],
    [5, bots(2), false],
  ])('with count %i the counter reads it and the form shows: %s', async (count, list, form) => {
    const f = fixture();
    f.routes.set('GET /api/v1/bots', { body: { bots: list, count } });
    const q = await mount(f);
    expect(f.requests.map((r) => r.line)).toEqual(['GET http://svc/api/v1/bots']);
    expect(q('.bot-count')!.textContent).toBe(`${count}/5`);
    expect(q('.bot-create') !== null).toBe(form);
    expect(host.querySelectorAll('.bot-item')).toHaveLength(list.length);
    if (list.length === 0) expect(q('.bot-list')!.textContent).toBe('No bots yet. Create one below!');
  });

  test('a key is never shown; a click copies it whole and confirms on that button for 2 s', async () => {
    const f = fixture();
    const copied: string[] = [];
    f.store.env.page.copyText = (t) => void copied.push(t);
    f.routes.set('GET /api/v1/bots', { body: { bots: bots(2), count: 2 } });
    const q = await mount(f);
    expect(host.textContent).not.toContain(KEY.slice(3));
    vi.useFakeTimers();
    const keys = () => [...host.querySelectorAll<HTMLElement>('.api-key-btn')];
    await act(async () => keys()[1].click());
    expect(copied).toEqual([`${KEY}1`]);
    expect(keys().map((k) => k.textContent === '✓ Copied!')).toEqual([false, true]);
    act(() => void vi.advanceTimersByTime(1999));
    expect(keys()[1].textContent).toBe('✓ Copied!');
    act(() => void vi.advanceTimersByTime(1));
    expect(keys()[1].textContent).not.toBe('✓ Copied!');
    expect(q('.bot-panel')!.textContent).not.toContain(KEY.slice(3));
  });

  // Someone with bots is never told they have none before the service has said how many.
  // A panel left blank says nothing by itself: a load that has failed is told.
  test.each([
    ['while the first load is on its way', { gate: new Promise<void>(() => undefined) }, []],
    ['when the first load fails', { fail: true }, [LOAD_FAILED_TEXT]],
    ['when the first load is refused', { status: 500 }, [LOAD_FAILED_TEXT]],
  ])('%s the panel shows no count, no empty list and no form', async (_n, route, alerts) => {
    const f = fixture();
    f.routes.set('GET /api/v1/bots', route);
    const q = await mount(f);
    expect(q('.bot-count')).toBeNull();
    expect(q('.bot-list')!.textContent).toBe('');
    expect(q('.bot-create')).toBeNull();
    expect(f.alerts).toEqual(alerts);
  });

  test('a reload that fails after a list was shown keeps that list and stays quiet', async () => {
    const f = fixture();
    f.routes.set('GET /api/v1/bots', { body: { bots: bots(2), count: 2 } });
    const q = await mount(f);
    f.routes.set('GET /api/v1/bots', { status: 500 });
    await act(() => loadBots(f.store));
    expect([host.querySelectorAll('.bot-item').length, q('.bot-count')!.textContent, f.alerts]).toEqual([2, '2/5', []]);
  });

  test('deleting one of five brings the form back', async () => {
    const f = fixture();
    f.routes.set('GET /api/v1/bots', { body: { bots: bots(5), count: 5 } });
    const q = await mount(f);
    expect(q('.bot-create')).toBeNull();
    f.routes.set('DELETE /api/v1/bots/b0', {});
    f.routes.set('GET /api/v1/bots', { body: { bots: bots(4), count: 4 } });
    act(() => q('.bot-item .action-btn')!.click());
    await act(settle);
    await act(settle);
    expect(q('.bot-create')).not.toBeNull();
  });
});

describe('createBot', () => {
  test('a name of only spaces sends nothing; the name is sent trimmed and emptied after', async () => {
    const f = fixture();
    f.store.newBotName.value = '   ';
    await createBot(f.store);
    expect(f.requests).toEqual([]);

    f.store.newBotName.value = '  weather  ';
    f.routes.set('POST /api/v1/bots', {});
    f.routes.set('GET /api/v1/bots', { body: { bots: bots(1), count: 1 } });
    await createBot(f.store);
    expect(f.requests[0].body).toBe('{"name":"weather"}');
    expect(f.requests[1].line).toBe('GET http://svc/api/v1/bots');
    expect(f.store.newBotName.value).toBe('');
    expect(f.store.botCount.value).toBe(1);
  });

  test('a second submission while one is in progress is ignored', async () => {
    const f = fixture();
    f.store.newBotName.value = 'a';
    let release!: () => void;
    f.routes.set('POST /api/v1/bots', { gate: new Promise((r) => (release = r)) });
    const first = createBot(f.store);
    expect(f.store.creatingBot.value).toBe(true);
    await createBot(f.store);
    release();
    await first;
    expect(f.requests.filter((r) => r.line.startsWith('POST'))).toHaveLength(1);
    expect(f.store.creatingBot.value).toBe(false);
  });

  test.each<[string, { status?: number; body?: unknown; fail?: boolean }, string]>([
    ['a refusal alerts its error text', { status: 409, body: { error: 'Bot limit reached' } }, 'Bot limit reached'],
    ['a refusal without a text alerts the fallback', { status: 500, body: {} }, 'Failed to create bot'],
    ['no answer alerts the fallback', { fail: true }, 'Failed to create bot'],
  ])('%s and keeps the name', async (_n, route, alert) => {
    const f = fixture();
    f.store.newBotName.value = 'x';
    f.routes.set('POST /api/v1/bots', route);
    await createBot(f.store);
    expect(f.alerts).toEqual([alert]);
    expect(f.store.newBotName.value).toBe('x');
    expect(f.store.creatingBot.value).toBe(false);
  });
});

describe('deleteBot', () => {
  test('a declined confirmation sends nothing', async () => {
    const f = fixture();
    f.store.env.page.confirm = () => false;
    await deleteBot(f.store, { id: 'b1' });
    expect(f.requests).toEqual([]);
  });

  test.each([
    ['refused', { status: 403 }],
    ['without an answer', { fail: true }],
  ])('a deletion %s alerts and keeps the list', async (_n, route) => {
    const f = fixture();
    f.store.botList.value = bots(1);
    f.routes.set('DELETE /api/v1/bots/b0', route);
    await deleteBot(f.store, { id: 'b0' });
    expect(f.alerts).toEqual(['Failed to delete bot']);
    expect(f.requests).toHaveLength(1);
    expect(f.store.botList.value).toEqual(bots(1));
  });
});

test('a later copy keeps its confirmation when the earlier one times out', async () => {
  vi.useFakeTimers();
  const f = fixture();
  copyBotKey(f.store, { api_key: 'k1' });
  await vi.advanceTimersByTimeAsync(1500);
  copyBotKey(f.store, { api_key: 'k2' });
  await vi.advanceTimersByTimeAsync(500);
  expect(f.store.copiedKey.value).toBe('k2');
  vi.advanceTimersByTime(1500);
  expect(f.store.copiedKey.value).toBeNull();
});

test('a key the clipboard refused is not confirmed as copied', async () => {
  const f = fixture();
  f.store.env.page.copyText = () => Promise.reject(new Error('denied'));
  copyBotKey(f.store, { api_key: 'k1' });
  await settle();
  expect(f.store.copiedKey.value).toBeNull();
});
