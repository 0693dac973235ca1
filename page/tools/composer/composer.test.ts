import { afterEach, describe, expect, test, vi } from 'vitest';
import { fixture, historyRecord, showChannel, type Fixture } from '../../chat/test-env';
import { onMessageEdit } from '../../chat/handlers';
import type { ChatMessage } from '../../chat/message';
import type { MemberRecord } from '../../chat/store';
import {
  composerKey,
  composerPlaceholder,
  detectMention,
  insertEmoji,
  insertMention,
  mentionCandidates,
  replyBarParts,
  requestTyping,
  sendComposer,
} from './composer';

afterEach(() => {
  vi.useRealTimers();
});

function ready(opts: Parameters<typeof fixture>[0] = {}): Fixture {
  const f = fixture(opts);
  showChannel(f, 'c1');
  return f;
}

const key = (k: string, shiftKey = false) => ({ key: k, shiftKey });
const members = (...names: string[]): MemberRecord[] => names.map((name, i) => ({ id: `m${i}`, name }));

describe('sending', () => {
  test.each([
    ['surrounding space is trimmed', '  hi  ', 'hi'],
    ['inner newlines are kept', ' one\ntwo\n', 'one\ntwo'],
  ])('%s', (_name, typed, sent) => {
    const f = ready();
    f.store.composerText.value = typed;
    expect(sendComposer(f.store)).toBe(true);
    expect(f.sent('sendMessage')).toEqual([['c1', sent, 0]]);
    const copy = f.store.messages.value.at(-1)!;
    expect(copy).toMatchObject({ content: sent, channel_id: 'c1', sender_id: 'u1', _optimistic: true });
    expect(f.store.composerText.value).toBe('');
  });

  test.each([
    ['only white space', ' \n\t '],
    ['empty', ''],
  ])('%s sends nothing', (_name, typed) => {
    const f = ready();
    f.store.composerText.value = typed;
    expect(sendComposer(f.store)).toBe(false);
    expect(f.sent('sendMessage')).toEqual([]);
    expect(f.store.messages.value).toEqual([]);
  });

  test('nothing is sent without a current channel', () => {
    const f = fixture();
    f.store.composerText.value = 'hi';
    expect(sendComposer(f.store)).toBe(false);
    expect(f.sent('sendMessage')).toEqual([]);
    expect(f.store.composerText.value).toBe('hi');
  });

  test('without a reply the reference is 0 and the copy has none', () => {
    const f = ready();
    f.store.composerText.value = 'hi';
    sendComposer(f.store);
    expect(f.sent('sendMessage')[0][2]).toBe(0);
    expect(f.store.messages.value[0]).not.toHaveProperty('reply_to');
  });

  test.each([
    ['lower-case seq', { seq: 42, content: 'q' }],
    ['history spelling', { Seq: 42, Content: 'q' }],
  ])('a reply carries the number of its target (%s) and ends the reply', (_name, target) => {
    const f = ready();
    f.store.replyTo.value = target as ChatMessage;
    f.store.composerText.value = 'answer';
    sendComposer(f.store);
    expect(f.sent('sendMessage')).toEqual([['c1', 'answer', 42]]);
    expect(f.store.messages.value[0].reply_to).toBe(42);
    expect(f.store.replyTo.value).toBeNull();
  });

  test('a reply kept across a change of channel is neither shown nor sent elsewhere, and is back on return', () => {
    const f = ready();
    f.store.currentChannel.value = { id: 'c1', name: 'general' };
    const target = { seq: 7, channel_id: 'c1', SenderName: 'Bo', content: 'q' };
    f.store.replyTo.value = target;
    f.store.currentChannel.value = { id: 'c2', name: 'random' };
    expect(replyBarParts(f.store)).toBeNull();
    expect(composerPlaceholder(f.store)).toBe('Message #random...');
    f.store.composerText.value = 'elsewhere';
    sendComposer(f.store);
    f.store.currentChannel.value = { id: 'c1', name: 'general' };
    expect(composerPlaceholder(f.store)).toBe('Reply...');
    f.store.composerText.value = 'answer';
    sendComposer(f.store);
    expect(f.sent('sendMessage')).toEqual([
      ['c2', 'elsewhere', 0],
      ['c1', 'answer', 7],
    ]);
    expect(f.store.replyTo.value).toBeNull();
  });

  test.each([
    ['user name first', { id: 'u1', user_name: 'ann', name: 'Ann B' }, 'ann'],
    ['then the name', { id: 'u1', name: 'Ann B' }, 'Ann B'],
    ['"You" without either', { user_id: 'u9' }, 'You'],
  ])('the local copy is labelled by %s', (_name, userInfo, label) => {
    const f = ready({ userInfo });
    f.store.composerText.value = 'hi';
    sendComposer(f.store);
    expect(f.store.messages.value[0].sender_name).toBe(label);
  });

  test('a send leaves an edit alone', () => {
    const f = ready();
    const editing = { seq: 3, content: 'old', editContent: 'old' };
    f.store.editingMessage.value = editing;
    f.store.composerText.value = 'hi';
    sendComposer(f.store);
    expect(f.store.editingMessage.value).toBe(editing);
  });

  test('a frame that did not go out leaves the copy marked unsent, text kept in it', () => {
    const f = ready();
    f.page.sendOk = false;
    f.store.composerText.value = 'lost?';
    sendComposer(f.store);
    expect(f.store.messages.value[0]).toMatchObject({ content: 'lost?', _optimistic: true, _unsent: true });
  });

  test('Enter without Shift sends; Shift+Enter keeps its newline', () => {
    const f = ready();
    f.store.composerText.value = 'a';
    expect(composerKey(f.store, key('Enter', true), 1)).toEqual({ handled: false });
    expect(f.sent('sendMessage')).toEqual([]);
    expect(composerKey(f.store, key('Enter'), 1)).toEqual({ handled: true });
    expect(f.sent('sendMessage')).toEqual([['c1', 'a', 0]]);
  });
});

describe('typing signal', () => {
  test('keys at 0, 1000, 2999 and 3000 ms after a first signal send one more, at 3000', () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
    const f = ready();
    composerKey(f.store, key('a'), 0);
    expect(f.sent('sendTyping')).toEqual([['c1']]);
    for (const [after, expected] of [
      [0, 1],
      [1000, 1],
      [2999, 1],
      [3000, 2],
    ] as const) {
      vi.setSystemTime(1_000_000 + after);
      composerKey(f.store, key('b'), 0);
      expect(f.sent('sendTyping')).toHaveLength(expected);
    }
  });

  test.each([
    ['Shift+Enter counts', key('Enter', true), 1],
    ['an arrow counts', key('ArrowLeft'), 1],
    ['a modifier counts', key('Shift'), 1],
    ['Enter does not', key('Enter'), 0],
    ['Escape does not', key('Escape'), 0],
  ])('%s', (_name, k, signals) => {
    const f = ready();
    composerKey(f.store, k, 0);
    expect(f.sent('sendTyping')).toHaveLength(signals);
  });

  test('one throttle for the whole view, across channels', () => {
    const f = ready();
    requestTyping(f.store);
    showChannel(f, 'c2');
    requestTyping(f.store);
    expect(f.sent('sendTyping')).toEqual([['c1']]);
  });

  test('no channel, no signal', () => {
    const f = fixture();
    requestTyping(f.store);
    expect(f.sent('sendTyping')).toEqual([]);
  });
});

describe('mentions', () => {
  test.each([
    ['at the start', '@', 1, true, ''],
    ['after a space', 'hi @jo', 6, true, 'jo'],
    ['inside a word', 'mail@jo', 7, false, ''],
    ['after a digit', '2@jo', 4, false, ''],
    ['after an underscore', '_@jo', 4, false, ''],
    ['a space after the query', 'hi @jo ', 7, false, ''],
    ['no @ at all', 'hello', 5, false, ''],
    ['the caret decides, not the end', 'hi @jo there', 6, true, 'jo'],
  ])('%s', (_name, text, caret, open, query) => {
    const f = ready();
    f.store.mentionIndex.value = 3;
    detectMention(f.store, text, caret);
    expect(f.store.mentionOpen.value).toBe(open);
    if (open) {
      expect(f.store.mentionQuery.value).toBe(query);
      expect(f.store.mentionStart.value).toBe(text.lastIndexOf('@', caret - 1));
      expect(f.store.mentionIndex.value).toBe(0);
    }
  });

  test('candidates: prefix match ignoring case, in order, at most eight', () => {
    const f = ready();
    f.store.channelMembers.value = members('John', 'Major Jo', 'joanna', 'Bob');
    detectMention(f.store, '@jo', 3);
    expect(mentionCandidates(f.store).map((m) => m.name)).toEqual(['John', 'joanna']);

    f.store.channelMembers.value = members(...'abcdefghij'.split(''));
    detectMention(f.store, '@', 1);
    expect(mentionCandidates(f.store)).toHaveLength(8);
  });

  test('the loaded member list wins over the channel members; user names stand in for names', () => {
    const f = ready();
    f.store.channelMembers.value = members('Zed');
    // Entries that are not records, or whose name is not text, are passed over, not a crash.
    f.store.memberList.value = [
      null,
      { id: 'n', name: 42, user_name: 'zoe' },
      { id: 'x', user_name: 'zara' },
      { id: 'y', name: ['z'] },
    ] as unknown as MemberRecord[];
    detectMention(f.store, '@z', 2);
    expect(mentionCandidates(f.store).map((m) => m.id)).toEqual(['n', 'x']);
  });

  test.each([
    ['Mary Ann', 'Hi @[Mary Ann] , ok', 15],
    ['bob', 'Hi @bob , ok', 8],
  ])('choosing %s for "Hi @ma, ok"', (name, text, caret) => {
    const f = ready();
    f.store.composerText.value = 'Hi @ma, ok';
    detectMention(f.store, 'Hi @ma, ok', 6);
    expect(insertMention(f.store, { id: 'x', name }, 6)).toBe(caret);
    expect(f.store.composerText.value).toBe(text);
    expect(f.store.mentionOpen.value).toBe(false);
  });

  test('arrows wrap around the candidates; Tab inserts the highlighted one', () => {
    const f = ready();
    f.store.channelMembers.value = members('ann', 'amy', 'abe');
    f.store.composerText.value = '@a';
    detectMention(f.store, '@a', 2);
    expect(composerKey(f.store, key('ArrowUp'), 2)).toEqual({ handled: true });
    expect(f.store.mentionIndex.value).toBe(2);
    composerKey(f.store, key('ArrowDown'), 2);
    expect(f.store.mentionIndex.value).toBe(0);
    composerKey(f.store, key('ArrowDown'), 2);
    expect(composerKey(f.store, key('Tab'), 2)).toEqual({ handled: true, caret: 5 });
    expect(f.store.composerText.value).toBe('@amy ');
    expect(f.sent('sendTyping')).toEqual([]);
  });

  test('Enter inserts while the popup shows, and sends when nobody matches', () => {
    const f = ready();
    f.store.channelMembers.value = members('ann');
    f.store.composerText.value = '@an';
    detectMention(f.store, '@an', 3);
    composerKey(f.store, key('Enter'), 3);
    expect(f.store.composerText.value).toBe('@ann ');
    expect(f.sent('sendMessage')).toEqual([]);

    f.store.composerText.value = '@zz';
    detectMention(f.store, '@zz', 3);
    expect(f.store.mentionOpen.value).toBe(true);
    composerKey(f.store, key('Enter'), 3);
    expect(f.sent('sendMessage')).toEqual([['c1', '@zz', 0]]);
  });

  test('Escape closes the popup and nothing else', () => {
    const f = ready();
    f.store.channelMembers.value = members('ann');
    f.store.replyTo.value = { seq: 1 };
    detectMention(f.store, '@a', 2);
    expect(composerKey(f.store, key('Escape'), 2)).toEqual({ handled: true });
    expect(f.store.mentionOpen.value).toBe(false);
    expect(f.store.replyTo.value).toEqual({ seq: 1 });
  });
});

describe('emoji and Escape', () => {
  test.each([
    ['replaces a selection', 'say hello there', 4, 9, 'say 😀 there', 6],
    ['goes in at the caret', 'ab', 1, 1, 'a😀b', 3],
    ['goes at the end', 'ab', 2, 2, 'ab😀', 4],
  ])('an emoji %s', (_name, text, start, end, result, caret) => {
    const f = ready();
    f.store.composerText.value = text;
    expect(insertEmoji(f.store, '😀', start, end)).toBe(caret);
    expect(f.store.composerText.value).toBe(result);
  });

  test('Escape clears a pending reply and edit, and closes the quick reactions', () => {
    const f = ready();
    f.store.replyTo.value = { seq: 1 };
    f.store.editingMessage.value = { seq: 2, editContent: 'x' };
    f.store.reactionPickerSeq.value = 2;
    expect(composerKey(f.store, key('Escape'), 0)).toEqual({ handled: true });
    expect(f.store.replyTo.value).toBeNull();
    expect(f.store.editingMessage.value).toBeNull();
    expect(f.store.reactionPickerSeq.value).toBeNull();
  });

  // An Escape that cleared something is used up, so the panel drawn on top stays open; with
  // nothing to clear it goes on to close that panel.
  test.each([
    ['a reply', { replyTo: { seq: 1 } }, true],
    ['an edit', { editingMessage: { seq: 2, editContent: 'x' } }, true],
    ['the quick reactions', { reactionPickerSeq: 2 }, true],
    ['nothing', {}, false],
    // Kept for another channel, it shows nowhere here.
    ['a reply in another channel', { replyTo: { seq: 1, channel_id: 'c9' } }, false],
  ])('Escape with %s pending is used: %s', (_name, pending, used) => {
    const f = ready();
    for (const [k, v] of Object.entries(pending)) (f.store as unknown as Record<string, { value: unknown }>)[k]!.value = v;
    expect(composerKey(f.store, key('Escape'), 0)).toEqual({ handled: used });
  });
});

describe('labels', () => {
  test('placeholder names the channel, or asks for a reply', () => {
    const f = ready();
    f.store.currentChannel.value = { id: 'c1', name: 'general' };
    expect(composerPlaceholder(f.store)).toBe('Message #general...');
    f.store.replyTo.value = { seq: 1 };
    expect(composerPlaceholder(f.store)).toBe('Reply...');
  });

  test('the reply bar quotes the first 100 characters', () => {
    const f = ready();
    f.store.replyTo.value = { SenderName: 'Bo', Content: 'x'.repeat(150) };
    expect(replyBarParts(f.store)).toEqual({ name: 'Bo', quote: 'x'.repeat(100) });
  });

  test.each([
    ['the message answered shows in the reply bar at once', 'c1', 5, 'new words'],
    ['another message leaves the reply bar as it was', 'c1', 6, 'old words'],
  ])('an edit of %s', (_name, channel, seq, quote) => {
    const f = fixture();
    showChannel(f, 'c1', [historyRecord(5, { content: 'old words', sender_name: 'Bo' }), historyRecord(6)]);
    f.store.replyTo.value = f.store.messages.value[0];
    onMessageEdit(f.store, { channel_id: channel, seq, content: 'new words' });
    expect(replyBarParts(f.store)).toEqual({ name: 'Bo', quote });
  });

  test('an edit of a message with the same number in the channel shown leaves a reply to another channel alone', () => {
    const f = fixture();
    showChannel(f, 'c1', [historyRecord(5, { content: 'here' })]);
    const elsewhere = historyRecord(5, { channel_id: 'c2', content: 'there' });
    f.store.replyTo.value = elsewhere;
    onMessageEdit(f.store, { channel_id: 'c1', seq: 5, content: 'edited here' });
    expect(f.store.replyTo.value).toBe(elsewhere);
  });
});
