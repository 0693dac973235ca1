// Readers for values that come from outside the page (answers, frames, storage): each takes
// anything and gives back a value of its type or a fallback, never throwing.

import type { Id } from './frame';

/** A plain record: an object that is not null and not an array. */
export const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

export const isText = (v: unknown): v is string => typeof v === 'string';

/** The value a JSON text holds; no text, or one that is not JSON, reads as undefined. */
export function parseJson(text: string | null | undefined): unknown {
  try {
    return JSON.parse(text ?? '') as unknown;
  } catch {
    return undefined;
  }
}

/** Text or a number: what the service uses for ids. */
export const isId = (v: unknown): v is Id => typeof v === 'string' || typeof v === 'number';

/** `v` when it is an id, else undefined. */
export const asId = (v: unknown): Id | undefined => (isId(v) ? v : undefined);

/**
 * The entry of a table kept by identifier. Identifiers are the service's, so one may be named
 * like a member every object has ("constructor", "__proto__"); only the table's own entries count.
 */
export function entryOf<T>(table: Record<string, T>, id: Id): T | undefined {
  const key = String(id);
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

/** `v` when it is text, else "". */
export const asText = (v: unknown): string => (typeof v === 'string' ? v : '');

/** Text that is not empty. */
export const isFilled = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** `v` when it is text that is not empty, else `or`. */
export const filledOr = <T>(v: unknown, or: T): string | T => (isFilled(v) ? v : or);

/** `v` when it is a finite number, else 0. */
export const asNumber = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// A UTF-16 surrogate without its partner has no UTF-8 form.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** Text as UTF-8 can carry it: each lone surrogate becomes U+FFFD, as the standard encoders do. */
export const wellFormedText = (s: string): string => s.replace(LONE_SURROGATE, '\uFFFD');
