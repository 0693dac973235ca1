import { describe, expect, test } from 'vitest';
import { clockTime, dateSeparatorLabel, formatMessageTime, isConsecutive, needsDateSeparator } from './time';

// Local wall-clock times, so the cases hold in any time zone.
const at = (y: number, mo: number, d: number, h = 12, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();
const sec = (ms: number) => Math.floor(ms / 1000);

describe('isConsecutive', () => {
  const base = sec(at(2026, 3, 10, 12));
  const msg = (sender: string, t: number) => ({ sender_id: sender, timestamp: t });
  test.each([
    ['119 s apart', msg('u1', base), msg('u1', base + 119), true],
    ['120 s apart', msg('u1', base), msg('u1', base + 120), false],
    ['another sender', msg('u1', base), msg('u2', base + 5), false],
    ['earlier than the one before', msg('u1', base), msg('u1', base - 300), true],
    [
      'across midnight',
      msg('u1', sec(at(2026, 3, 10, 23, 59, 30))),
      msg('u1', sec(at(2026, 3, 11, 0, 0, 10))),
      false,
    ],
    ['capitalised fields', { SenderID: 'u1', Timestamp: base }, { SenderID: 'u1', Timestamp: base + 10 }, true],
    [
      'mixed spellings',
      { SenderID: 'u1', sender_id: 'u1', Timestamp: base, timestamp: base },
      { SenderID: 'u1', Timestamp: base + 10 },
      true,
    ],
  ])('%s', (_name, prev, cur, expected) => {
    expect(isConsecutive(prev, cur)).toBe(expected);
  });

  test('the first message never continues anything', () => {
    expect(isConsecutive(undefined, { sender_id: 'u1', timestamp: 1 })).toBe(false);
  });
});

describe('needsDateSeparator', () => {
  test.each([
    ['first row', undefined, at(2026, 3, 10), true],
    ['same day', at(2026, 3, 10, 8), at(2026, 3, 10, 22), false],
    ['just after midnight', at(2026, 3, 10, 23, 59, 30), at(2026, 3, 11, 0, 0, 10), true],
  ])('%s', (_name, prev, cur, expected) => {
    expect(needsDateSeparator(prev === undefined ? undefined : { timestamp: sec(prev) }, { timestamp: sec(cur) })).toBe(
      expected,
    );
  });
});

describe('dates and times', () => {
  const now = at(2026, 3, 10, 9, 30);
  test.each([
    ['earlier today', at(2026, 3, 10, 0, 0, 5), 'Today'],
    ['yesterday late', at(2026, 3, 9, 23, 59), 'Yesterday'],
    ['two days ago', at(2026, 3, 8, 10), 'Mar 8'],
    ['tomorrow (clock skew)', at(2026, 3, 11, 1), 'Mar 11'],
    ['last year, no year shown', at(2025, 12, 3, 10), 'Dec 3'],
  ])('separator %s', (_name, t, label) => {
    expect(dateSeparatorLabel(sec(t), now, 'en-US')).toBe(label);
  });

  test('the separator counts days across a daylight-saving change by rounding', () => {
    // Whatever the zone, a wall-clock day before is "Yesterday".
    expect(dateSeparatorLabel(sec(at(2026, 3, 29, 12)), at(2026, 3, 30, 12), 'en-US')).toBe('Yesterday');
    expect(dateSeparatorLabel(sec(at(2026, 10, 25, 12)), at(2026, 10, 26, 12), 'en-US')).toBe('Yesterday');
  });

  test.each([
    ['today', at(2026, 3, 10, 9, 5), 'en-GB', '09:05'],
    ['today, 12-hour clock', at(2026, 3, 10, 9, 5), 'en-US', '09:05 AM'],
    ['another day', at(2025, 12, 3, 9, 5), 'en-GB', '3 Dec 09:05'],
    ['another day, US', at(2025, 12, 3, 9, 5), 'en-US', 'Dec 3 09:05 AM'],
  ])('message time %s', (_name, t, locale, text) => {
    expect(formatMessageTime(sec(t), now, locale)).toBe(text);
  });

  test.each([
    ['en-GB', '09:05'],
    ['en-US', '09:05 AM'],
  ])('a clock time is the same hour and minute on any day, in %s', (locale, text) => {
    expect(clockTime(sec(at(2026, 3, 10, 9, 5)), locale)).toBe(text);
    expect(clockTime(sec(at(2025, 12, 3, 9, 5)), locale)).toBe(text);
  });
});
