import { asNumber } from '../../wire/values';
// Grouping of timeline rows and the times and dates shown on them. Timestamps are Unix
// seconds shown in local time; a missing one reads as 0.

/** The fields of a message record that grouping reads, in either spelling. */
export interface TimedMessage {
  sender_id?: string | number | null;
  SenderID?: string | number | null;
  timestamp?: number | null;
  Timestamp?: number | null;
}

function senderOf(m: TimedMessage): string | number {
  return m.sender_id || m.SenderID || '';
}


export function timestampOf(m: TimedMessage): number {
  return asNumber(m.timestamp) || asNumber(m.Timestamp);
}

/** The start of the local calendar day that `ms` falls on. */
export function localMidnight(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

export function sameLocalDay(aSeconds: number, bSeconds: number): boolean {
  return localMidnight(aSeconds * 1000) === localMidnight(bSeconds * 1000);
}

/** Whether `cur` continues `prev`: same sender, under two minutes later, same local day. */
export function isConsecutive(prev: TimedMessage | null | undefined, cur: TimedMessage): boolean {
  if (!prev) return false;
  const a = timestampOf(prev);
  const b = timestampOf(cur);
  return senderOf(prev) === senderOf(cur) && b - a < 120 && sameLocalDay(a, b);
}

/** Whether a date line goes before `cur`: the first row, or a new local day. */
export function needsDateSeparator(prev: TimedMessage | null | undefined, cur: TimedMessage): boolean {
  return !prev || !sameLocalDay(timestampOf(prev), timestampOf(cur));
}

// Building a date formatter costs far more than using one, and every timeline row needs two.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(kind: 'date' | 'time', locale: string | undefined): Intl.DateTimeFormat {
  const key = `${kind}|${locale ?? ''}`;
  let f = formatters.get(key);
  if (!f) {
    const options: Intl.DateTimeFormatOptions =
      kind === 'date' ? { month: 'short', day: 'numeric' } : { hour: '2-digit', minute: '2-digit' };
    f = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, f);
  }
  return f;
}

// The furthest a date reaches either side of 1970, in milliseconds.
const DATE_LIMIT_MS = 8.64e15;

// A time beyond what a date can hold (a service sending milliseconds or worse) reads as no time
// rather than stopping the whole view. Every row formats its time, so no date is built to test it.
function formatMs(kind: 'date' | 'time', ms: number, locale?: string): string {
  return Math.abs(ms) <= DATE_LIMIT_MS ? formatter(kind, locale).format(ms) : '';
}

const shortDate = (ms: number, locale?: string): string => formatMs('date', ms, locale);
const shortTime = (ms: number, locale?: string): string => formatMs('time', ms, locale);

/** "Today", "Yesterday", or the short month and day (also for days in the future). */
export function dateSeparatorLabel(seconds: number, nowMs: number = Date.now(), locale?: string): string {
  const days = Math.round((localMidnight(nowMs) - localMidnight(seconds * 1000)) / 86400000);
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  return shortDate(seconds * 1000, locale);
}

/** The hour and minute of a time, in the reader's locale, without a date. */
export function clockTime(seconds: number, locale?: string): string {
  return shortTime(seconds * 1000, locale);
}

/** The time of a message: hour and minute today, with the short date on other days. */
export function formatMessageTime(seconds: number, nowMs: number = Date.now(), locale?: string): string {
  const ms = seconds * 1000;
  const time = shortTime(ms, locale);
  return localMidnight(ms) === localMidnight(nowMs) ? time : `${shortDate(ms, locale)} ${time}`;
}
