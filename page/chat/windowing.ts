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

/** The tops of a list's rows, as the windowing reads them. */
export interface RowTops {
  /** The number of rows. */
  readonly length: number;
  /** The top of row `i`; `top(length)` is the height of the whole list. */
  top(i: number): number;
}

/**
 * The tops of the rows of a list, kept up as rows are measured and appended: either costs a step
 * per power of two of the list's length, not a pass over it. Measured heights are summed in a
 * Fenwick tree beside the count of measured rows, so rows never drawn count at the estimate
 * whatever it is when read, and a new average moves them all at no cost.
 */
export class RowOffsets implements RowTops {
  private n = 0;
  /** Per row: its measured height, 0 while it has none. */
  private px = new Float64Array(0);
  /** Fenwick trees (index 1 is the first row) of measured heights and of measured rows. */
  private sums = new Float64Array(1);
  private counts = new Float64Array(1);

  constructor(private readonly heights: RowHeights) {}

  get length(): number {
    return this.n;
  }

  /** Starts over with the rows of `keys`. */
  reset(keys: readonly string[]): void {
    this.n = keys.length;
    this.px = new Float64Array(Math.max(16, keys.length));
    for (let i = 0; i < keys.length; i++) this.px[i] = this.heights.get(keys[i]) ?? 0;
    this.rebuild();
  }

  /** Adds the rows of `keys` from `from` on, after those already held. */
  append(keys: readonly string[], from: number): void {
    for (let i = from; i < keys.length; i++) this.push(this.heights.get(keys[i]) ?? 0);
  }

  /** Row `i` was measured at `px`. */
  measured(i: number, px: number): void {
    if (i < 0 || i >= this.n) return;
    const old = this.px[i];
    this.px[i] = px;
    const counted = (px > 0 ? 1 : 0) - (old > 0 ? 1 : 0);
    for (let k = i + 1; k <= this.n; k += k & -k) {
      this.sums[k] += px - old;
      this.counts[k] += counted;
    }
  }

  top(i: number): number {
    const rows = Math.max(0, Math.min(i, this.n));
    let sum = 0;
    let count = 0;
    for (let k = rows; k > 0; k -= k & -k) {
      sum += this.sums[k];
      count += this.counts[k];
    }
    return count === rows ? sum : sum + (rows - count) * this.heights.estimate();
  }

  private push(px: number): void {
    if (this.n === this.px.length) {
      const grown = new Float64Array(this.px.length * 2 || 16);
      grown.set(this.px);
      this.px = grown;
      this.rebuild();
    }
    const k = ++this.n;
    this.px[k - 1] = px;
    // The node covers the rows below it up to its lowest set bit: their nodes are summed in.
    let sum = px;
    let count = px > 0 ? 1 : 0;
    for (let child = k - 1; child > k - (k & -k); child -= child & -child) {
      sum += this.sums[child];
      count += this.counts[child];
    }
    this.sums[k] = sum;
    this.counts[k] = count;
  }

  // Every node from the rows' heights, in one pass.
  private rebuild(): void {
    const size = this.px.length + 1;
    if (this.sums.length !== size) {
      this.sums = new Float64Array(size);
      this.counts = new Float64Array(size);
    } else {
      this.sums.fill(0);
      this.counts.fill(0);
    }
    for (let k = 1; k <= this.n; k++) {
      const px = this.px[k - 1];
      this.sums[k] += px;
      this.counts[k] += px > 0 ? 1 : 0;
      const up = k + (k & -k);
      if (up <= this.n) {
        this.sums[up] += this.sums[k];
        this.counts[up] += this.counts[k];
      }
    }
  }
}

/** The index of the row that covers `y` (clamped to the list). */
export function rowAt(offsets: RowTops, y: number): number {
  const n = offsets.length;
  if (n <= 0) return 0;
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (offsets.top(mid) <= y) lo = mid;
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
export function rangeAround(offsets: RowTops, top: number, height: number, margin: number): RowRange {
  const n = offsets.length;
  if (n <= 0) return { start: 0, end: 0 };
  const start = rowAt(offsets, Math.max(0, top - margin));
  const end = Math.min(n, rowAt(offsets, top + height + margin) + 1);
  return { start, end };
}

export function covers(outer: RowRange, inner: RowRange): boolean {
  return outer.start <= inner.start && outer.end >= inner.end;
}
