import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fixture, showChannel, type Fixture } from '../../chat/test-env';
import { localMinuteOf, scheduleComposer, sendAtOf } from './schedule';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const utc = (iso: string) => Date.parse(iso) / 1000;

describe('the chosen local time in Unix seconds (Europe/Berlin)', () => {
  test('the unit tests run in a zone with daylight saving', () => {
    expect(new Date(2026, 0, 15).getTimezoneOffset()).toBe(-60);
    expect(new Date(2026, 6, 15).getTimezoneOffset()).toBe(-120);
  });

  test.each([
    ['winter time', '2026-01-15T09:30', utc('2026-01-15T08:30:00Z')],
    ['summer time', '2026-07-15T09:30', utc('2026-07-15T07:30:00Z')],
    ['the last minute before clocks go forward', '2026-03-29T01:59', utc('2026-03-29T00:59:00Z')],
    ['a time the clock skips is read past the change', '2026-03-29T02:30', utc('2026-03-29T01:30:00Z')],
    ['the first minute after clocks go forward', '2026-03-29T03:00', utc('2026-03-29T01:00:00Z')],
    ['a time that occurs twice is its first occurrence', '2026-10-25T02:30', utc('2026-10-25T00:30:00Z')],
    ['the first minute after clocks go back', '2026-10-25T03:00', utc('2026-10-25T02:00:00Z')],
    ['seconds, when the platform gives them', '2026-01-15T09:30:42', utc('2026-01-15T08:30:42Z')],
    ['a leap day', '2028-02-29T12:00', utc('2028-02-29T11:00:00Z')],
  ])('%s: %s', (_name, value, seconds) => expect(sendAtOf(value)).toBe(seconds));

  test.each(['', '2026-02-30T10:00', '2026-13-01T10:00', '2026-01-01T24:00', '2026-01-01 10:00', 'tomorrow'])(
    'not a date and time: %j',
    (value) => expect(sendAtOf(value)).toBeNull(),
  );

  test('the earliest selectable value is the local minute of now, on both sides of a change', () => {
    expect(localMinuteOf(Date.parse('2026-03-29T00:59:59Z'))).toBe('2026-03-29T01:59');
    expect(localMinuteOf(Date.parse('2026-03-29T01:00:00Z'))).toBe('2026-03-29T03:00');
    expect(localMinuteOf(Date.parse('2026-10-25T01:15:00Z'))).toBe('2026-10-25T02:15');
  });
});

function composing(text = '  see you  '): Fixture {
  const f = fixture();
  showChannel(f, 'c1');
  f.store.composerText.value = text;
  f.store.scheduleOpen.value = true;
  return f;
}

describe('scheduling the composer text', () => {
  test('the current minute, once begun, is refused; the next one is sent with the trimmed text', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 29, 1, 59, 20));
    const f = composing();
    f.store.replyTo.value = { seq: 3 };
    f.store.scheduleTime.value = '2026-03-29T01:59';
    await scheduleComposer(f.store);
    expect(f.alerts).toEqual(['Please select a future time']);
    expect([f.requests.length, f.store.scheduleOpen.value, f.store.composerText.value]).toEqual([0, true, '  see you  ']);

    f.routes.set('POST /api/v1/scheduled', { status: 201 });
    // A mention half-typed at the end of the text goes with it.
    f.store.mentionOpen.value = true;
    // Across the change: the next minute on the clock is 03:00.
    f.store.scheduleTime.value = '2026-03-29T03:00';
    await scheduleComposer(f.store);
    expect(f.requests[0].line).toBe('POST http://svc/api/v1/scheduled');
    expect(f.requests[0].body).toBe(`{"channel_id":"c1","content":"see you","send_at":${utc('2026-03-29T01:00:00Z')}}`);
    expect([f.store.composerText.value, f.store.scheduleOpen.value, f.store.scheduleTime.value]).toEqual(['', false, '']);
    expect(f.store.mentionOpen.value).toBe(false);
    // A scheduled message carries no reply, and the reply bar stays.
    expect(f.store.replyTo.value).toEqual({ seq: 3 });
  });

  test.each([
    ['a refusal alerts and keeps everything', { status: 400 }, ['Failed to schedule message'], false],
    ['no answer only logs', { fail: true }, [], true],
  ])('%s', async (_name, route, alerts, logged) => {
    const f = composing('hello');
    f.store.scheduleTime.value = localMinuteOf(Date.now() + 3_600_000);
    f.routes.set('POST /api/v1/scheduled', route);
    await scheduleComposer(f.store);
    expect(f.alerts).toEqual(alerts);
    expect([f.store.composerText.value, f.store.scheduleOpen.value, f.store.scheduleTime.value !== '']).toEqual(['hello', true, true]);
    expect(vi.mocked(console.log).mock.calls.some((c) => c[0] === '[schedule] error:')).toBe(logged);
  });

  test.each([
    ['blank text', '   ', 'c1', '2099-01-01T10:00'],
    ['no channel', 'hi', null, '2099-01-01T10:00'],
    ['no time', 'hi', 'c1', ''],
  ])('%s does nothing', async (_name, text, current, time) => {
    const f = composing(text);
    if (current === null) f.store.currentChannel.value = null;
    f.store.scheduleTime.value = time;
    await scheduleComposer(f.store);
    expect([f.requests.length, f.alerts]).toEqual([0, []]);
  });

  test('while the request is out, text typed stays and a second press schedules nothing more', async () => {
    const f = composing('first');
    f.store.scheduleTime.value = localMinuteOf(Date.now() + 3_600_000);
    let release = () => {};
    f.routes.set('POST /api/v1/scheduled', { gate: new Promise<void>((r) => (release = r)), status: 201 });
    const pending = scheduleComposer(f.store);
    const again = scheduleComposer(f.store);
    f.store.composerText.value = 'first and more';
    release();
    await Promise.all([pending, again]);
    expect([f.store.composerText.value, f.store.scheduleOpen.value, f.requests.length]).toEqual(['first and more', false, 1]);
  });
});
