import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  createChannelFromForm,
  chooseDmUser,
  createDirectMessage,
  dmDisplayName,
  groupChannels,
  selectChannel,
  suggestDmUsers,
  toggleCreateChannel,
} from './channels';
import { onChannelInfo, onChannelList, onConnected, onDisconnected, onError, onMessage } from './handlers';
import { contentOf, replyToOf, seqOf, type ChatMessage, type Fields } from './message';
import { REFUSAL_SETTLE_MS, sendWithLocalCopy } from './sending';
import { REPLAY_GRACE_MS } from './store';
import { channel, fixture, historyRecord, showChannel, wireMessage, type Fixture } from './test-env';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('channel list', () => {
  test('groups are public and private together, sorted by name; unknown types count as public', () => {
    const list = [
      channel('1', { name: 'beta' }),
      channel('2', { name: 'alpha', type: 'private' }),
      channel('3', { name: 'dm_u9', type: 'dm' }),
      channel('4', { name: 'gamma', type: 'odd' }),
    ];
    expect(groupChannels(list).map((c) => c.name)).toEqual(['alpha', 'beta', 'gamma']);
  });

  test.each([
    ['a known partner name', { 'd1': 'Mary' }, 'dm_u42', 'Mary'],
    ['the name without its prefix', {}, 'dm_u42', 'u42'],
    ['"DM" for a bare prefix', {}, 'dm_', 'DM'],
  ])('a DM is shown by %s', (_n, names, name, shown) => {
    const f = fixture();
    f.store.dmNames.value = names;
    expect(dmDisplayName(f.store, channel('d1', { name, type: 'dm' }))).toBe(shown);
  });
});

describe('selectChannel', () => {
  test('resets at once, then loads the newest page, scrolls, joins from the largest seq and runs the hooks', async () => {
    const f = fixture();
    f.page.width = 700;
    showChannel(f, 'old', [{ seq: 1, channel_id: 'old' }]);
    f.store.unreadCounts.value = { c1: 4, c2: 1 };
    f.store.hasMore.value = true;
    f.store.nextCursor.value = 'x';
    f.routes.set('GET /api/v1/channels/c1/messages', {
      body: { messages: [historyRecord(12), historyRecord(10), historyRecord(11, { reply_to: 10 })], next_cursor: 'cur', has_more: true },
    });
    const hooked: unknown[] = [];
    f.store.internal.afterSelect.push((c) => hooked.push(c.id));

    const done = selectChannel(f.store, channel('c1', { members: [{ id: 'u2' }] }));
    expect(f.store.currentChannel.value?.id).toBe('c1');
    expect(f.store.channelMembers.value).toEqual([{ id: 'u2' }]);
    expect(f.store.sidebarOpen.value).toBe(false);
    expect([f.store.messages.value, f.store.nextCursor.value, f.store.hasMore.value]).toEqual([[], '', false]);
    expect(f.store.unreadCounts.value).toEqual({ c1: 0, c2: 1 });
    expect(f.titles.at(-1)).toBe('(1) tindrel');
    expect(f.sent('joinChannel')).toEqual([]);
    await done;

    expect(f.requests.map((r) => r.line)).toEqual([
      'GET http://svc/api/v1/channels/c1/messages?limit=30&direction=older',
    ]);
    expect(f.requests[0].headers['X-API-Key']).toBe('k1');
    expect(f.store.messages.value.map(seqOf)).toEqual([10, 11, 12]);
    // A reply keeps what it answers.
    expect(f.store.messages.value.map(replyToOf)).toEqual([0, 10, 0]);
    expect(f.store.messages.value[0]).not.toHaveProperty('seq');
    expect([f.store.nextCursor.value, f.store.hasMore.value]).toEqual(['cur', true]);
    expect(f.store.internal.pendingScroll).toEqual({ kind: 'bottom' });
    expect(f.sent('joinChannel')).toEqual([['c1', 12]]);
    expect(hooked).toEqual(['c1']);
  });

  test.each([
    ['a refused answer', { status: 500 }],
    ['no answer', { fail: true }],
  ])('after %s the timeline stays empty and the join still goes out from 0', async (_n, route) => {
    const f = fixture();
    f.routes.set('GET /api/v1/channels/c1/messages', route);
    await selectChannel(f.store, channel('c1'));
    expect([f.store.messages.value.length, f.store.hasMore.value]).toEqual([0, false]);
    expect(f.sent('joinChannel')).toEqual([['c1', 0]]);
  });

  test('a first page that answers after another channel was chosen is dropped', async () => {
    const f = fixture();
    let release = () => {};
    const gate = new Promise<void>((r) => (release = r));
    f.routes.set('GET /api/v1/channels/slow/messages', { gate, body: { messages: [historyRecord(7, { channel_id: 'slow' })], has_more: true } });
    f.routes.set('GET /api/v1/channels/fast/messages', { body: { messages: [historyRecord(3, { channel_id: 'fast' })] } });
    const slow = selectChannel(f.store, channel('slow'));
    await selectChannel(f.store, channel('fast'));
    release();
    await slow;
    expect(f.store.currentChannel.value?.id).toBe('fast');
    expect(f.store.messages.value.map(seqOf)).toEqual([3]);
    expect(f.store.hasMore.value).toBe(false);
    // The left channel is still joined, from what its page said.
    expect(f.sent('joinChannel')).toEqual([['fast', 3], ['slow', 7]]);
  });

  test('messages that arrive while the page loads are replaced by it; local copies stay', async () => {
    const f = fixture();
    f.routes.set('GET /api/v1/channels/c1/messages', { body: { messages: [historyRecord(1), historyRecord(2)] } });
    const done = selectChannel(f.store, channel('c1'));
    onMessage(f.store, wireMessage(2));
    sendWithLocalCopy(f.store, 'typed fast', null);
    await done;
    expect(f.store.messages.value.map(contentOf)).toEqual(['m1', 'm2', 'typed fast']);
    expect(f.sent('joinChannel')).toEqual([['c1', 2]]);
  });

  test('messages newer than a slow page, and an own message confirmed meanwhile, stay after it', async () => {
    const f = fixture();
    let release = () => {};
    const gate = new Promise<void>((r) => (release = r));
    // The page was read before the messages below were posted, and only delivered after them.
    f.routes.set('GET /api/v1/channels/c1/messages', { gate, body: { messages: [historyRecord(1), historyRecord(2)] } });
    const done = selectChannel(f.store, channel('c1'));
    onMessage(f.store, wireMessage(3));
    sendWithLocalCopy(f.store, 'mine', null);
    onMessage(f.store, wireMessage(4, { sender_id: 'u1', content: 'mine' }));
    release();
    await done;
    expect(f.store.messages.value.map((m) => [seqOf(m), contentOf(m), m._optimistic ?? false])).toEqual([
      [1, 'm1', false],
      [2, 'm2', false],
      [3, 'hello 3', false],
      [4, 'mine', false],
    ]);
    expect(f.sent('joinChannel')).toEqual([['c1', 4]]);
  });

  test('one stored message stands for one copy; a copy that never went out is never taken as stored', async () => {
    const f = fixture();
    const history: Fields[] = [historyRecord(1)];
    f.routes.set('GET /api/v1/channels/c1/messages', { reply: () => ({ messages: history }) });
    f.routes.set('GET /api/v1/channels/c2/messages', { body: { messages: [] } });
    await selectChannel(f.store, channel('c1'));
    sendWithLocalCopy(f.store, 'twice', null);
    sendWithLocalCopy(f.store, 'twice', null);
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'offline', null);
    await selectChannel(f.store, channel('c2'));
    const now = Math.ceil(Date.now() / 1000);
    history.push(historyRecord(2, { sender_id: 'u1', content: 'twice', timestamp: now }));
    history.push(historyRecord(3, { sender_id: 'u1', content: 'offline', timestamp: now }));
    await selectChannel(f.store, channel('c1'));
    expect(f.store.messages.value.map((m) => [contentOf(m), m._optimistic ?? false])).toEqual([
      ['m1', false],
      ['twice', false],
      ['offline', false],
      ['twice', true],
      ['offline', true],
    ]);
  });

  test('an unsent copy survives a visit to another channel', async () => {
    const f = fixture();
    f.routes.set('GET /api/v1/channels/c1/messages', { body: { messages: [historyRecord(1)] } });
    f.routes.set('GET /api/v1/channels/c2/messages', { body: { messages: [] } });
    await selectChannel(f.store, channel('c1'));
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'keep me', null);
    await selectChannel(f.store, channel('c2'));
    expect(f.store.messages.value).toEqual([]);
    await selectChannel(f.store, channel('c1'));
    expect(f.store.messages.value.map((m) => [contentOf(m), m._unsent ?? false])).toEqual([
      ['m1', false],
      ['keep me', true],
    ]);
  });

  // A message still waiting for the service when the user looks at another channel: what happens
  // to it meanwhile decides how it shows on the way back.
  test.each([
    ['nothing yet: it is still waiting', async () => {}, [['m1', 'sent'], ['keep me', 'pending']]],
    [
      'its echo: it is shown once, as sent',
      async (f: Fixture, history: Fields[]) => {
        const mine = { sender_id: 'u1', content: 'keep me' };
        onMessage(f.store, wireMessage(2, { ...mine, request_id: f.requestIds[0] }));
        history.push(historyRecord(2, mine));
      },
      [['m1', 'sent'], ['keep me', 'sent']],
    ],
    [
      'a refusal naming it',
      async (f: Fixture) => onError(f.store, { op: 0x10, message: 'slow down', request_id: f.requestIds[0] }),
      [['m1', 'sent'], ['keep me', 'slow down']],
    ],
    [
      'a refusal naming no send (the rate limit), with only it waiting',
      async (f: Fixture) => {
        onError(f.store, { op: 0x10, message: 'too many' });
        await vi.advanceTimersByTimeAsync(REFUSAL_SETTLE_MS);
      },
      [['m1', 'sent'], ['keep me', 'too many']],
    ],
    [
      'a drop and a re-join that brings no echo',
      async (f: Fixture) => {
        onDisconnected(f.store);
        onConnected(f.store, { channels: [channel('c1'), channel('c2')] });
        await vi.advanceTimersByTimeAsync(REPLAY_GRACE_MS);
      },
      [['m1', 'sent'], ['keep me', 'unsent']],
    ],
    [
      'a drop that lost its echo, the message stored: it is shown once, as sent',
      async (f: Fixture, history: Fields[]) => {
        history.push(historyRecord(2, { sender_id: 'u1', content: 'keep me', timestamp: Math.ceil(Date.now() / 1000) }));
        onDisconnected(f.store);
        onConnected(f.store, { channels: [channel('c1'), channel('c2')] });
        await vi.advanceTimersByTimeAsync(REPLAY_GRACE_MS);
      },
      [['m1', 'sent'], ['keep me', 'sent']],
    ],
    [
      'a drop that lost it, with the same text stored before it was written: it stays not sent',
      async (f: Fixture, history: Fields[]) => {
        history.push(historyRecord(2, { sender_id: 'u1', content: 'keep me', timestamp: Math.floor(Date.now() / 1000) - 60 }));
        onDisconnected(f.store);
        onConnected(f.store, { channels: [channel('c1'), channel('c2')] });
        await vi.advanceTimersByTimeAsync(REPLAY_GRACE_MS);
      },
      [['m1', 'sent'], ['keep me', 'sent'], ['keep me', 'unsent']],
    ],
    [
      'a refusal naming it, and the same text sent from elsewhere: the refused copy stays',
      async (f: Fixture, history: Fields[]) => {
        onError(f.store, { op: 0x10, message: 'slow down', request_id: f.requestIds[0] });
        history.push(historyRecord(2, { sender_id: 'u1', content: 'keep me', timestamp: Math.ceil(Date.now() / 1000) }));
      },
      [['m1', 'sent'], ['keep me', 'sent'], ['keep me', 'slow down']],
    ],
  ] as Array<[string, (f: Fixture, history: Fields[]) => Promise<void>, string[][]]>)(
    'a copy waiting for its echo while another channel is shown comes back after %s',
    async (_n, meanwhile, shown) => {
      vi.useFakeTimers();
      const f = fixture();
      const history = [historyRecord(1)];
      f.routes.set('GET /api/v1/channels/c1/messages', { reply: () => ({ messages: history }) });
      f.routes.set('GET /api/v1/channels/c2/messages', { body: { messages: [] } });
      await selectChannel(f.store, channel('c1'));
      sendWithLocalCopy(f.store, 'keep me', null);
      await selectChannel(f.store, channel('c2'));
      await meanwhile(f, history);
      await selectChannel(f.store, channel('c1'));
      const state = (m: ChatMessage) => (!m._optimistic ? 'sent' : (m._sendError ?? (m._unsent ? 'unsent' : 'pending')));
      expect(f.store.messages.value.map((m) => [contentOf(m), state(m)])).toEqual(shown);
    },
  );
});

describe('create channel', () => {
  function open(f: ReturnType<typeof fixture>, name: string, description = '', type: 'public' | 'private' = 'public') {
    f.store.createChannelOpen.value = true;
    f.store.newChannelName.value = name;
    f.store.newChannelDescription.value = description;
    f.store.newChannelType.value = type;
  }

  test('sends the trimmed fields, adds and selects the channel, and resets the form', async () => {
    const f = fixture();
    f.routes.set('POST /api/v1/channels', { body: { channel: { id: 'n1', name: 'design', type: 'private' } } });
    f.routes.set('GET /api/v1/channels/n1/messages', { body: { messages: [] } });
    open(f, '  design ', '  ', 'private');
    await createChannelFromForm(f.store);
    expect(f.requests[0].body).toBe('{"name":"design","type":"private"}');
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['n1']);
    expect(f.store.currentChannel.value?.id).toBe('n1');
    expect([f.store.createChannelOpen.value, f.store.newChannelName.value, f.store.newChannelType.value]).toEqual([false, '', 'public']);
    expect(f.store.creatingChannel.value).toBe(false);
  });

  test('an answer without an id closes the dialog but selects nothing', async () => {
    const f = fixture();
    f.routes.set('POST /api/v1/channels', { body: { ok: true } });
    open(f, 'x', 'about');
    await createChannelFromForm(f.store);
    expect(f.requests[0].body).toBe('{"name":"x","type":"public","description":"about"}');
    expect([f.store.createChannelOpen.value, f.store.currentChannel.value]).toEqual([false, null]);
  });

  test.each([
    ['a refusal with a reason', { status: 409, body: { error: 'exists' } }, 'Failed to create channel: exists'],
    ['a refusal without one', { status: 400, body: {} }, 'Failed to create channel: Unknown error'],
    ['no answer', { fail: true }, 'Failed to create channel'],
  ])('%s keeps the dialog and its input', async (_n, route, alert) => {
    const f = fixture();
    f.routes.set('POST /api/v1/channels', route);
    open(f, 'x');
    await createChannelFromForm(f.store);
    expect(f.alerts).toEqual([alert]);
    expect([f.store.createChannelOpen.value, f.store.newChannelName.value, f.store.creatingChannel.value]).toEqual([true, 'x', false]);
  });

  test('a blank name or a creation in flight sends nothing; the toggle keeps typed text', async () => {
    const f = fixture();
    open(f, '   ');
    await createChannelFromForm(f.store);
    open(f, 'x', 'd', 'private');
    f.store.creatingChannel.value = true;
    await createChannelFromForm(f.store);
    expect(f.requests).toHaveLength(0);
    toggleCreateChannel(f.store);
    expect([f.store.createChannelOpen.value, f.store.newChannelName.value, f.store.newChannelType.value]).toEqual([false, 'x', 'public']);
  });
});

describe('new direct message', () => {
  test('learns the partner name, asks for the list and selects the DM 500 ms later when the list holds it', async () => {
    vi.useFakeTimers();
    const f = fixture();
    f.store.dmDialogOpen.value = true;
    f.store.dmUserId.value = ' u42 ';
    f.store.dmSuggestions.value = [{ id: 'u42', name: 'Mary' }];
    f.routes.set('POST /api/v1/dm', { body: { id: 'd9', other_user: 'Mary' } });
    f.routes.set('GET /api/v1/channels/d9/messages', { body: { messages: [] } });
    showChannel(f, 'c1');
    await createDirectMessage(f.store);
    expect(f.requests[0].body).toBe('{"user_id":"u42"}');
    expect(f.store.dmNames.value).toEqual({ d9: 'Mary' });
    expect(f.sent('listChannels')).toHaveLength(1);
    expect([f.store.dmDialogOpen.value, f.store.dmUserId.value, f.store.dmSuggestions.value]).toEqual([false, '', []]);

    // The list arriving does not select by itself: the look-up happens once, at 500 ms.
    onChannelList(f.store, [channel('c1'), channel('d9', { type: 'dm', name: 'dm_u42' })]);
    await vi.advanceTimersByTimeAsync(499);
    expect(f.store.currentChannel.value?.id).toBe('c1');
    await vi.advanceTimersByTimeAsync(1);
    expect(f.store.currentChannel.value?.id).toBe('d9');
  });

  test('a DM whose channel is not listed within 500 ms is not selected, only listed when the list comes', async () => {
    vi.useFakeTimers();
    const f = fixture();
    f.store.dmUserId.value = 'u42';
    f.routes.set('POST /api/v1/dm', { body: { id: 'd9', other_user: 'Mary' } });
    showChannel(f, 'c1');
    await createDirectMessage(f.store);
    await vi.advanceTimersByTimeAsync(500);
    onChannelList(f.store, [channel('c1'), channel('d9', { type: 'dm' })]);
    onChannelInfo(f.store, channel('d9', { type: 'dm' }));
    await vi.advanceTimersByTimeAsync(5000);
    expect(f.store.currentChannel.value?.id).toBe('c1');
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c1', 'd9']);
  });

  test('people are offered by name as the field changes; choosing one fills the id', async () => {
    const f = fixture({ userInfo: { id: 'u1', user_id: 'u1' } });
    f.routes.set('GET /api/v1/users', {
      body: { users: [{ id: 'u1', name: 'Carla (me)' }, { id: 'user_carol', name: 'Carol' }] },
    });
    await suggestDmUsers(f.store, 'Car');
    expect(f.requests.map((r) => r.line)).toEqual(['GET http://svc/api/v1/users?q=Car']);
    expect(f.store.dmUserId.value).toBe('Car');
    expect(f.store.dmSuggestions.value).toEqual([{ id: 'user_carol', name: 'Carol' }]);
    chooseDmUser(f.store, f.store.dmSuggestions.value[0]);
    expect([f.store.dmUserId.value, f.store.dmSuggestions.value]).toEqual(['user_carol', []]);

    await suggestDmUsers(f.store, '  ');
    expect(f.requests).toHaveLength(1);
  });

  test('a slower answer for older text does not replace the suggestions', async () => {
    const f = fixture();
    let release!: () => void;
    f.routes.set('GET /api/v1/users', { body: { users: [{ id: 'old' }] }, gate: new Promise((r) => (release = r)) });
    const slow = suggestDmUsers(f.store, 'c');
    f.routes.set('GET /api/v1/users', { body: { users: [{ id: 'new' }] } });
    await suggestDmUsers(f.store, 'ca');
    release();
    await slow;
    expect(f.store.dmSuggestions.value).toEqual([{ id: 'new' }]);
  });

  test.each([
    ['a refusal with a reason', { status: 404, body: { error: { message: 'no such user' } } }, 'no such user'],
    ['a refusal without one', { status: 400, body: {} }, 'Failed to create DM'],
    ['no answer', { fail: true }, 'network down'],
  ])('%s shows its error in the open dialog', async (_n, route, error) => {
    const f = fixture();
    f.store.dmDialogOpen.value = true;
    f.store.dmUserId.value = 'u42';
    f.routes.set('POST /api/v1/dm', route);
    await createDirectMessage(f.store);
    expect([f.store.dmError.value, f.store.dmDialogOpen.value, f.store.dmCreating.value]).toEqual([error, true, false]);
  });
});

describe('removal from a private channel', () => {
  const info = (members: unknown[], type = 'private') => ({ id: 'p1', name: 'secret', type, members });

  test('an info whose members leave the user out drops the channel and opens the first other', () => {
    const f = fixture({ userInfo: { id: 'x', user_id: 'me' } });
    f.routes.set('GET /api/v1/channels/c0/messages', { body: { messages: [] } });
    f.store.channels.value = [channel('c0'), channel('p1', { type: 'private' })];
    f.store.currentChannel.value = channel('p1', { type: 'private' });
    f.store.settingsOpen.value = true;
    onChannelInfo(f.store, info([{ id: 'me' }]));
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c0', 'p1']);
    onChannelInfo(f.store, info([{ id: 'u2' }]));
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c0']);
    expect(f.store.currentChannel.value?.id).toBe('c0');
    expect(f.store.settingsOpen.value).toBe(false);
  });

  test.each([
    ['an empty composer', '', 'c0'],
    ['a composer of white space only', ' \n ', 'c0'],
    // Opening another channel for the user would have their next Enter post the text there.
    ['text typed for the channel, which waits for the user to choose a channel', 'for the group only', undefined],
  ])('removed from the open channel with %s', async (_n, typed, opened) => {
    const f = fixture({ userInfo: { id: 'me' } });
    f.routes.set('GET /api/v1/channels/c0/messages', { body: { messages: [] } });
    f.store.channels.value = [channel('c0'), channel('p1', { type: 'private' })];
    f.store.currentChannel.value = channel('p1', { type: 'private' });
    f.store.composerText.value = typed;
    onChannelInfo(f.store, info([{ id: 'u2' }]));
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c0']);
    expect(f.store.currentChannel.value?.id).toBe(opened);
    expect(f.store.composerText.value).toBe(typed);
    // Nor does news of another channel (someone joined it) open it for them.
    onChannelInfo(f.store, { id: 'c0', name: 'c0', type: 'public', members: [{ id: 'me' }, { id: 'u3' }] });
    expect(f.store.currentChannel.value?.id).toBe(opened);
    // The channel the user then chooses gets the text, as on any change of channel they make.
    await selectChannel(f.store, channel('c0'));
    expect(f.store.composerText.value).toBe(typed);
  });

  test.each<[string, (f: Fixture) => void]>([
    ['a reconnect', (f) => onConnected(f.store, { channels: [channel('c0')], last_channel: 'c0' })],
    ['a channel list', (f) => onChannelList(f.store, [channel('c0')])],
  ])('with text waiting for a channel of the user\'s choice, %s opens none', (_n, event) => {
    const f = fixture({ userInfo: { id: 'me' } });
    f.store.channels.value = [channel('c0')];
    f.store.composerText.value = 'for the group only';
    event(f);
    expect([f.store.currentChannel.value, f.store.composerText.value]).toEqual([null, 'for the group only']);
  });

  test.each([
    ['with text typed for it, the text waits and no channel opens', 'for the group only', undefined],
    ['with an empty composer, the channel of the reply opens', '', 'c0'],
  ])('removed while away: %s', (_n, typed, opened) => {
    const f = fixture({ userInfo: { id: 'me' } });
    f.routes.set('GET /api/v1/channels/c0/messages', { body: { messages: [] } });
    showChannel(f, 'p1', [historyRecord(3, { channel_id: 'p1' })]);
    f.store.composerText.value = typed;
    onConnected(f.store, { channels: [channel('c0')], last_channel: 'c0' });
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c0']);
    expect(f.store.currentChannel.value?.id).toBe(opened);
    expect(f.store.composerText.value).toBe(typed);
    // Nothing is asked of the channel left.
    expect(f.sent('joinChannel').filter(([id]) => id === 'p1')).toEqual([]);
  });

  test.each([
    ['a thread of that channel closes, as its replies could no longer be sent', 'p1', false],
    ["another channel's thread stays open", 'c0', true],
  ])('%s', (_n, threadChannel, open) => {
    const f = fixture({ userInfo: { id: 'me' } });
    showChannel(f, 'c0');
    f.store.channels.value = [channel('c0'), channel('p1', { type: 'private' })];
    f.store.threadOpen.value = true;
    f.store.threadParent.value = { seq: 4, channel_id: threadChannel, content: 'parent' };
    f.store.threadInput.value = 'an answer';
    onChannelInfo(f.store, info([{ id: 'u2' }]));
    expect([f.store.threadOpen.value, f.store.threadParent.value !== null]).toEqual([open, open]);
  });

  test('public channels stay listed for people who are not members', () => {
    const f = fixture();
    f.store.channels.value = [channel('p1')];
    onChannelInfo(f.store, info([{ id: 'u2' }], 'public'));
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['p1']);
  });
});
