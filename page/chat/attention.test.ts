import { afterEach, describe, expect, test, vi } from 'vitest';
import { playNotificationSound, resetAttention, toggleMute, typingLine, updateTitle } from './attention';
import { onChannelInfo, onMessage, onTyping } from './handlers';
import { isMuted } from './store';
import { channel, fixture, showChannel, wireMessage } from './test-env';

afterEach(() => {
  vi.useRealTimers();
});

describe('title and blink', () => {
  test('unread total in the title; selecting a channel lowers it by that channel', () => {
    const f = fixture();
    showChannel(f, 'c1');
    updateTitle(f.store);
    expect(f.titles.at(-1)).toBe('tindrel');
    onMessage(f.store, wireMessage(1, { channel_id: 'c2' }));
    onMessage(f.store, wireMessage(2, { channel_id: 'c2' }));
    onMessage(f.store, wireMessage(3, { channel_id: 'c3' }));
    expect(f.titles.at(-1)).toBe('(3) tindrel');
    f.store.unreadCounts.value = { ...f.store.unreadCounts.value, c2: 0 };
    updateTitle(f.store);
    expect(f.titles.at(-1)).toBe('(1) tindrel');
  });

  test('a channel the user was taken out of leaves the unread total with its count', () => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.channels.value = [channel('c1'), channel('c2', { type: 'private', members: [{ id: 'u1' }] })];
    onMessage(f.store, wireMessage(1, { channel_id: 'c2' }));
    onMessage(f.store, wireMessage(2, { channel_id: 'c2' }));
    expect(f.titles.at(-1)).toBe('(2) tindrel');
    onChannelInfo(f.store, { id: 'c2', type: 'private', members: [{ id: 'u2' }] });
    expect(f.store.channels.value.map((c) => c.id)).toEqual(['c1']);
    expect(f.titles.at(-1)).toBe('tindrel');
  });

  test('hidden page: the blink alternates from 2000 ms with the hidden arrivals, and visibility restores the total', async () => {
    vi.useFakeTimers();
    const f = fixture();
    showChannel(f, 'c1');
    f.store.unreadCounts.value = { c9: 4 };
    f.page.hidden = true;
    onMessage(f.store, wireMessage(1));
    onMessage(f.store, wireMessage(2));
    // Both arrived in the open channel: sound and notification each, unread unchanged.
    expect([f.sounds, f.notifications.length, f.store.unreadCounts.value]).toEqual([2, 2, { c9: 4 }]);
    const seen: string[] = [];
    for (const _ of [1, 2, 3, 4]) {
      const before = f.titles.length;
      await vi.advanceTimersByTimeAsync(1999);
      expect(f.titles.length).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      seen.push(f.titles.at(-1)!);
    }
    expect(seen).toEqual(['💬 New message!', '(2) tindrel', '💬 New message!', '(2) tindrel']);
    // A message in another channel meanwhile does not overwrite the blink.
    onMessage(f.store, wireMessage(3, { channel_id: 'c2' }));
    expect(f.titles.at(-1)).toBe('(2) tindrel');

    f.page.hidden = false;
    resetAttention(f.store);
    expect([f.titles.at(-1), f.store.hiddenArrivals.value]).toEqual(['(5) tindrel', 0]);
    const count = f.titles.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(f.titles.length).toBe(count);
  });

  test.each([
    [false, { kind: 'bottom' }],
    [true, null],
  ])('back in view, scrolled up %s: the timeline is asked to show the newest (%j)', (scrolledUp, pending) => {
    const f = fixture();
    showChannel(f, 'c1');
    f.store.scrolledUp.value = scrolledUp;
    f.store.internal.pendingScroll = null;
    resetAttention(f.store);
    expect(f.store.internal.pendingScroll).toEqual(pending);
  });
});

describe('typing line', () => {
  test.each([
    [[], ''],
    [['Ann'], 'Ann is typing...'],
    [['Ann', 'Bo'], 'Ann, Bo are typing...'],
    [['Ann', 'Bo', 'Cy'], 'Ann, Bo, Cy are typing...'],
  ])('%j gives %j', (names, line) => {
    expect(typingLine(names)).toBe(line);
  });

  test('someone typing a signal every 3 s for 12 s never leaves the line; gone 5 s after the last one', async () => {
    vi.useFakeTimers();
    const f = fixture();
    showChannel(f, 'c1');
    const shown: boolean[] = [];
    for (let t = 0; t <= 12_000; t += 500) {
      if (t % 3000 === 0) onTyping(f.store, { channel_id: 'c1', user_id: 'u2' });
      shown.push(f.store.typingUsers.value.has('u2'));
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(shown.every(Boolean)).toBe(true);
    // Last signal at 12 s; now 12.5 s.
    await vi.advanceTimersByTimeAsync(4000);
    expect(f.store.typingUsers.value.has('u2')).toBe(true);
    await vi.advanceTimersByTimeAsync(500);
    expect(f.store.typingUsers.value.has('u2')).toBe(false);
  });

  test('a message from a typer removes them at once, and no stale timer removes a later entry', async () => {
    vi.useFakeTimers();
    const f = fixture();
    showChannel(f, 'c1');
    onTyping(f.store, { channel_id: 'c1', user_id: 'u2' });
    onTyping(f.store, { channel_id: 'c1', user_id: 'u3' });
    onMessage(f.store, wireMessage(1, { sender_id: 'u2' }));
    expect([...f.store.typingUsers.value.keys()]).toEqual(['u3']);
    await vi.advanceTimersByTimeAsync(4000);
    onTyping(f.store, { channel_id: 'c1', user_id: 'u2' });
    await vi.advanceTimersByTimeAsync(1000);
    expect([...f.store.typingUsers.value.keys()]).toEqual(['u2']);
  });
});

test('muting writes td_muted in the form the next view reads, and silences the channel', () => {
  const f = fixture({ stored: { td_muted: JSON.stringify({ c7: true }) } });
  showChannel(f, 'c1');
  f.store.channels.value = [channel('c1'), channel('c2')];
  toggleMute(f.store, 'c2');
  const again = fixture({ stored: { td_muted: f.stored.td_muted! } });
  expect([isMuted(again.store, 'c2'), isMuted(again.store, 'c7'), isMuted(again.store, 'c1')]).toEqual([true, true, false]);

  f.page.hidden = true;
  onMessage(f.store, wireMessage(1, { channel_id: 'c2' }));
  expect([f.sounds, f.notifications.length, f.store.unreadCounts.value.c2]).toEqual([0, 0, 1]);

  toggleMute(f.store, 'c2');
  toggleMute(f.store, 'c7');
  expect(f.stored.td_muted).toBeNull();
  onMessage(f.store, wireMessage(2, { channel_id: 'c2' }));
  expect([f.sounds, f.notifications.length]).toEqual([1, 1]);
});

test('the beep: no audio is silence; a suspended context is asked to resume on every beep', () => {
  vi.stubGlobal('AudioContext', function NoAudio() {
    throw new Error('no audio output');
  });
  expect(() => playNotificationSound()).not.toThrow();

  const steps: string[] = [];
  let resumes = 0;
  const param = (name: string) => ({
    setValueAtTime: (v: number, t: number) => steps.push(`${name} ${v} @${t}`),
    exponentialRampToValueAtTime: (v: number, t: number) => steps.push(`${name} ramp ${v} @${t}`),
  });
  class FakeAudio {
    state = 'suspended';
    currentTime = 10;
    destination = {};
    resume() {
      resumes += 1;
      return Promise.resolve();
    }
    createOscillator() {
      return {
        frequency: param('freq'),
        connect: (g: { connect: (d: unknown) => unknown }) => g,
        start: (t: number) => steps.push(`start @${t}`),
        stop: (t: number) => steps.push(`stop @${t}`),
      };
    }
    createGain() {
      return { gain: param('gain'), connect: (d: unknown) => d };
    }
  }
  vi.stubGlobal('AudioContext', FakeAudio);
  playNotificationSound();
  expect(steps).toEqual(['freq 880 @10', 'freq 1047 @10.08', 'gain 0.15 @10', 'gain ramp 0.001 @10.25', 'start @10', 'stop @10.25']);
  playNotificationSound();
  expect([resumes, steps.length]).toEqual([2, 12]);
  vi.unstubAllGlobals();
});
