import { asText, isFilled } from '../../wire/values';
// How a person is drawn everywhere in the chat view: colour, initial, last-seen text.

export const NAME_PALETTE = [
  '#4f8cff',
  '#ff6b6b',
  '#51cf66',
  '#ffd43b',
  '#cc5de8',
  '#ff922b',
  '#22b8cf',
  '#ff6b9d',
  '#20c997',
  '#845ef7',
] as const;

/**
 * The palette colour of a name. Only the shift wraps to 32 bits; the running sum does
 * not, so the same name gets the same colour as on every other client of the service.
 * A double holds the sum exactly for any name shorter than a few million characters.
 */
export function colorForName(name: unknown): string {
  let h = 0;
  const text = asText(name);
  for (let i = 0; i < text.length; i++) {
    const shifted = (h | 0) << 5;
    h = text.charCodeAt(i) + shifted - h;
  }
  return NAME_PALETTE[Math.abs(h) % 10];
}

/**
 * The first character of a name, upper-cased; "?" for no name. A character outside the Basic
 * Multilingual Plane is taken whole: half of it would draw as a replacement mark.
 */
export function initialOf(name: unknown): string {
  if (!isFilled(name)) return '?';
  return String.fromCodePoint(name.codePointAt(0)!).toUpperCase();
}

/** "last seen …" for a time in Unix seconds; empty when unknown (also for anything not a number). */
export function lastSeenText(lastSeen: unknown, nowMs: number = Date.now()): string {
  if (typeof lastSeen !== 'number' || !Number.isFinite(lastSeen) || lastSeen === 0) return '';
  const d = Math.floor(nowMs / 1000) - lastSeen;
  if (d < 60) return 'last seen just now';
  if (d < 3600) return `last seen ${Math.floor(d / 60)}m ago`;
  if (d < 86400) return `last seen ${Math.floor(d / 3600)}h ago`;
  if (d < 604800) return `last seen ${Math.floor(d / 86400)}d ago`;
  return 'last seen long ago';
}

/** How many UTF-16 units of a text each preview keeps, and whether a cut is marked. */
export const PREVIEW_LENGTHS = {
  replyPreview: { keep: 100, marked: false },
  replyBar: { keep: 100, marked: false },
  notification: { keep: 100, marked: false },
  pinBanner: { keep: 80, marked: true },
  pinList: { keep: 120, marked: true },
  searchResult: { keep: 120, marked: false },
} as const;

export type PreviewPlace = keyof typeof PREVIEW_LENGTHS;

export function previewOf(text: string, place: PreviewPlace): string {
  const { keep, marked } = PREVIEW_LENGTHS[place];
  if (text.length <= keep) return text;
  return marked ? `${text.slice(0, keep)}…` : text.slice(0, keep);
}
