import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { GAP_PAGE_LIMIT, GAP_PAGES, gapRows, loadMissingMessages, placeInOrder } from './gaps';
import { onConnected, onMessage } from './handlers';
import { seqOf, type ChatMessage, type Fields } from './message';
import { sendWithLocalCopy } from './sending';
import { channel, fixture, historyRecord, settle, showChannel, wireMessage, type Fixture } from './test-env';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

const held = (seqs: number[]): ChatMessage[] => seqs.map((seq) => ({ seq, channel_id: 'c1', content: `m${seq}` }));
const copy = (seq: number, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  seq,
  channel_id: 'c1',
  content: `copy${seq}`,
  _optimistic: true,
  ...extra,
});
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
/** The timeline as numbers; local copies as "copyN". */
const shown = (f: Fixture) => f.store.messages.value.map((m) => (m._optimistic ? m.content : seqOf(m)));
const historyRequests = (f: Fixture) => f.requests.filter((r) => r.line.includes('/messages?'));

/**
 * A service holding `seqs` of channel c1, paging from the newest back with its own cursors
 * (opaque to the page); `records` overrides single records.
 */
function serveHistory(f: Fixture, seqs: number[], records: Record<number, Fields> = {}): void {
  f.routes.set('GET /api/v1/channels/c1/messages', {
    reply: (url) => {
      const limit = Number(url.searchParams.get('limit'));
      const cursor = url.searchParams.get('cursor');
      const before = cursor ? Number(cursor.replace('older-than-', '')) : Infinity;
      const older = seqs.filter((s) => s < before);
      const page = older.slice(-limit);
      const more = older.length > limit;
      return {
        // Newest first, as a service may send them.
        messages: page.map((s) => historyRecord(s, records[s] ?? {})).reverse(),
        has_more: more,
        next_cursor: more ? `older-than-${page[0]}` : '',
      };
    },
  });
}

/** Reconnects with `seqs` held, replays `replay` as the service does, and lets the fill finish. */
async function reconnect(f: Fixture, replay: number[]): Promise<void> {
  onConnected(f.store, {});
  for (const s of replay) onMessage(f.store, wireMessage(s));
  for (let i = 0; i < 20; i++) await settle();
}

describe('placeInOrder', () => {
  test.each([
    ['a newer record goes after the last', [1, 2], [3], [1, 2, 3]],
    ['an older one goes where it belongs', [1, 5], [3], [1, 3, 5]],
    ['several, unsorted, each in place', [1, 5, 9], [7, 2, 6], [1, 2, 5, 6, 7, 9]],
    ['into an empty list', [], [4, 3], [3, 4]],
  ])('%s', (_name, list, incoming, expected) => {
    expect(placeInOrder(held(list), held(incoming)).map(seqOf)).toEqual(expected);
  });

  test('local copies keep their places; records newer than all go to the end', () => {
    const list = [...held([1]), copy(900), ...held([5]), copy(901)];
    const out = placeInOrder(list, held([3, 7]));
    expect(out.map((m) => (m._optimistic ? m.content : seqOf(m)))).toEqual([1, 'copy900', 3, 5, 'copy901', 7]);
  });

  test('a record without a number goes to the end', () => {
    const out = placeInOrder(held([1, 2]), [{ channel_id: 'c1', content: 'x' }, ...held([0, 1.5])]);
    expect(out.map((m) => m.content)).toEqual(['m1', 'm1.5', 'm2', 'x', 'm0']);
  });
});

describe('filling what an outage left out', () => {
  test('250 missed, 100 replayed: the rest comes from a few pages, each message once and in order', async () => {
    const f = fixture();
    showChannel(f, 'c1', held(range(1, 10)));
    serveHistory(f, range(1, 260));
    await reconnect(f, range(161, 260));
    expect(shown(f)).toEqual(range(1, 260));
    expect(f.store.missingGaps.value).toEqual([]);
    expect(historyRequests(f).length).toBeLessThanOrEqual(GAP_PAGES);
    expect(historyRequests(f)[0].line).toContain(`limit=${GAP_PAGE_LIMIT}`);
  });

  test.each([
    ['the replay reached back to the last record', range(11, 60)],
    ['nothing was missed', []],
  ])('no request when %s', async (_name, replay) => {
    const f = fixture();
    showChannel(f, 'c1', held(range(1, 10)));
    serveHistory(f, range(1, 60));
    await reconnect(f, replay);
    expect(shown(f)).toEqual(range(1, 10 + replay.length));
    expect(historyRequests(f)).toEqual([]);
  });

  test('a hole made only by deleted messages costs one page and adds nothing', async () => {
    const f = fixture();
    showChannel(f, 'c1', held(range(1, 10)));
    serveHistory(f, [...range(1, 10), 14, 15]);
    await reconnect(f, [14, 15]);
    expect(shown(f)).toEqual([...range(1, 10), 14, 15]);
    expect(historyRequests(f)).toHaveLength(1);
  });

  test('past the bound a row marks the hole, and each click loads the next pages until it closes', async () => {
    const f = fixture();
    showChannel(f, 'c1', held(range(1, 10)));
    const total = 10 + GAP_PAGES * GAP_PAGE_LIMIT * 2;
    serveHistory(f, range(1, total));
    await reconnect(f, range(total - 99, total));

    const lowest = total - GAP_PAGES * GAP_PAGE_LIMIT + 1;
    expect(shown(f)).toEqual([...range(1, 10), ...range(lowest, total)]);
    const [gap] = f.store.missingGaps.value;
    expect(gap.loading).toBe(false);
    // The row goes before the first message past the hole.
    expect([...gapRows(f.store.messages.value, f.store.missingGaps.value).keys()]).toEqual([10]);

    await loadMissingMessages(f.store, gap.id);
    expect(shown(f)).toEqual(range(1, total));
    expect(f.store.missingGaps.value).toEqual([]);
  });

  test('pending and unsent copies keep their state; an own record in the hole confirms its copy', async () => {
    const f = fixture();
    showChannel(f, 'c1', held(range(1, 10)));
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'never went out', null);
    f.page.sendOk = true;
    sendWithLocalCopy(f.store, 'stored, echo lost', null);
    sendWithLocalCopy(f.store, 'still waiting', null);
    // Stored as it was sent, so no earlier than its copy was made.
    const stored = { sender_id: 'u1', content: 'stored, echo lost', timestamp: Math.ceil(Date.now() / 1000) };
    serveHistory(f, range(1, 200), { 50: stored });
    await reconnect(f, range(101, 200));

    const copies = f.store.messages.value.filter((m) => m._optimistic);
    expect(copies.map((m) => [m.content, !!m._unsent])).toEqual([
      ['never went out', true],
      ['still waiting', false],
    ]);
    expect(f.store.messages.value.filter((m) => !m._optimistic).map(seqOf)).toEqual(range(1, 200));
    expect(f.store.messages.value.find((m) => seqOf(m) === 50)?.content).toBe('stored, echo lost');
  });

  test('live messages that come ahead of the replay end up in order', async () => {
    const f = fixture();
    showChannel(f, 'c1', held(range(1, 10)));
    serveHistory(f, range(1, 13));
    onConnected(f.store, {});
    for (const s of [13, 11, 12]) onMessage(f.store, wireMessage(s));
    for (let i = 0; i < 10; i++) await settle();
    expect(shown(f)).toEqual(range(1, 13));
  });

  test('a failed page leaves the row, and its click tries again', async () => {
    const f = fixture();
    showChannel(f, 'c1', held(range(1, 10)));
    f.routes.set('GET /api/v1/channels/c1/messages', { fail: true });
    await reconnect(f, range(151, 250));
    const [gap] = f.store.missingGaps.value;
    expect(gap.loading).toBe(false);

    serveHistory(f, range(1, 250));
    await loadMissingMessages(f.store, gap.id);
    expect(shown(f)).toEqual(range(1, 250));
  });

  test('an answer that comes after another channel was opened is dropped', async () => {
    const f = fixture();
    showChannel(f, 'c1', held(range(1, 10)));
    let release = () => {};
    serveHistory(f, range(1, 250));
    const route = f.routes.get('GET /api/v1/channels/c1/messages')!;
    route.gate = new Promise<void>((r) => (release = r));
    onConnected(f.store, {});
    for (const s of range(151, 250)) onMessage(f.store, wireMessage(s));
    // What selecting another channel does to the timeline.
    f.store.internal.selectionTurn += 1;
    showChannel(f, 'c2', []);
    f.store.missingGaps.value = [];
    release();
    for (let i = 0; i < 10; i++) await settle();
    expect(f.store.messages.value).toEqual([]);
    expect(f.store.missingGaps.value).toEqual([]);
    expect(f.store.currentChannel.value).toEqual(channel('c2'));
  });
});
