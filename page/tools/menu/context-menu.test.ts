import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ChatMessage } from '../../chat/message';
import { forgetChannel, selectChannel } from '../../chat/channels';
import { fixture, showChannel, channel } from '../../chat/test-env';
import { loadBlockedUsers, toggleBlock } from '../block/blocking';
import { forwardTargets, forwardText, forwardTo } from '../forward/forward';
import {
  copyLines,
  copySelected,
  deleteSelected,
  forwardSelected,
  selectedMessages,
  startSelect,
  toggleSelected,
} from '../select/selection';
import { MAX_MESSAGE_BYTES } from '../composer/composer';
import { LONG_PRESS_MS, menuEntries, menuPosition, openContextMenu, SEPARATOR, startLongPress, cancelLongPress } from './context-menu';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const msg = (seq: number, sender: string, name: string, content: string): ChatMessage => ({
  seq,
  channel_id: 'c1',
  sender_id: sender,
  sender_name: name,
  content,
});
const mine = msg(3, 'u1', 'Ann', 'hi');
const bobs = msg(4, 'u2', 'Bob', 'yo');
const labels = (list: ReturnType<typeof menuEntries>) => list.map((e) => (e.label === SEPARATOR ? '—' : e.label));

describe('menu entries', () => {
  test.each([
    ['own message', mine, [], ['Reply', 'View Thread', 'React', 'Copy text', 'Forward', 'Pin', 'Edit', 'Save as', 'Delete for me', 'Delete for everyone', '—', 'Select']],
    ["another's message", bobs, [], ['Reply', 'View Thread', 'React', 'Block User', 'Copy text', 'Forward', 'Pin', 'Save as', '—', 'Select']],
    // The placeholder stands for a message the user chose not to see: nothing is done to it but undoing the block.
    ["a blocked sender's placeholder, pinned", bobs, ['u2'], ['Unblock User']],
  ])('%s', (_name, m, blocked, expected) => {
    const f = fixture();
    f.store.blockedUsers.value = new Set(blocked);
    if (blocked.length) f.store.pinnedSeqs.value = new Set([4]);
    expect(labels(menuEntries(f.store, m))).toEqual(expected);
  });

  test('"Delete for everyone" is the red entry, and entries do what they say', () => {
    const f = fixture();
    showChannel(f, 'c1', [mine, bobs]);
    const run = (m: ChatMessage, label: string) => {
      f.store.contextMenu.value = { x: 0, y: 0, msg: m };
      const entry = menuEntries(f.store, m).find((e) => e.label === label);
      entry?.run();
      return entry;
    };
    expect(run(mine, 'Delete for everyone')?.danger).toBe(true);
    run(bobs, 'Reply');
    expect(f.store.replyTo.value).toBe(bobs);
    expect(f.store.contextMenu.value).toBeNull();
    run(mine, 'Edit');
    expect(f.store.editingMessage.value?.editContent).toBe('hi');
    run(bobs, 'Copy text');
    run({ Seq: 42, Content: 'saved' }, 'Save as');
    expect(f.copied).toEqual(['yo']);
    expect(f.saved).toEqual([{ name: 'message-42.txt', text: 'saved' }]);
    run(bobs, 'Forward');
    expect(f.store.forwardMessages.value).toEqual([bobs]);
    run(bobs, 'Select');
    expect([f.store.selectMode.value, [...f.store.selectedSeqs.value]]).toEqual([true, [4]]);
  });
});

describe('where the menu opens', () => {
  const box = { left: 100, top: 50, width: 800, height: 600 };
  test.each([
    ['at the pointer', 300, 200, { x: 200, y: 150 }],
    ['near the bottom-right corner: 200 px from the right, 300 px from the bottom', 895, 640, { x: 600, y: 300 }],
    ['left of or above the box: never negative', 90, 10, { x: 0, y: 0 }],
  ])('%s', (_name, clientX, clientY, expected) => {
    expect(menuPosition({ clientX, clientY }, box)).toEqual(expected);
  });

  test('an open menu is replaced, measured against the timeline', () => {
    const f = fixture();
    f.store.internal.timeline = {
      scrollTop: 0,
      scrollHeight: 600,
      clientHeight: 600,
      clientWidth: 800,
      querySelector: () => null,
      getBoundingClientRect: () => ({ left: 100, top: 50 }),
    };
    openContextMenu(f.store, { clientX: 150, clientY: 60 }, mine);
    openContextMenu(f.store, { clientX: 160, clientY: 70 }, bobs);
    expect(f.store.contextMenu.value).toEqual({ x: 60, y: 20, msg: bobs });
  });

  test('a finger held 500 ms opens it after a vibration; lifting earlier opens nothing', () => {
    vi.useFakeTimers();
    const f = fixture();
    startLongPress(f.store, { clientX: 10, clientY: 10 }, mine);
    vi.advanceTimersByTime(LONG_PRESS_MS - 1);
    cancelLongPress(f.store);
    vi.advanceTimersByTime(LONG_PRESS_MS);
    expect(f.store.contextMenu.value).toBeNull();
    startLongPress(f.store, { clientX: 10, clientY: 10 }, bobs);
    vi.advanceTimersByTime(LONG_PRESS_MS);
    expect(f.vibrations).toEqual([50]);
    expect(f.store.contextMenu.value?.msg).toBe(bobs);
  });
});

describe('select mode', () => {
  test('Select shows one selected; clicking the row again leaves none', () => {
    const f = fixture();
    showChannel(f, 'c1', [mine, bobs]);
    startSelect(f.store, mine);
    expect(f.store.selectedSeqs.value.size).toBe(1);
    toggleSelected(f.store, bobs);
    expect(f.store.selectedSeqs.value.size).toBe(2);
    toggleSelected(f.store, mine);
    toggleSelected(f.store, bobs);
    expect(f.store.selectedSeqs.value.size).toBe(0);
    // A local copy has no number on the service yet and cannot be chosen.
    toggleSelected(f.store, { ...mine, seq: 1_800_000_000_000, _optimistic: true });
    expect(f.store.selectedSeqs.value.size).toBe(0);
  });

  test('a change of channel drops the chosen numbers, which would name other messages there', async () => {
    const f = fixture();
    showChannel(f, 'c1', [mine, bobs]);
    startSelect(f.store, mine);
    await selectChannel(f.store, channel('c1'));
    expect([...f.store.selectedSeqs.value]).toEqual([3]);
    await selectChannel(f.store, channel('c2'));
    expect([f.store.selectMode.value, f.store.selectedSeqs.value.size]).toEqual([true, 0]);
  });

  test("a change of channel closes the menu, whose entries would act on the number's message there", async () => {
    const f = fixture();
    showChannel(f, 'c1', [mine, bobs]);
    openContextMenu(f.store, { clientX: 5, clientY: 5 }, mine);
    await selectChannel(f.store, channel('c1'));
    expect(f.store.contextMenu.value?.msg).toBe(mine);
    await selectChannel(f.store, channel('c2'));
    expect(f.store.contextMenu.value).toBeNull();
    // Removed from the only channel left: no channel, no menu.
    f.store.channels.value = [channel('c2')];
    openContextMenu(f.store, { clientX: 5, clientY: 5 }, { ...mine, channel_id: 'c2' });
    forgetChannel(f.store, 'c2');
    expect([f.store.currentChannel.value, f.store.contextMenu.value]).toEqual([null, null]);
  });

  test('Copy puts one "name: text" line per message on the clipboard, in timeline order', async () => {
    expect(copyLines([msg(1, 'u3', 'Ann', 'hi'), bobs])).toBe('Ann: hi\nBob: yo');
    const f = fixture();
    showChannel(f, 'c1', [mine, bobs]);
    startSelect(f.store, bobs);
    toggleSelected(f.store, mine);
    await copySelected(f.store);
    expect(f.copied).toEqual(['Ann: hi\nBob: yo']);
    expect(f.store.selectMode.value).toBe(false);
  });

  test('Forward of two selected messages sends both to the chosen channel, in order, naming the authors', () => {
    const f = fixture();
    showChannel(f, 'c1', [mine, bobs]);
    f.store.channels.value = [channel('c1'), channel('c2'), channel('d1', { type: 'dm' })];
    expect(forwardTargets(f.store).map((c) => c.id)).toEqual(['c2', 'd1']);
    startSelect(f.store, bobs);
    toggleSelected(f.store, mine);
    forwardSelected(f.store);
    expect(f.store.selectMode.value).toBe(false);
    forwardTo(f.store, 'c2');
    expect(f.sent('sendMessage')).toEqual([
      ['c2', '**Forwarded from Ann:**\nhi', 0],
      ['c2', '**Forwarded from Bob:**\nyo', 0],
    ]);
    expect(f.store.forwardMessages.value).toBeNull();
    expect(f.store.messages.value).toEqual([mine, bobs]);
    expect(forwardText({ content: 'x' })).toBe('**Forwarded from Unknown:**\nx');
  });

  // The line naming the author adds to the text: a message near the service's limit goes over it.
  const near = msg(7, 'u2', 'Bob', 'x'.repeat(MAX_MESSAGE_BYTES - 10));
  test.each([
    ['one too long with its author line is not sent, the others are', [near, bobs], true, [bobs], 'Too long: 1 of 2 forwarded messages were not sent'],
    ['none goes out while the connection is down', [bobs, mine], false, [bobs, mine], 'Not connected: 2 of 2 forwarded messages were not sent'],
    ['a message that fits is sent without a word', [bobs], true, [bobs], ''],
  ])('forward: %s, and the user is told', (_n, list, connected, sent, notice) => {
    const f = fixture();
    showChannel(f, 'c1', list);
    f.page.sendOk = connected;
    f.store.forwardMessages.value = list;
    forwardTo(f.store, 'c2');
    expect(f.sent('sendMessage')).toEqual(sent.map((m) => ['c2', forwardText(m), 0]));
    expect(f.store.actionNotice.value).toBe(notice);
    expect(f.store.forwardMessages.value).toBeNull();
  });

  test('messages of a user blocked while they are selected leave the selection: nothing is done to a hidden message', async () => {
    const f = fixture();
    showChannel(f, 'c1', [mine, bobs]);
    startSelect(f.store, bobs);
    toggleSelected(f.store, mine);
    f.routes.set('POST /api/v1/block', {});
    await toggleBlock(f.store, 'u2');
    expect(selectedMessages(f.store)).toEqual([mine]);
    await copySelected(f.store);
    expect(f.copied).toEqual(['Ann: hi']);
  });

  test('bulk delete removes only own messages and reports the others and the refusals', async () => {
    const f = fixture();
    const more = msg(5, 'u1', 'Ann', 'again');
    showChannel(f, 'c1', [mine, bobs, more, msg(6, 'u3', 'Cy', 'x')]);
    f.routes.set('DELETE /api/v1/channels/c1/messages/3', { status: 200 });
    f.routes.set('DELETE /api/v1/channels/c1/messages/5', { status: 403, body: { error: 'no' } });
    startSelect(f.store, mine);
    for (const m of [bobs, more, f.store.messages.value[3]]) toggleSelected(f.store, m);
    await deleteSelected(f.store);
    expect(f.confirms).toEqual(['Delete 4 selected messages?']);
    expect(f.requests.map((r) => r.line)).toEqual([
      'DELETE http://svc/api/v1/channels/c1/messages/3',
      'DELETE http://svc/api/v1/channels/c1/messages/5',
    ]);
    expect(f.alerts).toEqual([
      '2 selected messages were not deleted: they were sent by others.\nFailed to delete 1 of your 2 selected messages.',
    ]);
    expect(f.store.selectMode.value).toBe(false);
  });

  test('a bulk delete still running when another channel is opened goes on deleting in its own channel', async () => {
    const f = fixture();
    const more = msg(5, 'u1', 'Ann', 'again');
    showChannel(f, 'c1', [mine, more]);
    let release!: () => void;
    f.routes.set('DELETE /api/v1/channels/c1/messages/3', { gate: new Promise<void>((r) => (release = r)) });
    f.routes.set('DELETE /api/v1/channels/c1/messages/5', {});
    startSelect(f.store, mine);
    toggleSelected(f.store, more);
    const deleting = deleteSelected(f.store);
    showChannel(f, 'c2', [msg(5, 'u1', 'Ann', 'unrelated')]);
    release();
    await deleting;
    expect(f.requests.map((r) => r.line)).toEqual([
      'DELETE http://svc/api/v1/channels/c1/messages/3',
      'DELETE http://svc/api/v1/channels/c1/messages/5',
    ]);
    expect(f.alerts).toEqual([]);
  });
});

describe('blocking', () => {
  test('block and unblock keep the set and the stored key; a refusal or failure keeps both', async () => {
    const f = fixture({ stored: { td_blocked: 'not json' } });
    f.store.contextMenu.value = { x: 0, y: 0, msg: bobs };
    f.routes.set('POST /api/v1/block', { status: 200 });
    await toggleBlock(f.store, 'u2');
    expect(f.stored.td_blocked).toBe('["u2"]');
    expect(JSON.parse(f.requests[0].body ?? '')).toEqual({ target_id: 'u2', action: 'block' });
    expect(f.store.contextMenu.value).toBeNull();
    f.routes.set('POST /api/v1/block', { status: 500 });
    await toggleBlock(f.store, 'u2');
    f.routes.set('POST /api/v1/block', { fail: true });
    await toggleBlock(f.store, 'u2');
    expect([...f.store.blockedUsers.value]).toEqual(['u2']);
    f.routes.set('POST /api/v1/block', { status: 200 });
    await toggleBlock(f.store, 'u2');
    expect(JSON.parse(f.requests.at(-1)?.body ?? '').action).toBe('unblock');
    expect(f.stored.td_blocked).toBe('[]');
  });

  test('a slow block answer closes its own menu, not one opened on another message meanwhile', async () => {
    const f = fixture();
    let release!: () => void;
    f.routes.set('POST /api/v1/block', { gate: new Promise<void>((r) => (release = r)) });
    f.store.contextMenu.value = { x: 0, y: 0, msg: bobs };
    const blocking = toggleBlock(f.store, 'u2');
    const next = { x: 5, y: 5, msg: mine };
    f.store.contextMenu.value = next;
    release();
    await blocking;
    expect(f.store.contextMenu.value).toBe(next);
  });

  test("the service's list replaces the stored one; without an answer the stored one stays", async () => {
    const f = fixture({ stored: { td_blocked: '["u9"]' } });
    f.routes.set('GET /api/v1/blocked', { fail: true });
    await loadBlockedUsers(f.store);
    expect([...f.store.blockedUsers.value]).toEqual(['u9']);
    f.routes.set('GET /api/v1/blocked', { body: { blocked: ['u2', 'u3'] } });
    await loadBlockedUsers(f.store);
    expect([...f.store.blockedUsers.value]).toEqual(['u2', 'u3']);
    expect(f.stored.td_blocked).toBe('["u2","u3"]');
  });
});
