import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { onMessageDelete, onMessageEdit } from '../../chat/handlers';
import { messageFromHistory, seqOf } from '../../chat/message';
import type { TimelineElement } from '../../chat/store';
import { channel, fixture, historyRecord, showChannel, type Fixture } from '../../chat/test-env';
import { handleDocumentKey } from '../composer/document-keys';
import { jumpToMessage } from './jump';
import { chooseResult, closeSearch, matchParts, runSearch, searchInput } from './search';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const SEARCH = 'GET /api/v1/search';
const hit = (seq: number, content = `m${seq}`) => historyRecord(seq, { content });

function searching(): Fixture {
  const f = fixture();
  showChannel(f, 'c1');
  f.store.searchOpen.value = true;
  return f;
}

describe('searching', () => {
  test('typing makes one request, 300 ms after the last key, for the query exactly as typed', async () => {
    vi.useFakeTimers();
    const f = searching();
    f.routes.set(SEARCH, { body: { messages: [hit(7)] } });
    for (const text of ['d', 'de', 'dep', 'deploy', 'deploy & go']) {
      searchInput(f.store, text);
      await vi.advanceTimersByTimeAsync(200);
    }
    expect(f.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(f.requests.map((r) => r.line)).toEqual(['GET http://svc/api/v1/search?q=deploy%20%26%20go&channel_id=c1']);
    expect(f.requests[0].headers).toEqual({ 'X-API-Key': 'k1' });
    expect(f.store.searchResults.value.map(seqOf)).toEqual([7]);
    expect(f.store.searching.value).toBe(false);
  });

  test('a blank query asks nothing and empties the hits', async () => {
    const f = searching();
    f.store.searchResults.value = [hit(1)];
    f.store.searchQuery.value = '   ';
    await runSearch(f.store);
    expect([f.requests.length, f.store.searchResults.value, f.store.searching.value]).toEqual([0, [], false]);
  });

  test.each([
    ['`results` when `messages` is absent', { status: 200, body: { results: [hit(3)] } }, [3], false],
    ['an error status keeps the hits', { status: 500 }, [1], false],
    ['no answer keeps the hits and logs', { fail: true }, [1], true],
  ])('%s', async (_name, route, seqs, logged) => {
    const f = searching();
    f.store.searchResults.value = [hit(1)];
    f.store.searchQuery.value = 'x';
    f.routes.set(SEARCH, route);
    await runSearch(f.store);
    expect(f.store.searchResults.value.map(seqOf)).toEqual(seqs);
    expect(f.store.searching.value).toBe(false);
    expect(vi.mocked(console.log).mock.calls.some((c) => c[0] === 'Search error:')).toBe(logged);
  });

  test('answers in any order: only the latest query’s answer is shown', async () => {
    const f = searching();
    const gates: Record<string, () => void> = {};
    const ask = (q: string, seq: number) => {
      f.routes.set(SEARCH, { gate: new Promise<void>((r) => (gates[q] = r)), body: { messages: [hit(seq)] } });
      f.store.searchQuery.value = q;
      return runSearch(f.store);
    };
    const first = ask('dep', 1);
    const second = ask('deploy', 2);
    gates.deploy();
    await second;
    expect([f.store.searchResults.value.map(seqOf), f.store.searching.value]).toEqual([[2], false]);
    gates.dep();
    await first;
    expect(f.store.searchResults.value.map(seqOf)).toEqual([2]);

    // The other way round: the older answer first leaves "Searching..." up for the latest.
    const third = ask('a', 3);
    const fourth = ask('ab', 4);
    gates.a();
    await third;
    expect([f.store.searchResults.value.map(seqOf), f.store.searching.value]).toEqual([[2], true]);
    gates.ab();
    await fourth;
    expect([f.store.searchResults.value.map(seqOf), f.store.searching.value]).toEqual([[4], false]);
  });

  test('Ctrl+K toggles; closing empties query and hits and drops an answer still on its way', async () => {
    const f = searching();
    f.store.searchOpen.value = false;
    const key = { key: 'k', ctrlKey: true, metaKey: false, preventDefault: vi.fn() };
    handleDocumentKey(f.store, key);
    expect(f.store.searchOpen.value).toBe(true);
    let release = () => {};
    f.routes.set(SEARCH, { gate: new Promise<void>((r) => (release = r)), body: { messages: [hit(5)] } });
    f.store.searchQuery.value = 'late';
    const pending = runSearch(f.store);
    handleDocumentKey(f.store, key);
    release();
    await pending;
    expect([f.store.searchOpen.value, f.store.searchQuery.value, f.store.searchResults.value]).toEqual([false, '', []]);
    expect(key.preventDefault).toHaveBeenCalledTimes(2);
  });

  test('a pending debounce is cancelled by closing', async () => {
    vi.useFakeTimers();
    const f = searching();
    searchInput(f.store, 'abc');
    closeSearch(f.store);
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.requests).toHaveLength(0);
  });
});

test('hits follow an edit or a deletion of their own message, in the channel shown or another', async () => {
  const f = searching();
  const other = (seq: number) => historyRecord(seq, { channel_id: 'c2' });
  f.routes.set(SEARCH, { body: { messages: [hit(5, 'deploy now'), hit(6, 'deploy later'), other(5), other(6), other(7)] } });
  f.store.searchQuery.value = 'deploy';
  await runSearch(f.store);
  onMessageEdit(f.store, { channel_id: 'c1', seq: 5, content: 'deploy at noon' });
  onMessageDelete(f.store, { channel_id: 'c1', seq: 6 });
  onMessageEdit(f.store, { channel_id: 'c2', seq: 6, content: 'deploy there' });
  onMessageDelete(f.store, { channel_id: 'c2', seq: 7 });
  expect(f.store.searchResults.value.map((m) => [m.channel_id, m.seq, m.content])).toEqual([
    ['c1', 5, 'deploy at noon'],
    ['c2', 5, 'm5'],
    ['c2', 6, 'deploy there'],
  ]);
});

describe('matches in a hit', () => {
  test.each([
    ['Deploy the deploy', 'deploy', [['Deploy', true], [' the ', false], ['deploy', true]]],
    ['a+b (c)', ' +B ', [['a', false], ['+b', true], [' (c)', false]]],
    ['no hit here', 'zzz', [['no hit here', false]]],
    ['anything', '  ', [['anything', false]]],
    ['Straße', 'STRASSE', [['Straße', false]]],
  ])('%s / %s', (text, query, parts) => {
    expect(matchParts(text, query).map((p) => [p.text, p.match])).toEqual(parts);
  });
});

/** A timeline with rows for every loaded message, whose rows record the jump. */
function timelineRows(f: Fixture) {
  const marked: number[] = [];
  const el: TimelineElement = {
    scrollTop: 0,
    clientHeight: 500,
    get scrollHeight() {
      return f.store.messages.value.length * 50;
    },
    querySelector: (selector: string) => {
      const seq = Number(/data-seq="(\d+)"/.exec(selector)?.[1]);
      if (!f.store.messages.value.some((m) => seqOf(m) === seq)) return null;
      return {
        scrollIntoView: () => undefined,
        classList: { add: () => marked.push(seq), remove: () => undefined },
      } as unknown as Element;
    },
  };
  f.store.internal.timeline = el;
  return marked;
}

const page = (from: number, to: number) => {
  const list = [];
  for (let s = to; s >= from; s--) list.push(historyRecord(s));
  return list;
};
const OLDER = 'GET /api/v1/channels/c1/messages';
const rendered = () => Promise.resolve();

describe('jumping to a hit', () => {
  test('a hit older than the loaded history pages back until it is there, then is marked', async () => {
    const f = fixture();
    showChannel(f, 'c1', page(251, 300).reverse().map(messageFromHistory));
    f.store.hasMore.value = true;
    f.store.nextCursor.value = 'p1';
    const marked = timelineRows(f);
    // Each request for older history gets the next page.
    const pages = [page(201, 250), page(151, 200), page(101, 150)];
    const routes = f.routes;
    const byKey = routes.get.bind(routes);
    routes.get = (key) => (key === OLDER ? { body: { messages: pages.shift(), next_cursor: 'c', has_more: true } } : byKey(key));
    expect(await jumpToMessage(f.store, 160, rendered)).toBe(true);
    expect(f.requests).toHaveLength(2);
    expect(pages).toHaveLength(1);
    expect(marked).toEqual([160]);
    expect(seqOf(f.store.messages.value[0])).toBe(151);
  });

  test('a hit that is not in the history (deleted, or beyond the first message) ends the paging', async () => {
    const f = fixture();
    showChannel(f, 'c1', page(10, 12).reverse().map(messageFromHistory));
    f.store.hasMore.value = true;
    const marked = timelineRows(f);
    f.routes.set(OLDER, { body: { messages: [...page(6, 9), ...page(1, 4)], has_more: false } });
    expect(await jumpToMessage(f.store, 11.5, rendered)).toBe(false);
    expect(f.requests).toHaveLength(0);
    // A hit without a number (or a negative one) asks for nothing.
    expect(await jumpToMessage(f.store, 0, rendered)).toBe(false);
    expect(await jumpToMessage(f.store, -3, rendered)).toBe(false);
    expect(f.requests).toHaveLength(0);
    // 5 was deleted: the paging reaches the first message and ends.
    expect(await jumpToMessage(f.store, 5, rendered)).toBe(false);
    expect(f.requests).toHaveLength(1);
    expect(marked).toEqual([]);
  });

  test('a failed page ends the paging; the dialog is closed either way', async () => {
    const f = searching();
    f.store.messages.value = page(10, 12).reverse().map(messageFromHistory);
    f.store.hasMore.value = true;
    timelineRows(f);
    f.routes.set(OLDER, { status: 503 });
    expect(await jumpToMessage(f.store, 3, rendered)).toBe(false);
    expect(f.requests).toHaveLength(1);
    expect(f.store.searchOpen.value).toBe(false);
  });

  test('choosing a hit of another channel shows that channel first; query and hits stay', async () => {
    const f = searching();
    f.store.channels.value = [channel('c1'), channel('c2')];
    f.store.searchQuery.value = 'm4';
    f.store.searchResults.value = [historyRecord(4, { channel_id: 'c2' })];
    f.routes.set('GET /api/v1/channels/c2/messages', { body: { messages: page(1, 5) } });
    const marked = timelineRows(f);
    await chooseResult(f.store, f.store.searchResults.value[0]);
    expect(f.store.currentChannel.value?.id).toBe('c2');
    expect([f.store.searchOpen.value, f.store.searchQuery.value, f.store.searchResults.value.length]).toEqual([false, 'm4', 1]);
    expect(marked).toEqual([4]);
  });
});
