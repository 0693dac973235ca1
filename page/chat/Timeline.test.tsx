import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { cancelEdit, startEdit } from './actions';
import { forgetChannel, selectChannel } from './channels';
import { onMessage, onMessageDelete, onMessageReaction } from './handlers';
import { scrollToMessage } from './timeline';
import { messageKey, seqOf, type ChatMessage } from './message';
import { MessageRow } from './MessageRow';
import { toggleReactionPicker } from './reactions';
import { sendWithLocalCopy } from './sending';
import { channel, fixture, showChannel, wireMessage, type Fixture } from './test-env';
import { Timeline } from './Timeline';

let host: HTMLElement;
const OLDER = 'GET /api/v1/channels/c1/messages';

function history(n: number): ChatMessage[] {
  return Array.from({ length: n }, (_, i) => ({
    Seq: i + 1,
    ChannelID: 'c1',
    sender_id: i % 2 ? 'u2' : 'u3',
    sender_name: i % 2 ? 'Bo' : 'Cy',
    content: `m${i + 1}`,
    timestamp: 1_700_000_000 + i * 600,
  }));
}

async function frame(): Promise<void> {
  await act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
}

async function mount(f: Fixture): Promise<HTMLElement> {
  host = document.createElement('div');
  document.body.append(host);
  act(() => render(<Timeline store={f.store} filesBase="http://svc" />, host));
  await frame();
  return host;
}

const ROW_PX = 40;
const VIEW_PX = 400;

/**
 * A stand-in for the browser's layout: a row is 40 px plus 20 px per reaction pill, the view
 * is 400 px tall, and the scroll position is clamped to the content like a browser's.
 */
function fakeLayout(): void {
  const tops = new WeakMap<Element, number>();
  const rowPx = (el: Element) => ROW_PX + 20 * el.querySelectorAll('.reaction-pill').length;
  const contentPx = (el: Element) => {
    const rows = el.querySelector<HTMLElement>('.timeline-rows');
    if (!rows) return 0;
    let px = parseFloat(rows.style.paddingTop || '0') + parseFloat(rows.style.paddingBottom || '0');
    for (const row of rows.children) px += rowPx(row);
    return px;
  };
  const isView = (el: Element) => el.classList.contains('messages');
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('timeline-row') ? rowPx(this) : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return isView(this) ? VIEW_PX : 0;
  });
  vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(function (this: Element) {
    return isView(this) ? Math.max(VIEW_PX, contentPx(this)) : 0;
  });
  const maxTop = (el: Element) => Math.max(0, Math.max(VIEW_PX, contentPx(el)) - VIEW_PX);
  // Content that shrank below the view clamps the position, as a browser's layout does.
  vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
    return Math.min(tops.get(this) ?? 0, maxTop(this));
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, v: number) {
    tops.set(this, Math.min(maxTop(this), Math.max(0, v)));
  });
  const box = Element.prototype.getBoundingClientRect;
  const rect = (top: number, height: number) =>
    ({ top, bottom: top + height, height, left: 0, right: 0, width: 0 }) as DOMRect;
  // The view's top is at 0; its rows start at the top of the scrolled content.
  const rowsTop = (rows: Element) => -(rows.parentElement?.scrollTop ?? 0);
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    if (this.classList.contains('timeline-rows')) return rect(rowsTop(this), contentPx(this.parentElement!));
    // Whatever is inside a row sits at the row's top.
    const row = this.closest('.timeline-row');
    if (!row) return box.call(this);
    const rows = row.parentElement as HTMLElement;
    let top = rowsTop(rows) + parseFloat(rows.style.paddingTop || '0');
    for (let r = row.previousElementSibling; r; r = r.previousElementSibling) top += rowPx(r);
    return rect(top, rowPx(row));
  });
}

function view(root: HTMLElement): HTMLElement {
  return root.querySelector('.messages') as HTMLElement;
}

function drawnSeqs(root: HTMLElement): number[] {
  return [...root.querySelectorAll<HTMLElement>('.message')].map((el) => Number(el.dataset.seq));
}

async function scrollTo(root: HTMLElement, top: number): Promise<void> {
  const el = view(root);
  el.scrollTop = top;
  act(() => {
    el.dispatchEvent(new Event('scroll'));
  });
  await frame();
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  fakeLayout();
});
afterEach(() => {
  act(() => render(null, host));
  host.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('Timeline', () => {
  test('is a log region; a new message renders one row, not the timeline', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(10));
    const root = await mount(f);
    expect(root.querySelector('.messages')?.getAttribute('role')).toBe('log');
    expect(root.querySelectorAll('.message')).toHaveLength(10);
    const renders = vi.spyOn(MessageRow.prototype, 'render');
    onMessage(f.store, wireMessage(11, { content: 'fresh' }));
    await frame();
    expect(renders).toHaveBeenCalledTimes(1);
    expect(root.querySelector('.timeline-row:last-child .text')?.textContent).toBe('fresh');
  });

  test('a burst between two frames renders once, and only the new rows', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(5));
    const root = await mount(f);
    const renders = vi.spyOn(MessageRow.prototype, 'render');
    for (let s = 6; s <= 15; s++) onMessage(f.store, wireMessage(s));
    await frame();
    expect(renders).toHaveBeenCalledTimes(10);
    expect(root.querySelectorAll('.message')).toHaveLength(15);
  });

  test('rows follow a record put in the middle, or deleted, between arrivals at the end', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3));
    const root = await mount(f);
    const texts = () => [...root.querySelectorAll('.message .text')].map((t) => t.textContent);
    for (const s of [5, 6]) onMessage(f.store, wireMessage(s, { content: `m${s}` }));
    await frame();
    // A replayed record goes before the later ones, in the same frame as a new arrival.
    onMessage(f.store, wireMessage(4, { content: 'm4', reply_to: 6 }));
    onMessage(f.store, wireMessage(7, { content: 'm7', reply_to: 6 }));
    await frame();
    expect(texts()).toEqual(['m1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7']);
    expect(root.querySelector('[data-seq="6"] .thread-link')?.textContent).toContain('2 replies');
    onMessageDelete(f.store, { channel_id: 'c1', seq: 5 });
    onMessage(f.store, wireMessage(8, { content: 'm8' }));
    await frame();
    expect(texts()).toEqual(['m1', 'm2', 'm3', 'm4', 'm6', 'm7', 'm8']);
    expect(view(root).scrollTop).toBe(view(root).scrollHeight - VIEW_PX);
  });

  test('replies arriving later count on their message; an edit in the same frame is quoted as edited', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(5));
    const root = await mount(f);
    const row = (seq: number) => root.querySelector(`.message[data-seq="${seq}"]`);
    onMessage(f.store, wireMessage(6, { content: 'answer', reply_to: 2 }));
    await frame();
    expect(row(6)?.querySelector('.reply-text')?.textContent).toBe('m2');
    // The edit replaces a record in the middle; the arrival after it must not reuse what was
    // known of the list before.
    f.store.messages.value = f.store.messages.value.map((m) => (seqOf(m) === 2 ? { ...m, content: 'm2 edited' } : m));
    onMessage(f.store, wireMessage(7, { content: 'another', reply_to: 2 }));
    await frame();
    expect(row(6)?.querySelector('.reply-text')?.textContent).toBe('m2 edited');
    expect(row(7)?.querySelector('.reply-text')?.textContent).toBe('m2 edited');
    expect(row(2)?.querySelector('.thread-link')?.textContent).toContain('2 replies');
    onMessage(f.store, wireMessage(8, { content: 'third', reply_to: 2 }));
    await frame();
    expect(row(2)?.querySelector('.thread-link')?.textContent).toContain('3 replies');
  });

  test('rows are grouped by sender and dated; blocked senders leave a placeholder', async () => {
    const f = fixture();
    const day = 1_700_000_000;
    showChannel(f, 'c1', [
      { Seq: 1, ChannelID: 'c1', sender_id: 'u2', sender_name: 'Bo', content: 'a', timestamp: day },
      { Seq: 2, ChannelID: 'c1', sender_id: 'u2', sender_name: 'Bo', content: 'b', timestamp: day + 119 },
      { Seq: 3, ChannelID: 'c1', sender_id: 'u9', sender_name: 'Zed', content: 'c', timestamp: day + 86400 * 3 },
      { Seq: 4, ChannelID: 'c1', sender_id: 'u2', sender_name: 'Bo', content: 'd', timestamp: day + 86400 * 3 + 5 },
    ]);
    f.store.blockedUsers.value = new Set(['u9']);
    const root = await mount(f);
    const rows = [...root.querySelectorAll('.timeline-row > div')].map((el) => el.className);
    // The placeholder draws no date line of its own, but its timestamp still counts for the next row.
    expect(rows).toEqual(['date-separator', 'message', 'message consecutive', 'blocked-message', 'message']);
    expect(root.querySelector('.blocked-message')?.textContent).toBe('🚫 Blocked message from Zed');
    // The placeholder is the only place left to undo the block from: a right click on it opens
    // the menu of its message, which offers "Unblock User".
    const click = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 5 });
    act(() => void root.querySelector('.blocked-message')!.dispatchEvent(click));
    expect(click.defaultPrevented).toBe(true);
    expect(seqOf(f.store.contextMenu.value!.msg)).toBe(3);
    // The keyboard reaches it too: the arrows stop on it between its neighbours, and the menu
    // key opens the same menu.
    f.store.contextMenu.value = null;
    const key = (key: string, shiftKey = false) =>
      act(() => void document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, shiftKey, bubbles: true })));
    root.querySelector<HTMLElement>('.message[data-seq="2"]')!.focus();
    key('ArrowDown');
    expect(document.activeElement).toBe(root.querySelector('.blocked-message'));
    key('F10', true);
    expect(seqOf(f.store.contextMenu.value!.msg)).toBe(3);
    key('ArrowDown');
    expect(document.activeElement?.getAttribute('data-seq')).toBe('4');
    key('ArrowUp');
    key('ArrowUp');
    expect(document.activeElement?.getAttribute('data-seq')).toBe('2');
  });

  test('the arrows pass over a copy not yet sent, which has no menu to reach', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(2));
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'offline words', null);
    onMessage(f.store, wireMessage(3, { content: 'after it' }));
    const root = await mount(f);
    const key = (el: Element, key: string) =>
      act(() => void el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
    key(view(root), 'ArrowUp');
    expect(document.activeElement?.getAttribute('data-seq')).toBe('3');
    key(document.activeElement!, 'ArrowUp');
    expect(document.activeElement?.getAttribute('data-seq')).toBe('2');
    key(document.activeElement!, 'ArrowDown');
    expect(document.activeElement?.getAttribute('data-seq')).toBe('3');
  });

  test('in select mode Space or Enter on a row chooses it, as a click does; otherwise Space keeps scrolling', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3));
    const root = await mount(f);
    const row = (seq: number) => root.querySelector<HTMLElement>(`.message[data-seq="${seq}"]`)!;
    const key = (seq: number, key: string) => {
      const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      act(() => void row(seq).dispatchEvent(e));
      return e.defaultPrevented;
    };
    expect(key(2, ' ')).toBe(false);
    f.store.selectMode.value = true;
    f.store.selectedSeqs.value = new Set([1]);
    await frame();
    expect(key(2, ' ')).toBe(true);
    expect(key(3, 'Enter')).toBe(true);
    expect(key(1, ' ')).toBe(true);
    expect([...f.store.selectedSeqs.value]).toEqual([2, 3]);
  });

  test('"No messages yet" waits for the first page to say the channel is empty', async () => {
    const f = fixture();
    let release = () => {};
    f.routes.set(OLDER, { body: { messages: [] }, gate: new Promise<void>((r) => (release = r)) });
    const root = await mount(f);
    const loading = selectChannel(f.store, channel('c1'));
    await frame();
    expect(root.querySelector('.empty-state')).toBeNull();
    release();
    await act(() => loading);
    await frame();
    expect(root.querySelector('.empty-state')?.textContent).toContain('No messages yet. Start the conversation!');
  });

  test.each([
    ['refused', { status: 500, body: { error: 'down' } }],
    ['failed', { fail: true }],
  ])('a first page %s says so instead of an empty channel, and Try again loads it', async (_n, refusal) => {
    const f = fixture();
    f.routes.set(OLDER, refusal);
    const root = await mount(f);
    await act(() => selectChannel(f.store, channel('c1')));
    await frame();
    expect(root.querySelector('.empty-state')).toBeNull();
    expect(root.querySelector('.messages [role=status]')?.textContent).toBe('History could not be loadedTry again');
    f.routes.set(OLDER, { body: { messages: history(2) } });
    act(() => root.querySelector<HTMLButtonElement>('.messages [role=status] button')!.click());
    await vi.waitFor(() => expect(f.store.messages.value).toHaveLength(2));
    await frame();
    expect(root.querySelector('.messages [role=status]')).toBeNull();
    expect([...root.querySelectorAll('.message .text')].map((e) => e.textContent)).toEqual(['m1', 'm2']);
  });

  test('the offer to load a first page again goes with its channel', async () => {
    const f = fixture();
    f.routes.set(OLDER, { fail: true });
    const root = await mount(f);
    await act(() => selectChannel(f.store, channel('c1')));
    f.store.composerText.value = 'typed for c1';
    act(() => forgetChannel(f.store, 'c1'));
    await frame();
    expect(f.store.currentChannel.value).toBeNull();
    expect(root.querySelector('.messages [role=status]')).toBeNull();
  });

  test('an unsent copy offers Retry and Discard', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(2));
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'offline words', null);
    const root = await mount(f);
    const row = root.querySelector('.message.unsent') as HTMLElement;
    expect(row.querySelector('.unsent-note')?.textContent).toContain('Not sent');
    f.page.sendOk = true;
    act(() => (row.querySelector('.unsent-retry') as HTMLButtonElement).click());
    await frame();
    expect(f.sent('sendMessage')).toEqual([
      ['c1', 'offline words', 0],
      ['c1', 'offline words', 0],
    ]);
    expect(root.querySelector('.message.unsent')).toBeNull();
    expect(root.querySelectorAll('.message.pending')).toHaveLength(1);
    f.page.sendOk = false;
    sendWithLocalCopy(f.store, 'second', null);
    await frame();
    act(() => (root.querySelector('.message.unsent .unsent-discard') as HTMLButtonElement).click());
    await frame();
    expect([...root.querySelectorAll('.message .text')].map((t) => t.textContent)).toEqual(['m1', 'm2', 'offline words']);
  });

  test('while scrolled up the jump button counts unseen messages', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(30));
    const root = await mount(f);
    expect(root.querySelector('.scroll-fab')).toBeNull();
    await scrollTo(root, 300);
    for (const s of [31, 32, 33]) onMessage(f.store, wireMessage(s));
    await frame();
    const fab = root.querySelector('.scroll-fab') as HTMLButtonElement;
    expect(fab.getAttribute('aria-label')).toBe('Jump to latest');
    expect(fab.querySelector('.fab-badge')?.textContent).toBe('3');
    act(() => fab.click());
    expect(f.store.unseenCount.value).toBe(0);
  });

  test('reaction pills group by emoji in first-seen order; a pill and the quick row send the toggle', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3));
    const root = await mount(f);
    onMessageReaction(f.store, {
      channel_id: 'c1',
      seq: 2,
      reactions: [
        { emoji: '👍', user_id: 'u2', user_name: 'Ann' },
        { emoji: '🎉', user_id: 'u3', user_name: 'Bo' },
        { emoji: '👍', user_id: 'u1' },
      ],
    });
    await frame();
    const pills = [...root.querySelectorAll('[data-seq="2"] .reaction-pill')] as HTMLButtonElement[];
    expect(pills.map((b) => [b.className, b.title, b.textContent])).toEqual([
      ['reaction-pill own', 'Ann, Unknown', '👍2'],
      ['reaction-pill', 'Bo', '🎉1'],
    ]);
    act(() => pills[0].click());
    act(() => pills[1].click());
    f.store.reactionPickerSeq.value = 3;
    await frame();
    const options = root.querySelectorAll('[data-seq="3"] .emoji-picker .emoji-option');
    expect(options).toHaveLength(12);
    act(() => (options[1] as HTMLButtonElement).click());
    expect(f.sent('reactToMessage')).toEqual([
      ['c1', 2, '👍', true],
      ['c1', 2, '🎉', false],
      ['c1', 3, '❤️', false],
    ]);
    expect(f.store.reactionPickerSeq.value).toBeNull();
  });

  test('an edit begun in one channel shows its box only there, not on the same number in another', async () => {
    const f = fixture();
    const own = { Seq: 2, ChannelID: 'c1', sender_id: 'u1', sender_name: 'Ann', content: 'mine', timestamp: 1_700_000_000 };
    showChannel(f, 'c1', [own]);
    const root = await mount(f);
    act(() => startEdit(f.store, own));
    await frame();
    expect(root.querySelector('[data-seq="2"] .edit-textarea')).not.toBeNull();
    act(() => showChannel(f, 'c2', history(3).map((m) => ({ ...m, ChannelID: 'c2' }))));
    await frame();
    expect(root.querySelector('[data-seq="2"] .text')?.textContent).toBe('m2');
    expect(root.querySelector('.edit-textarea')).toBeNull();
  });

  test.each([
    ['Enter saves', (box: HTMLElement) => box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })), 'composer'],
    ['Escape cancels', (box: HTMLElement) => box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), 'composer'],
    ['Cancel is clicked', (box: HTMLElement) => box.closest('.edit-box')?.querySelector<HTMLElement>('.edit-cancel')?.click(), 'composer'],
    ['the edit is ended elsewhere while another box has the keyboard', () => document.getElementById('elsewhere')?.focus(), 'elsewhere'],
  ])('when %s, the keyboard goes back to the composer unless it was somewhere else', async (_n, end, expected) => {
    const f = fixture();
    const own = { Seq: 2, ChannelID: 'c1', sender_id: 'u1', sender_name: 'Ann', content: 'mine', timestamp: 1_700_000_000 };
    showChannel(f, 'c1', [own]);
    const root = await mount(f);
    const layout = document.createElement('div');
    layout.className = 'chat-layout';
    layout.innerHTML = '<textarea class="message-input"></textarea><input id="elsewhere">';
    document.body.append(layout);
    act(() => startEdit(f.store, own));
    await frame();
    const box = root.querySelector<HTMLElement>('.edit-textarea')!;
    expect(document.activeElement).toBe(box);
    act(() => void end(box));
    if (expected === 'elsewhere') act(() => cancelEdit(f.store));
    await frame();
    expect(root.querySelector('.edit-textarea')).toBeNull();
    const focused = document.activeElement;
    expect(focused?.className || focused?.id).toBe(expected === 'composer' ? 'message-input' : 'elsewhere');
    layout.remove();
  });

  test('a quick-reaction row opened in one channel is not shown on the same number in another', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3));
    const root = await mount(f);
    act(() => toggleReactionPicker(f.store, f.store.messages.value[1]));
    await frame();
    expect(root.querySelector('[data-seq="2"] .emoji-picker')).not.toBeNull();
    const other = history(3).map((m) => ({ ...m, ChannelID: 'c2' }));
    act(() => showChannel(f, 'c2', other));
    await frame();
    expect(root.querySelector('.emoji-picker')).toBeNull();
    // "React" on that number here opens the row here rather than closing the other one.
    act(() => toggleReactionPicker(f.store, other[1]));
    await frame();
    expect(root.querySelector('[data-seq="2"] .emoji-picker')).not.toBeNull();
  });

  test('without an `id` in the user record no pill is the own one, and a click adds', async () => {
    const f = fixture({ userInfo: { user_id: 'u1', name: 'Ann' } });
    showChannel(f, 'c1', history(2));
    const root = await mount(f);
    onMessageReaction(f.store, { channel_id: 'c1', seq: 2, reactions: [{ emoji: '👍', user_id: 'u1' }] });
    await frame();
    const pill = root.querySelector('[data-seq="2"] .reaction-pill') as HTMLButtonElement;
    expect(pill.className).toBe('reaction-pill');
    act(() => pill.click());
    expect(f.sent('reactToMessage')).toEqual([['c1', 2, '👍', false]]);
  });
});

describe('the windowed timeline', () => {
  test('10,000 messages draw only the rows near the view, at the end, with room for the rest', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(10_000));
    const root = await mount(f);
    const seqs = drawnSeqs(root);
    expect(seqs.length).toBeLessThan(60);
    expect(seqs.at(-1)).toBe(10_000);
    const el = view(root);
    expect(el.scrollHeight).toBe(10_000 * ROW_PX);
    expect(el.scrollTop).toBe(el.scrollHeight - VIEW_PX);
    await scrollTo(root, 0);
    expect(drawnSeqs(root)[0]).toBe(1);
    expect(root.querySelectorAll('.message').length).toBeLessThan(60);
    await scrollTo(root, 200_000);
    expect(drawnSeqs(root)).toContain(200_000 / ROW_PX + 1);
  });

  test('a jump to an old message draws it in the middle of the view and marks it', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3000));
    const root = await mount(f);
    f.store.searchOpen.value = true;
    let found = false;
    act(() => {
      found = scrollToMessage(f.store, 1234);
    });
    expect(found).toBe(true);
    await frame();
    const row = root.querySelector('[data-seq="1234"]');
    expect(row?.classList.contains('highlight')).toBe(true);
    expect(view(root).scrollTop).toBe(1233 * ROW_PX - (VIEW_PX - ROW_PX) / 2);
    expect(f.store.searchOpen.value).toBe(false);
    expect(f.store.scrolledUp.value).toBe(true);
    expect(scrollToMessage(f.store, 99_999)).toBe(false);
  });

  test('a focused row scrolled out of the drawn rows hands the keyboard to the list, not to nothing', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3000));
    const root = await mount(f);
    const row = root.querySelector<HTMLElement>('.message[data-seq="3000"]')!;
    row.focus();
    expect(document.activeElement).toBe(row);
    await scrollTo(root, 0);
    expect(row.isConnected).toBe(false);
    expect(document.activeElement).toBe(view(root));
    // The list keeps its keys: an arrow goes into the rows now drawn.
    act(() => {
      view(root).dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    });
    expect(document.activeElement?.classList.contains('message')).toBe(true);
  });

  test('a jump far from the drawn rows stays where it landed as the rows there are measured', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3000));
    // The oldest rows are taller than the rows drawn so far at the end.
    const pill = [{ emoji: '👍', user_id: 'u2', user_name: 'Bo' }];
    f.store.reactionsByMessage.value = Object.fromEntries(
      Array.from({ length: 100 }, (_, i) => [messageKey('c1', i + 1), pill]),
    );
    const root = await mount(f);
    // A drag of the scrollbar to the top, and one to the middle of the old rows.
    for (const top of [0, 40 * ROW_PX]) {
      await scrollTo(root, top);
      await frame();
      expect(view(root).scrollTop).toBe(top);
    }
  });

  test('text selected from a row keeps that row drawn while the view moves on, so the copy starts where the selection did', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3000));
    const root = await mount(f);
    const text = (seq: number) => root.querySelector(`[data-seq="${seq}"] .text`)!.firstChild!;
    const range = document.createRange();
    range.setStart(text(2995), 0);
    range.setEnd(text(2999), 1);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    // The selection is dragged up past the rows drawn around the view.
    await scrollTo(root, 2900 * ROW_PX);
    await scrollTo(root, 2800 * ROW_PX);
    expect(drawnSeqs(root)).toContain(2801);
    expect(drawnSeqs(root)).toContain(2995);
    expect(getSelection()!.anchorNode?.isConnected).toBe(true);
    // Without a selection the rows far from the view go again.
    getSelection()!.removeAllRanges();
    await scrollTo(root, 2700 * ROW_PX);
    expect(drawnSeqs(root)).not.toContain(2995);
  });

  test('an edit box takes the keyboard when it opens, not again when its row comes back into the drawn ones', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(3000));
    const root = await mount(f);
    act(() => startEdit(f.store, f.store.messages.value[2994]));
    await frame();
    expect(document.activeElement?.classList.contains('edit-textarea')).toBe(true);
    // The reader scrolls away and back while typing elsewhere.
    const elsewhere = document.createElement('input');
    document.body.append(elsewhere);
    elsewhere.focus();
    await scrollTo(root, 0);
    expect(root.querySelector('.edit-textarea')).toBeNull();
    await scrollTo(root, 2990 * ROW_PX - VIEW_PX);
    expect(root.querySelector('.edit-textarea')).not.toBeNull();
    expect(document.activeElement).toBe(elsewhere);
    elsewhere.remove();
  });

  test("older rows going in above keep the reader's row where it was", async () => {
    const f = fixture();
    showChannel(f, 'c1', history(200).slice(100));
    const root = await mount(f);
    await scrollTo(root, 1000);
    const older = history(100);
    act(() => {
      f.store.messages.value = [...older, ...f.store.messages.value];
    });
    await frame();
    expect(view(root).scrollTop).toBe(1000 + 100 * ROW_PX);
  });

  test('at the end, a row that grows below keeps the end in view; scrolled up, it does not', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(14));
    const root = await mount(f);
    const el = view(root);
    const react = (seq: number, emoji: string) =>
      onMessageReaction(f.store, { channel_id: 'c1', seq, reactions: [{ emoji, user_id: 'u2', user_name: 'Bo' }] });
    react(14, '👍');
    await frame();
    expect(el.scrollTop).toBe(14 * ROW_PX + 20 - VIEW_PX);
    await scrollTo(root, 100);
    react(14, '🎉');
    await frame();
    expect(el.scrollTop).toBe(100);
  });

  test('the scroll event of a move to the end, seen after the last row grew, still follows the end', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(30));
    const root = await mount(f);
    const el = view(root);
    // An image in the last row loads between the move to the end and its scroll event.
    const pill = document.createElement('span');
    pill.className = 'reaction-pill';
    root.querySelector('.timeline-row:last-child')?.append(pill);
    act(() => {
      el.dispatchEvent(new Event('scroll'));
    });
    onMessageReaction(f.store, { channel_id: 'c1', seq: 30, reactions: [{ emoji: '👍', user_id: 'u2', user_name: 'Bo' }] });
    await frame();
    expect(el.scrollTop).toBe(el.scrollHeight - VIEW_PX);
    expect(f.store.scrolledUp.value).toBe(false);
  });

  test.each([
    ['a first page too short for the view pages back until it scrolls or nothing is left', [], history(9).slice(6), [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    // All of the first page and of the next one deleted for this reader: the view shows nothing to scroll.
    ['pages holding only messages the user deleted for themself are paged past to older history', [4, 5, 6, 7, 8, 9], [], [1, 2, 3]],
  ])('%s', async (_name, hidden: number[], first: ChatMessage[], drawn: number[]) => {
    const f = fixture();
    const page = (from: number, more: boolean) => ({
      body: {
        messages: history(from + 3).slice(from).map((m) => ({ ...m, seq: m.Seq, channel_id: 'c1' })),
        has_more: more,
        next_cursor: `c${from}`,
      },
    });
    f.store.hiddenMessages.value = new Set(hidden.map((seq) => messageKey('c1', seq)));
    showChannel(f, 'c1', first);
    f.store.hasMore.value = true;
    let release = () => {};
    f.routes.set(OLDER, { ...page(3, true), gate: new Promise<void>((r) => (release = r)) });
    const root = await mount(f);
    await vi.waitFor(() => expect(f.requests).toHaveLength(1));
    f.routes.set(OLDER, page(0, false));
    release();
    await vi.waitFor(async () => {
      await frame();
      expect(drawnSeqs(root)).toEqual(drawn);
    });
    expect(f.requests).toHaveLength(2);
    expect(f.store.hasMore.value).toBe(false);
  });

  test('a short first page shown while another channel\'s older page still loads pages back once that ends', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(9).slice(6));
    f.store.hasMore.value = true;
    f.store.loadingMore.value = true;
    f.routes.set(OLDER, { body: { messages: [], has_more: false } });
    await mount(f);
    expect(f.requests).toHaveLength(0);
    act(() => {
      f.store.loadingMore.value = false;
    });
    await vi.waitFor(async () => {
      await frame();
      expect(f.requests).toHaveLength(1);
    });
  });

  test('past midnight the rows drawn yesterday say "Yesterday"', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    const lateEvening = new Date(2026, 5, 1, 23, 59, 0).getTime();
    vi.setSystemTime(lateEvening);
    const f = fixture();
    showChannel(f, 'c1', [{ Seq: 1, ChannelID: 'c1', sender_id: 'u2', content: 'late', timestamp: lateEvening / 1000 - 30 }]);
    const root = await mount(f);
    expect(root.querySelector('.date-separator')?.textContent).toBe('Today');
    vi.advanceTimersByTime(90_000);
    await frame();
    expect(root.querySelector('.date-separator')?.textContent).toBe('Yesterday');
    expect(root.querySelector('.time')?.textContent).toMatch(/\S+ \d+ /);
  });
});
