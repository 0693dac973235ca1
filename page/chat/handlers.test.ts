import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  lastServiceSeq,
  onChannelInfo,
  onChannelList,
  onConnected,
  onDisconnected,
  onMessage,
  onMessageDelete,
  onMessageEdit,
  onMessageReaction,
  onPresence,
  onTyping,
  onWorkerMessage,
} from './handlers';
import { contentOf, messageFromEvent, messageFromHistory, seqOf, type ChatMessage } from './message';
import { groupMembers } from './online';
import { sendWithLocalCopy } from './sending';
import { REPLAY_GRACE_MS } from './store';
import { channel, fixture, historyRecord, settle, showChannel, wireMessage, type Fixture } from './test-env';
import { selectChannel } from './channels';

const contents = (f: Fixture) => f.store.messages.value.map(contentOf);

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('"message" handler, step by step', () => {
  test.each([
    ['same channel and seq is dropped', { seq: 5, channel_id: 'c1' }, 1],
    ['same seq in another channel is not a duplicate', { seq: 5, channel_id: 'c2' }, 1],
    ['capitalised Seq is read for the check', { Seq: 5, seq: 0, channel_id: 'c1' }, 1],
  ])('%s', (_name, extra, expectedInCurrent) => {
    const f = fixture();
    showChannel(f, 'c1', [{ seq: 5, channel_id: 'c1', content: 'x' }]);
    onMessage(f.store, wireMessage(5, extra));
    expect(f.store.messages.value).toHaveLength(expectedInCurrent);
  });

  test('the capitalised spelling wins for the five fields of an event', () => {
    const f = fixture();
    showChannel(f, 'c1');
    onMessage(f.store, { Seq: 7, seq: 9, channel_id: 'c1', Content: '', content: 'low', SenderName: 'Cap', sender_name: 'low' });
    const [m] = f.store.messages.value;
    expect([m.seq, m.content, m.sender_name]).toEqual([7, 'low', 'Cap']);
  });

  test('an own echo replaces the first local copy with the same text, in order', () => {
    const f = fixture();
    showChannel(f, 'c1');
    sendWithLocalCopy(f.store, 'same', null);
    sendWithLocalCopy(f.store, 'same', null);
    onMessage(f.store, wireMessage(10, { sender_id: 'u1', content: 'same' }));
    expect(f.store.messages.value.map((m) => [seqOf(m), !!m._optimistic])).toEqual([
      [10, false],
      [expect.any(Number), true],
    ]);
    onMessage(f.store, wireMessage(11, { sender_id: 'u1', content: 'same' }));
    expect(f.store.messages.value.map(seqOf)).toEqual([10, 11]);
    expect(f.sounds + f.notifications.length).toBe(0);
  });

  test('an own message without a local copy is shown in the open channel, without any alert', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.scrolledUp.value = true;
    f.page.hidden = true;
    onMessage(f.store, wireMessage(3, { sender_id: 'u1', content: 'from my phone' }));
    onMessage(f.store, wireMessage(4, { sender_id: 'u1', channel_id: 'c2' }));
    expect(contents(f)).toEqual(['from my phone']);
    expect(f.store.unreadCounts.value).toEqual({});
    expect([f.sounds, f.notifications.length, f.store.unseenCount.value, f.store.hiddenArrivals.value]).toEqual([0, 0, 0, 0]);
  });

  test('an own thread reply reaches the open thread it answers', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.threadOpen.value = true;
    f.store.threadParent.value = { seq: 2, channel_id: 'c1', content: 'parent' };
    onMessage(f.store, wireMessage(3, { sender_id: 'u1', reply_to: 2 }));
    onMessage(f.store, wireMessage(4, { reply_to: 2 }));
    onMessage(f.store, wireMessage(5, { ReplyTo: 9 }));
    // Another channel's reply to its own message number 2.
    onMessage(f.store, wireMessage(2, { channel_id: 'c2', reply_to: 2 }));
    expect(f.store.threadReplies.value.map(seqOf)).toEqual([3, 4]);
  });

  test("the user's own answers reach the open thread from the panel in another channel and from the message box", () => {
    const f = fixture();
    showChannel(f, 'c2');
    f.store.threadOpen.value = true;
    f.store.threadParent.value = { seq: 2, channel_id: 'c1', content: 'parent' };
    // Sent from the panel while c2 is open: nothing else on screen shows it.
    onMessage(f.store, wireMessage(3, { sender_id: 'u1', reply_to: 2 }));
    showChannel(f, 'c1');
    // A reply from the message box, whose local copy the echo confirms.
    sendWithLocalCopy(f.store, 'from the box', { ...wireMessage(2), content: 'parent' });
    onMessage(f.store, wireMessage(4, { sender_id: 'u1', content: 'from the box', reply_to: 2 }));
    expect(f.store.threadReplies.value.map(seqOf)).toEqual([3, 4]);
    expect(contents(f)).toEqual(['from the box']);
  });

  // Alert decisions: which message triggers what.
  test.each`
    case                                       | muted    | hidden   | inCurrent | mention  | unread | sound | notes | hidden_
    ${'muted, other channel'}                  | ${true}  | ${false} | ${false}  | ${false} | ${1}   | ${0}  | ${0}  | ${0}
    ${'muted, current channel'}                | ${true}  | ${true}  | ${true}   | ${false} | ${0}   | ${0}  | ${0}  | ${0}
    ${'hidden page, current channel'}          | ${false} | ${true}  | ${true}   | ${false} | ${0}   | ${1}  | ${1}  | ${1}
    ${'hidden page, other channel'}            | ${false} | ${true}  | ${false}  | ${false} | ${1}   | ${1}  | ${1}  | ${1}
    ${'visible, current, mentioned'}           | ${false} | ${false} | ${true}   | ${true}  | ${0}   | ${1}  | ${0}  | ${0}
    ${'visible, other channel, mentioned'}     | ${false} | ${false} | ${false}  | ${true}  | ${1}   | ${1}  | ${1}  | ${0}
    ${'visible, other channel, no mention'}    | ${false} | ${false} | ${false}  | ${false} | ${1}   | ${1}  | ${0}  | ${0}
  `('$case', ({ muted, hidden, inCurrent, mention, unread, sound, notes, hidden_ }) => {
    const f = fixture({ stored: { td_muted: JSON.stringify(muted ? { c2: true, c1: true } : { c9: true }) } });
    showChannel(f, inCurrent ? 'c2' : 'c1');
    f.page.hidden = hidden;
    onMessage(f.store, wireMessage(1, { channel_id: 'c2', content: mention ? 'hey @annabel' : 'hey' }));
    expect(f.store.unreadCounts.value.c2 ?? 0).toBe(unread);
    expect(f.sounds).toBe(sound);
    expect(f.notifications.length).toBe(notes);
    expect(f.store.hiddenArrivals.value).toBe(hidden_);
    expect(f.store.messages.value.length).toBe(inCurrent ? 1 : 0);
  });

  test('unread updates the title, and a notification click selects its channel', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.channels.value = [channel('c1'), channel('c2')];
    onMessage(f.store, wireMessage(1, { channel_id: 'c2', content: '@[Ann] look', sender_name: 'Bo' }));
    onMessage(f.store, wireMessage(2, { channel_id: 'c2' }));
    expect(f.titles.at(-1)).toBe('(2) tindrel');
    const [n] = f.notifications;
    expect([n.title, n.body, n.tag.startsWith('td-c2-')]).toEqual(['Bo', '@[Ann] look', true]);
    n.click();
    expect(f.store.currentChannel.value?.id).toBe('c2');
  });

  test('a message without a channel is neither counted nor appended, but still alerts a hidden page', () => {
    const f = fixture();
    showChannel(f, 'c1');
    onMessage(f.store, { seq: 1, sender_id: 'u2', content: 'stray' });
    expect([f.store.messages.value.length, Object.keys(f.store.unreadCounts.value).length]).toEqual([0, 0]);
    f.page.hidden = true;
    onMessage(f.store, { seq: 2, sender_id: 'u2', sender_name: 'Bo', content: 'stray' });
    expect(f.notifications.map((n) => [n.title, n.body, /^td--\d+$/.test(n.tag)])).toEqual([['Bo', 'stray', true]]);
    expect([f.sounds, f.store.hiddenArrivals.value, f.store.messages.value.length]).toEqual([2, 1, 0]);
  });

  test('while scrolled up the view stays and unseen arrivals are counted', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.scrolledUp.value = true;
    const el = { scrollTop: 40, scrollHeight: 2000, clientHeight: 500, querySelector: () => null };
    f.store.internal.timeline = el;
    for (const s of [1, 2, 3]) onMessage(f.store, wireMessage(s));
    expect(f.store.unseenCount.value).toBe(3);
    expect(f.store.internal.pendingScroll).toBeNull();
    f.store.scrolledUp.value = false;
    onMessage(f.store, wireMessage(4));
    expect(f.store.internal.pendingScroll).toEqual({ kind: 'bottom' });
  });

  test('an unseen arrival that is deleted no longer counts as new; seen and own messages never did', () => {
    const f = fixture();
    showChannel(f, 'c1', [historyRecord(1)]);
    f.store.scrolledUp.value = true;
    onMessage(f.store, wireMessage(2));
    onMessage(f.store, wireMessage(3, { sender_id: 'u1', content: 'from my other device' }));
    for (const s of [4, 5]) onMessage(f.store, wireMessage(s));
    expect(f.store.unseenCount.value).toBe(3);
    const counts = [2, 3, 1, 4, 5].map((seq) => {
      onMessageDelete(f.store, { channel_id: 'c1', seq });
      return f.store.unseenCount.value;
    });
    expect(counts).toEqual([2, 2, 2, 1, 0]);
  });

  test('arrivals grow the list the store made, never a page it was given; duplicates follow every change', () => {
    const f = fixture();
    const page: ChatMessage[] = [1, 2, 3].map((s) => ({ seq: s, channel_id: 'c1', content: `m${s}` }));
    showChannel(f, 'c1', page);
    const seqs = () => f.store.messages.value.map(seqOf);
    onMessage(f.store, wireMessage(5));
    onMessage(f.store, wireMessage(6));
    onMessage(f.store, wireMessage(6));
    expect([page.length, seqs()]).toEqual([3, [1, 2, 3, 5, 6]]);
    // A deletion sets a new list: the number it held may come back (a replay), in its place.
    onMessageDelete(f.store, { channel_id: 'c1', seq: 5 });
    onMessage(f.store, wireMessage(5));
    onMessage(f.store, wireMessage(4));
    onMessage(f.store, wireMessage(7));
    onMessage(f.store, wireMessage(4));
    expect(seqs()).toEqual([1, 2, 3, 4, 5, 6, 7]);
    // An edit in the middle is seen by the arrivals after it.
    onMessageEdit(f.store, { channel_id: 'c1', seq: 2, content: 'edited' });
    onMessage(f.store, wireMessage(8));
    onMessage(f.store, wireMessage(2));
    expect(contents(f)).toEqual(['m1', 'edited', 'm3', 'hello 4', 'hello 5', 'hello 6', 'hello 7', 'hello 8']);
  });

  test.each([null, 'text', 42, [1, 2]])('a payload of %j changes nothing', (payload) => {
    const f = fixture();
    showChannel(f, 'c1');
    onMessage(f.store, payload);
    if (!Array.isArray(payload)) onChannelList(f.store, payload);
    onChannelInfo(f.store, payload);
    onMessageEdit(f.store, payload);
    onTyping(f.store, payload);
    expect([f.store.messages.value.length, f.store.channels.value.length]).toEqual([0, 1]);
  });
});

describe('"channelList" and "channelInfo"', () => {
  test('a list replaces the channels and selects the first when none is current', async () => {
    const f = fixture();
    f.routes.set('GET /api/v1/channels/a/messages', { body: { messages: [] } });
    onChannelList(f.store, [channel('a'), { name: 'no id' }, channel('b')]);
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['a', 'b']);
    expect(f.store.currentChannel.value?.id).toBe('a');
  });

  test('the current channel is kept when a new list lacks it', () => {
    const f = fixture();
    showChannel(f, 'gone');
    onChannelList(f.store, [channel('a')]);
    expect(f.store.currentChannel.value?.id).toBe('gone');
  });

  test('channelInfo merges by id, adopts without loading, and refreshes members of the current channel', () => {
    const f = fixture();
    f.store.channels.value = [channel('a', { description: 'keep', member_count: 3 })];
    onChannelInfo(f.store, { id: 'a', name: 'renamed' });
    expect(f.store.channels.value[0]).toMatchObject({ name: 'renamed', description: 'keep', member_count: 3 });
    expect(f.store.currentChannel.value?.id).toBe('a');
    expect(f.requests).toHaveLength(0);
    expect(f.calls).toHaveLength(0);
    expect(f.store.channelMembers.value).toEqual([]);
    onChannelInfo(f.store, { id: 'a', name: 'again', members: [{ id: 'u9' }] });
    onChannelInfo(f.store, { id: 'b', members: [{ id: 'x' }] });
    expect(f.store.channelMembers.value).toEqual([{ id: 'u9' }]);
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['a', 'b']);
    // Another member's rename reaches the header too, not only the list.
    expect(f.store.currentChannel.value).toMatchObject({ id: 'a', name: 'again' });
    onChannelInfo(f.store, { id: 'b', name: 'elsewhere', description: 'no' });
    expect(f.store.currentChannel.value).toMatchObject({ id: 'a', name: 'again' });
    expect(f.store.currentChannel.value?.description).toBeUndefined();
  });
});

test.each([
  ['a listed channel is selected', { type: 'notification-click', channel_id: 'c2' }, 'c2'],
  ['an unknown channel is not', { type: 'notification-click', channel_id: 'zz' }, 'c1'],
  ['another kind of message is ignored', { type: 'other', channel_id: 'c2' }, 'c1'],
  ['a message without a channel is ignored', { type: 'notification-click' }, 'c1'],
])('service worker notification click: %s', (_n, data, current) => {
  const f = fixture();
  showChannel(f, 'c1');
  f.store.channels.value = [channel('c1'), channel('c2')];
  onWorkerMessage(f.store, data);
  expect(f.store.currentChannel.value?.id).toBe(current);
});

describe('"connected" after a drop', () => {
  test('keeps a listed current channel and re-joins after the last record that is not a local copy', () => {
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 41, ChannelID: 'c1' }, { seq: 42, channel_id: 'c1' }]);
    f.store.connectionStatus.value = 'reconnecting';
    sendWithLocalCopy(f.store, 'typed during the drop', null);
    onConnected(f.store, { channels: [channel('c0'), channel('c1')], last_channel: 'c0' });
    expect(f.store.connectionStatus.value).toBe('connected');
    expect(f.store.currentChannel.value?.id).toBe('c1');
    expect(f.sent('joinChannel')).toEqual([['c1', 42]]);
    expect(f.sent('listChannels')).toHaveLength(0);
  });

  test.each([
    ['last_channel listed', 'c2', 'c2'],
    ['last_channel unknown', 'zz', 'c0'],
  ])('picks a channel when the current one is gone (%s)', (_n, last, picked) => {
    const f = fixture();
    showChannel(f, 'old', [{ seq: 9, channel_id: 'old' }]);
    onConnected(f.store, { channels: [channel('c0'), channel('c2')], last_channel: last });
    expect(f.store.currentChannel.value?.id).toBe(picked);
    // The selection has just emptied the list, so the re-join asks from 0.
    expect(f.sent('joinChannel')[0]).toEqual([picked, 0]);
  });

  test('without channels it asks for the list and falls back to the JSON API after 2000 ms', async () => {
    vi.useFakeTimers();
    const f = fixture();
    f.routes.set('GET /api/v1/channels', { body: [channel('r1'), channel('r2')] });
    f.routes.set('GET /api/v1/channels/r1/messages', { body: { messages: [] } });
    onConnected(f.store, {});
    expect(f.sent('listChannels')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1999);
    expect(f.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(f.requests[0]).toMatchObject({
      line: 'GET http://svc/api/v1/channels',
      headers: { Authorization: 'Bearer k1' },
    });
    expect(f.requests[0].headers['X-API-Key']).toBeUndefined();
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['r1', 'r2']);
    expect(f.store.currentChannel.value?.id).toBe('r1');
  });

  test('no fallback when the list arrived in time; a failed fallback changes nothing', async () => {
    vi.useFakeTimers();
    const f = fixture();
    onConnected(f.store, { channels: [] });
    onChannelList(f.store, [channel('a')]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(f.requests.filter((r) => r.line === 'GET http://svc/api/v1/channels')).toHaveLength(0);

    const g = fixture();
    g.routes.set('GET /api/v1/channels', { fail: true });
    onConnected(g.store, {});
    await vi.advanceTimersByTimeAsync(2000);
    expect(g.requests).toHaveLength(1);
    expect(g.store.channels.value).toEqual([]);
  });

  test('a copy sent just before the drop is marked unsent when no echo comes back after the re-join', async () => {
    vi.useFakeTimers();
    const f = fixture();
    showChannel(f, 'c1', [{ seq: 1, channel_id: 'c1' }]);
    sendWithLocalCopy(f.store, 'lost', null);
    sendWithLocalCopy(f.store, 'replayed', null);
    onDisconnected(f.store);
    onConnected(f.store, { channels: [channel('c1')] });
    onMessage(f.store, wireMessage(2, { sender_id: 'u1', content: 'replayed' }));
    await vi.advanceTimersByTimeAsync(REPLAY_GRACE_MS);
    const byText = Object.fromEntries(f.store.messages.value.map((m) => [contentOf(m), m]));
    expect(byText.lost._unsent).toBe(true);
    expect(byText.replayed._optimistic).toBeUndefined();
    // A late echo still replaces the unsent copy, in its place.
    onMessage(f.store, wireMessage(3, { sender_id: 'u1', content: 'lost' }));
    expect(f.store.messages.value.map(seqOf)).toEqual([1, 3, 2]);
  });

  test('a drop during the grace period cancels the check', async () => {
    vi.useFakeTimers();
    const f = fixture();
    showChannel(f, 'c1');
    sendWithLocalCopy(f.store, 'pending', null);
    onConnected(f.store, { channels: [channel('c1')] });
    onDisconnected(f.store);
    await vi.advanceTimersByTimeAsync(REPLAY_GRACE_MS);
    expect(f.store.messages.value[0]._unsent).toBeUndefined();
    expect(f.store.connectionStatus.value).toBe('reconnecting');
  });

  test('a channel opened while the service was away loads its history once it is back, keeping unsent copies', async () => {
    const f = fixture();
    const route = 'GET /api/v1/channels/c1/messages';
    f.routes.set(route, { fail: true });
    onDisconnected(f.store);
    await selectChannel(f.store, channel('c1'));
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'written while away', null);
    f.page.sendOk = true;
    f.routes.set(route, { body: { messages: [historyRecord(8), historyRecord(7)], next_cursor: 'k', has_more: true } });
    onConnected(f.store, { channels: [channel('c1')] });
    await settle();
    expect(f.store.messages.value.map((m) => [contentOf(m), !!m._unsent])).toEqual([
      ['m7', false],
      ['m8', false],
      ['written while away', true],
    ]);
    // Paging back goes on from there.
    expect([f.store.hasMore.value, f.store.nextCursor.value]).toEqual([true, 'k']);
  });

  test('edits and deletions made during the drop reach the open channel, where the reader stays', async () => {
    const f = fixture();
    const history = [1, 2, 3, 4, 5, 6].map((s) => historyRecord(s));
    f.routes.set('GET /api/v1/channels/c1/messages', { body: { messages: history, has_more: true } });
    await selectChannel(f.store, channel('c1'));
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'written while away', null);
    f.store.scrolledUp.value = true;
    f.store.internal.pendingScroll = null;
    onDisconnected(f.store);
    // Meanwhile 3 was edited, 4 and 6 deleted; the newest page no longer reaches back to 1.
    f.routes.set('GET /api/v1/channels/c1/messages', {
      body: { messages: [historyRecord(2), historyRecord(3, { content: 'changed' }), historyRecord(5)], has_more: true },
    });
    onConnected(f.store, { channels: [channel('c1')] });
    await settle();
    expect(f.store.messages.value.map((m) => [contentOf(m), !!m.edited, !!m._unsent])).toEqual([
      ['m1', false, false],
      ['m2', false, false],
      ['changed', true, false],
      ['m5', false, false],
      ['written while away', false, true],
    ]);
    expect(f.sent('joinChannel').at(-1)).toEqual(['c1', 6]);
    expect([f.store.scrolledUp.value, f.store.internal.pendingScroll]).toEqual([true, null]);
  });

  test.each([
    ['a refused page changes nothing', { status: 500, body: { messages: [] } }, ['m1', 'm2']],
    ['no page changes nothing', { fail: true }, ['m1', 'm2']],
    ['a page of the whole channel covers its oldest', { body: { messages: [historyRecord(2)], has_more: false } }, ['m2']],
    ['a page with nothing to show covers nothing', { body: { messages: [], has_more: true } }, ['m1', 'm2']],
  ])('after the reconnect %s', async (_n, route, shown) => {
    const f = fixture();
    showChannel(f, 'c1', [1, 2].map((s) => messageFromHistory(historyRecord(s))));
    f.routes.set('GET /api/v1/channels/c1/messages', route);
    onConnected(f.store, { channels: [channel('c1')] });
    await settle();
    expect(f.store.messages.value.map(contentOf)).toEqual(shown);
  });

  test('an edit that comes live while that page is on its way is newer than the page', async () => {
    const f = fixture();
    showChannel(f, 'c1', [1, 2, 3].map((s) => messageFromEvent(wireMessage(s))));
    let release = () => {};
    const gate = new Promise<void>((r) => (release = r));
    // 2 was deleted during the drop; the page was read before 1 was edited and 4 posted.
    const page = [1, 3].map((s) => historyRecord(s, { content: `hello ${s}` }));
    f.routes.set('GET /api/v1/channels/c1/messages', { gate, body: { messages: page } });
    onConnected(f.store, { channels: [channel('c1')] });
    onMessageEdit(f.store, { channel_id: 'c1', seq: 1, content: 'live edit' });
    onMessage(f.store, wireMessage(4));
    release();
    await settle();
    expect(f.store.messages.value.map(contentOf)).toEqual(['live edit', 'hello 3', 'hello 4']);
  });

  test.each([
    ['the reconnect lists the channels', (f: Fixture) => onConnected(f.store, { channels: [channel('c1'), channel('c3')] })],
    ['the channel list answers', (f: Fixture) => onChannelList(f.store, [channel('c1'), channel('c3')])],
  ])('a channel the user was removed from leaves the title when %s', (_n, listed) => {
    const f = fixture();
    showChannel(f, 'c1', [{ seq: 1, channel_id: 'c1' }]);
    f.store.channels.value = ['c1', 'c2', 'c3'].map((id) => channel(id));
    f.store.unreadCounts.value = { c2: 3, c3: 2 };
    listed(f);
    expect([f.store.unreadCounts.value, f.titles.at(-1)]).toEqual([{ c3: 2 }, '(2) tindrel']);
  });

  test('the online panel shows who is online now, not who was before the drop', () => {
    const f = fixture();
    const member = (id: string, status: string) => ({ id, name: id, status });
    showChannel(f, 'c1');
    f.store.channelMembers.value = [member('u2', 'offline'), member('u3', 'offline')];
    // Before the drop u2 came online.
    onPresence(f.store, { user_id: 'u2', status: 'online', last_seen: 1 });
    onDisconnected(f.store);
    // Meanwhile u2 left and u3 came back; only the reconnect's member lists know it.
    onConnected(f.store, { channels: [channel('c1', { members: [member('u2', 'offline'), member('u3', 'online')] })] });
    const shown = groupMembers(f.store.channelMembers.value, f.store.presenceByUser.value);
    expect(shown.map((g) => [g.group, g.members.map((m) => m.key)])).toEqual([
      ['online', ['u3']],
      ['offline', ['u2']],
    ]);
  });

  test.each([
    ['empty', [], 0],
    ['only local copies', [{ seq: 1_700_000_000_000, _optimistic: true }], 0],
    ['the last, not the largest', [{ seq: 9 }, { Seq: 4 }, { seq: 1_700_000_000_000, _optimistic: true }], 4],
  ] as Array<[string, ChatMessage[], number]>)('resume point: %s', (_n, list, expected) => {
    expect(lastServiceSeq(list)).toBe(expected);
  });
});

describe('edits, deletions, reactions, typing and presence', () => {
  test.each([
    ['current channel, history record', 'c1', true],
    ['another channel', 'c2', false],
  ])('edit in %s', (_n, ch, applied) => {
    const f = fixture();
    showChannel(f, 'c1', [{ ...historyRecord(5), Seq: 5 }, { Seq: 6, Content: 'other' }]);
    onMessageEdit(f.store, { channel_id: ch, seq: 5, content: 'new', edited_at: 99 });
    const m = f.store.messages.value[0];
    expect(applied ? [m.content, m.Content, m.edited, m.edited_at] : [m.edited]).toEqual(
      applied ? ['new', 'new', true, 99] : [undefined],
    );
    expect(f.store.messages.value[1].edited).toBeUndefined();
  });

  test('the reply bar quotes the message as edited', () => {
    const f = fixture();
    showChannel(f, 'c1', [historyRecord(5), historyRecord(6)]);
    f.store.replyTo.value = f.store.messages.value[0];
    onMessageEdit(f.store, { channel_id: 'c1', seq: 6, content: 'not this one', edited_at: 9 });
    onMessageEdit(f.store, { channel_id: 'c1', seq: 5, content: 'fixed', edited_at: 9 });
    expect(contentOf(f.store.replyTo.value!)).toBe('fixed');
  });

  test('delete removes every record with that seq, only in the current channel', () => {
    const f = fixture();
    showChannel(f, 'c1', [{ seq: 5 }, { Seq: 5 }, { seq: 6 }]);
    onMessageDelete(f.store, { channel_id: 'c2', seq: 6 });
    onMessageDelete(f.store, { channel_id: 'c1', seq: 5 });
    expect(f.store.messages.value.map(seqOf)).toEqual([6]);
  });

  test.each([
    ['its message is deleted', 'c1', 5, false],
    ['another message is deleted', 'c1', 6, true],
    ['a message of the same number elsewhere is deleted', 'c2', 5, true],
  ])('when %s, a reply, an edit and a menu open on a message end only if it is theirs', (_n, ch, seq, kept) => {
    const f = fixture();
    showChannel(f, 'c1', [historyRecord(5), historyRecord(6)]);
    const target = f.store.messages.value[0];
    f.store.replyTo.value = target;
    f.store.editingMessage.value = { ...target, editContent: 'draft' };
    f.store.contextMenu.value = { x: 0, y: 0, msg: target };
    onMessageDelete(f.store, { channel_id: ch, seq });
    const { replyTo, editingMessage, contextMenu } = f.store;
    expect([replyTo, editingMessage, contextMenu].map((s) => s.value !== null)).toEqual([kept, kept, kept]);
  });

  test.each([
    ['the channel open', 'c1'],
    ['another channel than the one open', 'c2'],
  ])('the thread panel follows edits and deletions of its messages, in %s', (_n, open) => {
    const f = fixture();
    showChannel(f, open);
    f.store.threadOpen.value = true;
    f.store.threadParent.value = { seq: 2, channel_id: 'c1', content: 'parent' };
    f.store.threadReplies.value = [
      { seq: 3, channel_id: 'c1', content: 'first', reply_to: 2 },
      { seq: 4, channel_id: 'c1', content: 'second', reply_to: 2 },
    ];
    const shown = () => [f.store.threadParent.value?.content, ...f.store.threadReplies.value.map(contentOf)];
    onMessageEdit(f.store, { channel_id: 'c1', seq: 2, content: 'parent, fixed', edited_at: 9 });
    onMessageEdit(f.store, { channel_id: 'c1', seq: 4, content: 'second, fixed', edited_at: 9 });
    // The same numbers in another channel are other messages.
    onMessageEdit(f.store, { channel_id: 'c9', seq: 3, content: 'not this one', edited_at: 9 });
    onMessageDelete(f.store, { channel_id: 'c9', seq: 4 });
    expect(shown()).toEqual(['parent, fixed', 'first', 'second, fixed']);
    expect(f.store.threadParent.value?.edited).toBe(true);
    onMessageDelete(f.store, { channel_id: 'c1', seq: 3 });
    expect(shown()).toEqual(['parent, fixed', 'second, fixed']);
    // Without its message the thread has nothing left to answer: the panel closes rather than
    // take a reply the service would refuse.
    f.store.threadInput.value = 'too late';
    onMessageDelete(f.store, { channel_id: 'c1', seq: 2 });
    expect([f.store.threadOpen.value, f.store.threadParent.value, f.store.threadReplies.value]).toEqual([false, null, []]);
  });

  test('a reaction event replaces the whole list of its message', () => {
    const f = fixture();
    showChannel(f, 'c1');
    onMessageReaction(f.store, { channel_id: 'c1', seq: 5, reactions: [{ emoji: '👍', user_id: 'u2' }] });
    onMessageReaction(f.store, { channel_id: 'c1', seq: 5, reactions: [{ emoji: '🎉', user_id: 'u3' }] });
    onMessageReaction(f.store, { channel_id: 'c1', seq: 6 });
    onMessageReaction(f.store, { channel_id: 'c2', seq: 7, reactions: [{ emoji: 'x' }] });
    expect(f.store.reactionsByMessage.value).toEqual({ 'c1-5': [{ emoji: '🎉', user_id: 'u3' }], 'c1-6': [] });
  });

  test('typing: names from the channel record, own and other channels ignored, removed 5000 ms after the latest event', async () => {
    vi.useFakeTimers();
    const f = fixture();
    showChannel(f, 'c1');
    f.store.channels.value = [channel('c1', { members: [{ id: 'u2', name: 'Bo' }] })];
    onTyping(f.store, { channel_id: 'c1', user_id: 'u2' });
    onTyping(f.store, { channel_id: 'c1', user_id: 'u7' });
    onTyping(f.store, { channel_id: 'c1', user_id: 'u1' });
    onTyping(f.store, { channel_id: 'c2', user_id: 'u3' });
    expect([...f.store.typingUsers.value.values()]).toEqual(['Bo', 'u7']);
    await vi.advanceTimersByTimeAsync(3000);
    onTyping(f.store, { channel_id: 'c1', user_id: 'u2' });
    expect([...f.store.typingUsers.value.keys()]).toEqual(['u2', 'u7']);
    await vi.advanceTimersByTimeAsync(2000);
    // Bo's second signal postponed his removal; u7 sent only one.
    expect([...f.store.typingUsers.value.keys()]).toEqual(['u2']);
    await vi.advanceTimersByTimeAsync(3000);
    expect(f.store.typingUsers.value.size).toBe(0);
  });

  // Typing signals come only for the open channel: whoever has left, or typed in the channel the
  // user has just left, is not typing here.
  test.each<[string, (f: Fixture) => void, string[]]>([
    ['the typer goes offline', (f) => onPresence(f.store, { user_id: 'u2', status: 'offline', last_seen: 100 }), ['u7']],
    ['the typer goes idle', (f) => onPresence(f.store, { user_id: 'u2', status: 'away', last_seen: 100 }), ['u7']],
    ['the typer comes online elsewhere', (f) => onPresence(f.store, { user_id: 'u2', status: 'online' }), ['u2', 'u7']],
    ['the user opens another channel', (f) => void selectChannel(f.store, channel('c2')), []],
    ['the user opens the same channel again', (f) => void selectChannel(f.store, channel('c1')), ['u2', 'u7']],
  ])('the typing line when %s', (_n, change, left) => {
    const f = fixture();
    showChannel(f, 'c1');
    onTyping(f.store, { channel_id: 'c1', user_id: 'u2' });
    onTyping(f.store, { channel_id: 'c1', user_id: 'u7' });
    change(f);
    expect([...f.store.typingUsers.value.keys()]).toEqual(left);
  });

  test('presence records status and last-seen', () => {
    const f = fixture();
    onPresence(f.store, { user_id: 'u2', status: 'away', last_seen: 100 });
    onPresence(f.store, { status: 'online' });
    expect(f.store.presenceByUser.value).toEqual({ u2: { status: 'away', last_seen: 100 } });
  });
});
