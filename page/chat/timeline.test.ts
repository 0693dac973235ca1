import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { onError } from './handlers';
import { contentOf, seqOf } from './message';
import { discardLocalCopy, markUnsent, retryLocalCopy, sendWithLocalCopy } from './sending';
import type { TimelineElement } from './store';
import { channel, fixture, historyRecord, settle, showChannel, type Fixture } from './test-env';
import { handleTimelineScroll, loadOlderMessages, scrollToMessage } from './timeline';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A timeline whose scroll height grows with its rows, 50 px each. */
function fakeTimeline(f: Fixture, scrollTop: number, clientHeight = 500): TimelineElement {
  const el = {
    scrollTop,
    clientHeight,
    get scrollHeight() {
      return f.store.messages.value.length * 50;
    },
    querySelector: () => null,
  };
  f.store.internal.timeline = el;
  return el;
}

const OLDER = 'GET /api/v1/channels/c1/messages';

describe('paging back', () => {
  test('an older page goes in front and moves the cursor', async () => {
    const f = fixture();
    showChannel(f, 'c1', [historyRecord(50), historyRecord(51)].map((r) => ({ Seq: r.seq as number })));
    f.store.hasMore.value = true;
    f.store.nextCursor.value = 'a b&c';
    f.routes.set(OLDER, { body: { messages: [historyRecord(49), historyRecord(48)], next_cursor: 'n2', has_more: true } });
    const el = fakeTimeline(f, 30);
    await loadOlderMessages(f.store);
    expect(f.requests[0].line).toBe('GET http://svc/api/v1/channels/c1/messages?limit=50&direction=older&cursor=a%20b%26c');
    expect(f.store.messages.value.map(seqOf)).toEqual([48, 49, 50, 51]);
    // Nothing else moves the view: the timeline keeps the reader's row where it was.
    expect([el.scrollTop, f.store.internal.pendingScroll]).toEqual([30, null]);
    expect([f.store.nextCursor.value, f.store.hasMore.value, f.store.loadingMore.value]).toEqual(['n2', true, false]);
  });

  test('only one older page at a time, and none without a channel or without more', async () => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 5 }]);
    f.store.hasMore.value = true;
    let release = () => {};
    f.routes.set(OLDER, { gate: new Promise<void>((r) => (release = r)), body: { messages: [] } });
    const first = loadOlderMessages(f.store);
    expect(f.store.loadingMore.value).toBe(true);
    await loadOlderMessages(f.store);
    release();
    await first;
    expect(f.requests).toHaveLength(1);
    f.store.hasMore.value = false;
    await loadOlderMessages(f.store);
    f.store.hasMore.value = true;
    f.store.currentChannel.value = null;
    await loadOlderMessages(f.store);
    expect(f.requests).toHaveLength(1);
  });

  test('an empty last page ends paging without moving the view; a refused page keeps it open', async () => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 5 }]);
    f.store.hasMore.value = true;
    f.store.nextCursor.value = 'c';
    f.routes.set(OLDER, { status: 503 });
    await loadOlderMessages(f.store);
    expect([f.store.hasMore.value, f.store.nextCursor.value]).toEqual([true, 'c']);
    f.routes.set(OLDER, { body: { messages: [], has_more: false } });
    const el = fakeTimeline(f, 0);
    await loadOlderMessages(f.store);
    expect([f.store.hasMore.value, f.store.nextCursor.value, el.scrollTop]).toEqual([false, '', 0]);
  });

  test.each([
    ['refused', { status: 503 }],
    ['failed', { fail: true }],
  ])('an older page %s says so, and the next try asks again', async (_n, route) => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 5 }]);
    f.store.hasMore.value = true;
    f.routes.set(OLDER, route);
    await loadOlderMessages(f.store);
    expect(f.store.actionNotice.value).toBe('Older messages could not be loaded');
    expect(f.store.hasMore.value).toBe(true);
  });

  test('an older page refused after another channel was chosen says nothing', async () => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 5, ChannelID: 'c1' }]);
    f.store.hasMore.value = true;
    let release = () => {};
    f.routes.set(OLDER, { gate: new Promise<void>((r) => (release = r)), status: 503 });
    f.routes.set('GET /api/v1/channels/c2/messages', { body: { messages: [] } });
    const older = loadOlderMessages(f.store);
    const { selectChannel } = await import('./channels');
    await selectChannel(f.store, channel('c2'));
    release();
    await older;
    expect(f.store.actionNotice.value).toBe('');
  });

  test('an older page that answers after another channel was chosen is dropped', async () => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 5, ChannelID: 'c1' }]);
    f.store.hasMore.value = true;
    let release = () => {};
    f.routes.set(OLDER, { gate: new Promise<void>((r) => (release = r)), body: { messages: [historyRecord(4)], has_more: true, next_cursor: 'z' } });
    f.routes.set('GET /api/v1/channels/c2/messages', { body: { messages: [historyRecord(90, { channel_id: 'c2' })] } });
    const older = loadOlderMessages(f.store);
    const { selectChannel } = await import('./channels');
    await selectChannel(f.store, channel('c2'));
    release();
    await older;
    expect(f.store.messages.value.map(seqOf)).toEqual([90]);
    expect(f.store.nextCursor.value).toBe('');
  });
});

describe('scroll position', () => {
  test.each`
    case                        | top    | bottom   | loads
    ${'at the bottom'}          | ${960} | ${true}  | ${false}
    ${'99 px from the bottom'}  | ${861} | ${true}  | ${false}
    ${'100 px from the bottom'} | ${860} | ${false} | ${false}
    ${'99 px from the top'}     | ${99}  | ${false} | ${true}
    ${'100 px from the top'}    | ${100} | ${false} | ${false}
  `('$case', async ({ top, bottom, loads }) => {
    const f = fixture();
    showChannel(f, 'c1', Array.from({ length: 30 }, (_, i) => ({ Seq: i + 1 })));
    f.store.hasMore.value = true;
    f.store.unseenCount.value = 3;
    f.routes.set(OLDER, { body: { messages: [] } });
    fakeTimeline(f, top, 540);
    handleTimelineScroll(f.store);
    await settle();
    expect(f.store.scrolledUp.value).toBe(!bottom);
    expect(f.store.unseenCount.value).toBe(bottom ? 0 : 3);
    expect(f.requests.length).toBe(loads ? 1 : 0);
  });

  test('near the top without more history nothing is asked', () => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 1 }]);
    fakeTimeline(f, 0);
    handleTimelineScroll(f.store);
    expect(f.requests).toHaveLength(0);
  });

  test('a jump closes search; an unloaded message does nothing else', () => {
    const f = fixture();
    f.store.searchOpen.value = true;
    fakeTimeline(f, 0);
    scrollToMessage(f.store, 123);
    expect(f.store.searchOpen.value).toBe(false);
  });
});

describe('local copies', () => {
  test('a copy carries the sent fields; reply reference only when replying', () => {
    const f = fixture({ userInfo: { id: 'u1' } });
    showChannel(f, 'c1');
    sendWithLocalCopy(f.store, 'hi', null);
    sendWithLocalCopy(f.store, 'yes', { Seq: 8 });
    expect(f.sent('sendMessage')).toEqual([
      ['c1', 'hi', 0],
      ['c1', 'yes', 8],
    ]);
    const [a, b] = f.store.messages.value;
    expect(a).toMatchObject({ channel_id: 'c1', sender_id: 'u1', sender_name: 'You', content: 'hi', _optimistic: true });
    expect(a).not.toHaveProperty('reply_to');
    expect(a).not.toHaveProperty('_unsent');
    expect(b.reply_to).toBe(8);
    expect(seqOf(b)).toBeGreaterThan(seqOf(a));
  });

  test('a frame that did not go out leaves the copy unsent; Retry sends the same text and reply once', () => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 1 }]);
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'later', { Seq: 1 });
    sendWithLocalCopy(f.store, 'other', null);
    const copy = f.store.messages.value[1];
    expect(copy._unsent).toBe(true);
    f.page.sendOk = true;
    retryLocalCopy(f.store, copy);
    expect(f.sent('sendMessage').at(-1)).toEqual(['c1', 'later', 1]);
    const list = f.store.messages.value;
    expect(list.map(contentOf)).toEqual(['', 'other', 'later']);
    expect(list[2]._unsent).toBeUndefined();
    expect(list[2]._optimistic).toBe(true);
  });

  test('a retry that fails again stays unsent; Discard removes only that copy', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'a', null);
    sendWithLocalCopy(f.store, 'b', null);
    retryLocalCopy(f.store, f.store.messages.value[0]);
    expect(f.store.messages.value.map((m) => [contentOf(m), m._unsent])).toEqual([
      ['b', true],
      ['a', true],
    ]);
    discardLocalCopy(f.store, f.store.messages.value[1]);
    discardLocalCopy(f.store, { seq: 1, content: 'not a copy' });
    expect(f.store.messages.value.map(contentOf)).toEqual(['b']);
  });

  test('a refusal or a drop that names no copy of the list leaves the list as it was', () => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 1 }]);
    sendWithLocalCopy(f.store, 'waiting', null);
    const list = f.store.messages.value;
    onError(f.store, { op: 0x10, message: 'refused', request_id: 'no such request' });
    markUnsent(f.store, new Set([{ seq: 2, _optimistic: true }]));
    expect(f.store.messages.value).toBe(list);
    markUnsent(f.store, new Set([list[1]]));
    expect(f.store.messages.value.map((m) => m._unsent)).toEqual([undefined, true]);
  });
});
