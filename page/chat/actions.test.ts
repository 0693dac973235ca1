import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { deleteForMe, requestMessageDelete, saveEdit, setEditContent, startEdit } from './actions';
import { onError, onMessage } from './handlers';
import { contentOf, seqOf, type ChatMessage } from './message';
import { groupReactions, toggleReaction, toggleReactionPicker } from './reactions';
import { REFUSAL_SETTLE_MS, sendWithLocalCopy } from './sending';
import { createChatStore, readBlocked } from './store';
import { closeThread, openThread, sendThreadReply } from './thread';
import { fetchHistory } from './timeline';
import { fixture, historyRecord, showChannel, wireMessage, type Fixture } from './test-env';
import { chooseGif } from '../tools/gifs/gifs';
import { forwardTo } from '../tools/forward/forward';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const own = (seq: number, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  seq,
  channel_id: 'c1',
  sender_id: 'u1',
  sender_name: 'Ann',
  content: `mine ${seq}`,
  ...extra,
});

describe('reactions', () => {
  test('pills group by emoji in order of first appearance, naming who reacted', () => {
    const pills = groupReactions(
      [
        { emoji: '👍', user_id: 'u2', user_name: 'Ann' },
        { emoji: '🎉', user_id: 'u3', user_name: 'Bo' },
        { emoji: '👍', user_id: 'u1', user_name: 'Cy' },
        { emoji: '🎉', user_id: 'u4' },
      ],
      'u1',
    );
    expect(pills).toEqual([
      { emoji: '👍', count: 2, users: ['Ann', 'Cy'], userReacted: true },
      { emoji: '🎉', count: 2, users: ['Bo', 'Unknown'], userReacted: false },
    ]);
  });

  test('clicking a reaction the user already gave asks to remove it and closes the quick row', () => {
    const f = fixture();
    showChannel(f, 'c1', [own(5)]);
    f.store.reactionsByMessage.value = { 'c1-5': [{ emoji: '👍', user_id: 'u1', user_name: 'Ann' }] };
    f.store.reactionPickerSeq.value = 5;
    toggleReaction(f.store, { Seq: 5 }, '👍');
    toggleReaction(f.store, { Seq: 5 }, '🔥');
    expect(f.sent('reactToMessage')).toEqual([
      ['c1', 5, '👍', true],
      ['c1', 5, '🔥', false],
    ]);
    expect(f.store.reactionPickerSeq.value).toBeNull();
    // The pill keeps its count until the service's event arrives.
    expect(f.store.reactionsByMessage.value['c1-5']).toHaveLength(1);
  });

  test('"React" twice on one message closes the row; on another it moves there', () => {
    const f = fixture();
    toggleReactionPicker(f.store, own(5));
    expect(f.store.reactionPickerSeq.value).toBe(5);
    toggleReactionPicker(f.store, own(6));
    expect(f.store.reactionPickerSeq.value).toBe(6);
    toggleReactionPicker(f.store, own(6));
    expect(f.store.reactionPickerSeq.value).toBeNull();
  });

  test('a reaction while disconnected says it was not sent', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.page.sendOk = false;
    f.store.connectionStatus.value = 'reconnecting';
    toggleReaction(f.store, own(5), '👍');
    expect(f.store.actionNotice.value).toBe('Not connected: the reaction 👍 was not sent');
  });
});

describe('editing', () => {
  test('a history record (only Seq) is edited by its number; an empty text keeps the box open', () => {
    const f = fixture();
    showChannel(f, 'c1');
    const fromHistory: ChatMessage = { Seq: 42, Content: 'old', sender_id: 'u1' };
    startEdit(f.store, fromHistory);
    expect(f.store.editingMessage.value?.editContent).toBe('old');
    setEditContent(f.store, '   ');
    saveEdit(f.store);
    expect(f.sent('editMessage')).toEqual([]);
    expect(f.store.editingMessage.value).not.toBeNull();
    setEditContent(f.store, '  new text ');
    saveEdit(f.store);
    expect(f.sent('editMessage')).toEqual([['c1', 42, 'new text']]);
    expect(f.store.editingMessage.value).toBeNull();
  });

  test('an edit kept across a change of channel is saved to its own channel', () => {
    const f = fixture();
    showChannel(f, 'c1', [own(3)]);
    startEdit(f.store, own(3));
    showChannel(f, 'c2', [own(3, { channel_id: 'c2' })]);
    setEditContent(f.store, 'changed');
    saveEdit(f.store);
    expect(f.sent('editMessage')).toEqual([['c1', 3, 'changed']]);
  });

  test('an edit the service would refuse for its size keeps the box and says why', () => {
    const f = fixture();
    showChannel(f, 'c1');
    startEdit(f.store, own(3));
    setEditContent(f.store, 'x'.repeat(16 * 1024 + 1));
    saveEdit(f.store);
    expect(f.sent('editMessage')).toEqual([]);
    expect(f.store.editingMessage.value?.editContent).toHaveLength(16 * 1024 + 1);
    expect(f.store.editError.value).toBe('Too long to save: 16385 of 16384 bytes. Shorten the text to save it.');
    setEditContent(f.store, 'x'.repeat(16 * 1024));
    saveEdit(f.store);
    expect(f.sent('editMessage')).toEqual([['c1', 3, 'x'.repeat(16 * 1024)]]);
  });

  test('an edit saved while disconnected keeps the box and says it was not saved', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.page.sendOk = false;
    startEdit(f.store, own(3));
    setEditContent(f.store, 'changed');
    saveEdit(f.store);
    expect(f.store.editingMessage.value?.editContent).toBe('changed');
    expect(f.store.editError.value).toMatch(/^Not connected: the edit could not be saved/);
    f.page.sendOk = true;
    saveEdit(f.store);
    expect([f.store.editingMessage.value, f.store.editError.value]).toEqual([null, '']);
  });
});

describe('deleting', () => {
  test.each([
    ['refused with a reason', { status: 403, body: { error: 'Only the author can delete a message' } }, 'Failed to delete message: Only the author can delete a message'],
    ['refused without a reason', { status: 500, body: {} }, 'Failed to delete message: '],
    ['no answer', { fail: true }, 'Failed to delete message'],
  ])('delete for everyone, %s', async (_name, route, alert) => {
    const f = fixture();
    showChannel(f, 'c1', [own(7)]);
    f.routes.set('DELETE /api/v1/channels/c1/messages/7', route);
    await requestMessageDelete(f.store, own(7));
    expect(f.confirms).toEqual(['Delete this message?']);
    expect(f.alerts).toEqual([alert]);
    expect(f.store.messages.value).toHaveLength(1);
  });

  test('delete for everyone declined sends nothing', async () => {
    const f = fixture();
    showChannel(f, 'c1', [own(7)]);
    f.page.confirm = false;
    await requestMessageDelete(f.store, own(7));
    expect(f.requests).toEqual([]);
  });

  test('delete for me hides the message for this account only, with no request, and across a restart', async () => {
    const f = fixture();
    showChannel(f, 'c1', [own(7), own(8)]);
    deleteForMe(f.store, f.store.messages.value[0]);
    expect(f.requests).toEqual([]);
    expect(f.calls.filter((c) => c.name !== 'sendTyping')).toEqual([]);
    expect(f.store.messages.value.map(seqOf)).toEqual([8]);
    expect(JSON.parse(f.stored.td_hidden ?? '')).toEqual({ u1: ['c1-7'] });

    // A new view of the same account reads the hidden set; the history and a replay skip it.
    const again = fixture({ stored: { td_hidden: f.stored.td_hidden ?? '' } });
    again.routes.set('GET /api/v1/channels/c1/messages', {
      body: { messages: [historyRecord(7), historyRecord(8)], has_more: false },
    });
    const page = await fetchHistory(again.store, 'c1', 30, '');
    expect(page?.messages.map(seqOf)).toEqual([8]);
    showChannel(again, 'c1', page?.messages);
    onMessage(again.store, wireMessage(7));
    expect(again.store.messages.value.map(seqOf)).toEqual([8]);

    // Another account on the same page still sees it.
    const other = fixture({ userInfo: { id: 'u2' }, stored: { td_hidden: f.stored.td_hidden ?? '' } });
    expect(other.store.hiddenMessages.value.size).toBe(0);
  });
});

describe('threads', () => {
  test('a refused thread request builds the thread from the loaded messages, and says so', async () => {
    const f = fixture();
    showChannel(f, 'c1', [own(2), { seq: 3, channel_id: 'c1', reply_to: 2, content: 'r' }, { seq: 4, channel_id: 'c1' }]);
    f.routes.set('GET /api/v1/threads/c1/2', { status: 500 });
    f.store.contextMenu.value = { x: 0, y: 0, msg: own(2) };
    await openThread(f.store, own(2, { timestamp: 100 }));
    expect(f.store.threadOpen.value).toBe(true);
    expect(f.store.threadLoading.value).toBe(false);
    expect(f.store.contextMenu.value).toBeNull();
    expect(f.store.threadParent.value).toEqual({
      seq: 2,
      channel_id: 'c1',
      sender_id: 'u1',
      sender_name: 'Ann',
      content: 'mine 2',
      timestamp: 100,
    });
    expect(f.store.threadReplies.value.map(seqOf)).toEqual([3]);
    // Replies that are not loaded are missing from it: the user is not left to take it as whole.
    expect(f.store.actionNotice.value).toBe('Thread not loaded: only the replies in the timeline are shown');
  });

  test('a thread reply goes out with the parent as its reference; offline it keeps the text', async () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.routes.set('GET /api/v1/threads/c1/2', { body: { parent: { seq: 2, content: 'p' }, replies: [] } });
    await openThread(f.store, own(2));
    // A reply the service would refuse for its size stays in the box, and says why.
    const long = 'é'.repeat(8193);
    f.store.threadInput.value = long;
    sendThreadReply(f.store);
    expect([f.sent('sendMessage'), f.store.threadInput.value]).toEqual([[], long]);
    expect(f.store.actionNotice.value).toBe('Too long to send: 16386 of 16384 bytes. Shorten the reply to send it.');
    f.store.threadInput.value = ' ok ';
    f.page.sendOk = false;
    sendThreadReply(f.store);
    expect(f.store.threadInput.value).toBe(' ok ');
    f.page.sendOk = true;
    sendThreadReply(f.store);
    expect(f.sent('sendMessage').at(-1)).toEqual(['c1', 'ok', 2]);
    expect(f.store.threadInput.value).toBe('');
    expect(f.store.messages.value).toEqual([]);
  });

  test('a thread answered after another was opened, or after the panel closed, is not shown', async () => {
    const f = fixture();
    showChannel(f, 'c1', [own(2), own(5)]);
    let release = () => {};
    const slow = { gate: new Promise<void>((r) => (release = r)), body: { parent: { seq: 2, content: 'two' }, replies: [] } };
    f.routes.set('GET /api/v1/threads/c1/2', slow);
    f.routes.set('GET /api/v1/threads/c1/5', { body: { parent: { seq: 5, content: 'five' }, replies: [] } });
    const first = openThread(f.store, own(2));
    await openThread(f.store, own(5));
    release();
    await first;
    expect([f.store.threadParent.value?.content, f.store.threadLoading.value]).toEqual(['five', false]);

    f.routes.set('GET /api/v1/threads/c1/2', { ...slow, gate: new Promise<void>((r) => (release = r)) });
    const late = openThread(f.store, own(2));
    closeThread(f.store);
    release();
    await late;
    expect([f.store.threadOpen.value, f.store.threadParent.value, f.store.threadLoading.value]).toEqual([false, null, false]);
  });

  test.each([
    ['from the service', { status: 200, body: { parent: { seq: 2, channel_id: 'c1', content: 'p' }, replies: [] } }],
    ['built locally', { status: 500 }],
  ])('a thread kept open in another channel (%s) is answered in its own channel', async (_name, route) => {
    const f = fixture();
    showChannel(f, 'c1', [own(2)]);
    f.routes.set('GET /api/v1/threads/c1/2', route);
    await openThread(f.store, own(2));
    showChannel(f, 'c2');
    f.store.threadInput.value = 'ok';
    sendThreadReply(f.store);
    expect(f.sent('sendMessage')).toEqual([['c1', 'ok', 2]]);
  });
});

describe('own echoes and refusals', () => {
  test('each send has its own request id, even within one millisecond', () => {
    const f = fixture();
    showChannel(f, 'c1');
    vi.spyOn(f.store.env, 'now').mockReturnValue(1_800_000_000_000);
    sendWithLocalCopy(f.store, 'a', null);
    sendWithLocalCopy(f.store, 'a', null);
    const [first, second] = f.requestIds;
    expect(first).toMatch(/^web_\d+$/);
    expect(second).not.toBe(first);
  });

  test('an echo replaces the copy named by its request id, not another channel\'s copy with the same text', () => {
    const f = fixture();
    showChannel(f, 'c1');
    sendWithLocalCopy(f.store, 'same', null);
    sendWithLocalCopy(f.store, 'same', null);
    const [, secondId] = f.requestIds;
    // A copy of another channel, kept while it waits (as after switching channels).
    f.store.messages.value = [{ ...f.store.messages.value[0], channel_id: 'c2', _requestId: 'web_other' }, f.store.messages.value[1]];
    onMessage(f.store, wireMessage(10, { sender_id: 'u1', content: 'same', request_id: secondId }));
    expect(f.store.messages.value.map((m) => [m.channel_id, seqOf(m), !!m._optimistic])).toEqual([
      ['c2', expect.any(Number), true],
      ['c1', 10, false],
    ]);
  });

  test('an echo without a request id falls back to the text, in its own channel only', () => {
    const f = fixture();
    showChannel(f, 'c1');
    sendWithLocalCopy(f.store, 'hi', null);
    f.store.messages.value = [{ ...f.store.messages.value[0], channel_id: 'c2' }];
    onMessage(f.store, wireMessage(10, { sender_id: 'u1', content: 'hi' }));
    expect(f.store.messages.value.map((m) => [m.channel_id, !!m._optimistic])).toEqual([
      ['c2', true],
      ['c1', false],
    ]);
  });

  test('an ERROR answering a send marks that copy not sent with the reason; other errors change nothing', () => {
    const f = fixture();
    showChannel(f, 'c1');
    sendWithLocalCopy(f.store, 'long', null);
    sendWithLocalCopy(f.store, 'short', null);
    const [longId] = f.requestIds;
    onError(f.store, { op: 0x13, message: 'emoji is invalid' });
    onError(f.store, { op: 0x10, message: 'content is too long', request_id: longId });
    expect(f.store.messages.value.map((m) => [contentOf(m), !!m._unsent, m._sendError])).toEqual([
      ['long', true, 'content is too long'],
      ['short', false, undefined],
    ]);
  });

  test.each([
    [
      'a thread reply',
      (f: Fixture) => {
        f.store.threadParent.value = { seq: 4, channel_id: 'c1', content: 'q' };
        f.store.threadInput.value = 'answer';
        sendThreadReply(f.store);
      },
      'The message answered does not exist: the reply was not sent',
    ],
    ['a GIF', (f: Fixture) => chooseGif(f.store, { url: 'http://svc/cat.gif' }), 'The message answered does not exist: the GIF was not sent'],
    [
      'a forward',
      (f: Fixture) => {
        f.store.forwardMessages.value = [own(3)];
        forwardTo(f.store, 'c2');
      },
      'The message answered does not exist: a forwarded message was not sent',
    ],
  ])('the refusal of %s, which has no local copy, is told to the user; its echo ends the wait', (_n, send, notice) => {
    const f = fixture();
    showChannel(f, 'c1');
    send(f);
    send(f);
    const [refused, taken] = f.requestIds;
    expect(refused).toBeTruthy();
    expect(f.store.actionNotice.value).toBe('');
    onMessage(f.store, wireMessage(10, { sender_id: 'u1', content: 'x', request_id: taken }));
    onError(f.store, { op: 0x10, message: 'The message answered does not exist', request_id: taken });
    expect(f.store.actionNotice.value).toBe('');
    onError(f.store, { op: 0x10, message: 'The message answered does not exist', request_id: refused });
    expect(f.store.actionNotice.value).toBe(notice);
  });

  test.each([
    [0x13, 'Message not found: the edit was not sent'],
    [0x15, 'Message not found: the reaction was not sent'],
    [0x21, ''],
  ])('an ERROR answering command %i says what was not done', (op, notice) => {
    const f = fixture();
    showChannel(f, 'c1');
    onError(f.store, { op, message: 'Message not found' });
    expect(f.store.actionNotice.value).toBe(notice);
  });

  test('an ERROR answering a send without a request id marks the copies still waiting a moment later', async () => {
    vi.useFakeTimers();
    const f = fixture();
    showChannel(f, 'c1');
    sendWithLocalCopy(f.store, 'a', null);
    sendWithLocalCopy(f.store, 'b', null);
    const [aId] = f.requestIds;
    onError(f.store, { op: 0x10, message: 'Too many requests; slow down' });
    // Which send it answers is not known yet: the echoes of those the service took are on the way.
    expect(f.store.messages.value.some((m) => m._unsent)).toBe(false);
    onMessage(f.store, wireMessage(10, { sender_id: 'u1', content: 'a', request_id: aId }));
    sendWithLocalCopy(f.store, 'sent after it', null);
    await vi.advanceTimersByTimeAsync(REFUSAL_SETTLE_MS);
    expect(f.store.messages.value.map((m) => [contentOf(m), !!m._optimistic, !!m._unsent, m._sendError])).toEqual([
      ['a', false, false, undefined],
      ['b', true, true, 'Too many requests; slow down'],
      ['sent after it', true, false, undefined],
    ]);
  });

});

describe('blocked users', () => {
  test.each([
    ['absent', null, []],
    ['a list of ids', '["u2", 7]', ['u2', '7']],
    ['not JSON', '{oops', []],
    ['an object', '{"u2": true}', []],
    ['a list with other things', '["u2", {"id": 1}]', []],
  ])('the stored set read from %s', (_name, raw, ids) => {
    expect([...readBlocked(raw)]).toEqual(ids);
    const f = fixture(raw === null ? {} : { stored: { td_blocked: raw } });
    expect([...f.store.blockedUsers.value]).toEqual(ids);
  });

  test('a blocked sender\'s message is kept as a placeholder and raises no alert of any kind', () => {
    const f = fixture({ stored: { td_blocked: '["u2"]' } });
    showChannel(f, 'c1');
    f.page.hidden = true;
    f.store.scrolledUp.value = true;
    onMessage(f.store, wireMessage(1));
    onMessage(f.store, wireMessage(2, { channel_id: 'c2', content: '@Ann secret' }));
    expect(f.store.messages.value.map(seqOf)).toEqual([1]);
    expect(f.store.unreadCounts.value).toEqual({});
    expect([f.sounds, f.notifications.length, f.store.unseenCount.value, f.store.hiddenArrivals.value]).toEqual([0, 0, 0, 0]);
  });

  test('createChatStore reads the hidden set of the signed-in account only', () => {
    const f = fixture();
    const store = createChatStore({ ...f.store.env, readStored: () => '{"u1": ["c1-3"], "u2": ["c1-4"]}' });
    expect([...store.hiddenMessages.value]).toEqual(['c1-3']);
  });
});
