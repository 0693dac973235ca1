// Which rows of a long list are near the viewport. Row heights are measured once drawn and kept
// per row key; rows never drawn count at the average of those measured, so the list's total
// height is known without drawing it.

/** The height assumed before any row has been measured. */
export const DEFAULT_ROW_PX = 56;

export class RowHeights {
  private readonly known = new Map<string, number>();
  private sum = 0;

  /** The height a row that was never drawn counts for. */
  estimate(): number {
    return this.known.size > 0 ? this.sum / this.known.size : DEFAULT_ROW_PX;
  }

  get(key: string): number | undefined {
    return this.known.get(key);
  }

  /** Records a measured height; returns whether it changed anything. */
  set(key: string, px: number): boolean {
    const old = this.known.get(key);
    if (old === px) return false;
    this.sum += px - (old ?? 0);
    this.known.set(key, px);
    return true;
  }

  /** Forgets rows no longer in the list, so a long session does not keep every key it saw. */
  keepOnly(keys: ReadonlySet<string>): void {
    for (const [key, px] of this.known) {
      if (!keys.has(key)) {
        this.known.delete(key);
        this.sum -= px;
      }
    }
  }
}

/** Top of each row and, at the end, the total: `length + 1` entries. */
export function offsetsOf(keys: readonly string[], heights: RowHeights): Float64Array {
  const out = new Float64Array(keys.length + 1);
  const guess = heights.estimate();
  let y = 0;
  for (let i = 0; i < keys.length; i++) {
    out[i] = y;
    y += heights.get(keys[i]) ?? guess;
  }
  out[keys.length] = y;
  return out;
}

/** The index of the row that covers `y` (clamped to the list). */
export function rowAt(offsets: Float64Array, y: number): number {
  const n = offsets.length - 1;
  if (n <= 0) return 0;
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

export interface RowRange {
  start: number;
  /** One past the last row. */
  end: number;
}

/** Rows that meet [top − margin, top + height + margin]. */
export function rangeAround(offsets: Float64Array, top: number, height: number, margin: number): RowRange {
  const n = offsets.length - 1;
  if (n <= 0) return { start: 0, end: 0 };
  const start = rowAt(offsets, Math.max(0, top - margin));
  const end = Math.min(n, rowAt(offsets, top + height + margin) + 1);
  return { start, end };
}

export function covers(outer: RowRange, inner: RowRange): boolean {
  return outer.start <= inner.start && outer.end >= inner.end;
}
