import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { onMessage, onMessageReaction } from './handlers';
import type { ChatMessage } from './message';
import { MessageRow } from './MessageRow';
import { sendWithLocalCopy } from './sending';
import { fixture, showChannel, wireMessage, type Fixture } from './test-env';
import { Timeline } from './Timeline';

let host: HTMLElement;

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

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  act(() => render(null, host));
  host.remove();
  vi.restoreAllMocks();
});

describe('Timeline', () => {
  test('is a log region; a new message renders one row, not the timeline', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(50));
    const root = await mount(f);
    expect(root.querySelector('.messages')?.getAttribute('role')).toBe('log');
    expect(root.querySelectorAll('.message')).toHaveLength(50);
    const renders = vi.spyOn(MessageRow.prototype, 'render');
    onMessage(f.store, wireMessage(51, { content: 'fresh' }));
    await frame();
    expect(renders).toHaveBeenCalledTimes(1);
    expect(root.querySelector('.message:last-child .text')?.textContent).toBe('fresh');
  });

  test('a burst between two frames renders once, and only the new rows', async () => {
    const f = fixture();
    showChannel(f, 'c1', history(20));
    const root = await mount(f);
    const renders = vi.spyOn(MessageRow.prototype, 'render');
    for (let s = 21; s <= 30; s++) onMessage(f.store, wireMessage(s));
    await frame();
    expect(renders).toHaveBeenCalledTimes(10);
    expect(root.querySelectorAll('.message')).toHaveLength(30);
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
    const rows = [...root.querySelectorAll('.messages > div')].map((el) => el.className);
    // The placeholder draws no date line of its own, but its timestamp still counts for the next row.
    expect(rows).toEqual(['date-separator', 'message', 'message consecutive', 'blocked-message', 'message']);
    expect(root.querySelector('.blocked-message')?.textContent).toBe('🚫 Blocked message from Zed');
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
    showChannel(f, 'c1', history(5));
    const root = await mount(f);
    expect(root.querySelector('.scroll-fab')).toBeNull();
    f.store.scrolledUp.value = true;
    for (const s of [6, 7, 8]) onMessage(f.store, wireMessage(s));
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
    f.store.reactionPickerSeq.value = 3;
    await frame();
    const pills = [...root.querySelectorAll('[data-seq="2"] .reaction-pill')] as HTMLButtonElement[];
    expect(pills.map((b) => [b.className, b.title, b.textContent])).toEqual([
      ['reaction-pill own', 'Ann, Unknown', '👍2'],
      ['reaction-pill', 'Bo', '🎉1'],
    ]);
    act(() => pills[0].click());
    act(() => pills[1].click());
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
});
