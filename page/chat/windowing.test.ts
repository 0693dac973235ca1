import { describe, expect, test } from 'vitest';
import { DEFAULT_ROW_PX, rangeAround, RowHeights, rowAt, RowOffsets, type RowTops } from './windowing';

/** The tops of `keys` at the heights known now. */
function offsetsOf(keys: readonly string[], heights: RowHeights): RowOffsets {
  const offsets = new RowOffsets(heights);
  offsets.reset(keys);
  return offsets;
}

const tops = (o: RowTops) => Array.from({ length: o.length + 1 }, (_, i) => o.top(i));

function heights(entries: Record<string, number>): RowHeights {
  const h = new RowHeights();
  for (const [k, px] of Object.entries(entries)) h.set(k, px);
  return h;
}

describe('row heights', () => {
  test('rows never drawn count at the average of those measured, or the default before any', () => {
    expect(tops(offsetsOf(['a', 'b'], new RowHeights()))).toEqual([0, DEFAULT_ROW_PX, 2 * DEFAULT_ROW_PX]);
    const h = heights({ a: 10, c: 30 });
    expect(tops(offsetsOf(['a', 'b', 'c'], h))).toEqual([0, 10, 30, 60]);
    expect(h.set('a', 10)).toBe(false);
    expect(h.set('a', 50)).toBe(true);
    expect(h.estimate()).toBe(40);
    h.keepOnly(new Set(['c']));
    expect([h.get('a'), h.estimate()]).toEqual([undefined, 30]);
  });

  test('kept up through appends and measurements, the tops match a count from scratch', () => {
    // Rows go in at the end a few at a time (past the first capacities), rows in the middle and
    // at the start are measured afterwards, and the average moves the rows never measured.
    const h = new RowHeights();
    const keys: string[] = [];
    const kept = new RowOffsets(h);
    kept.reset(keys);
    const measure = (i: number, px: number) => {
      h.set(keys[i], px);
      kept.measured(i, px);
    };
    for (let i = 0; i < 70; i++) {
      keys.push(`k${i}`);
      if (i % 3 === 0) h.set(`k${i}`, 20 + (i % 7));
      if (i % 9 === 8) kept.append(keys, kept.length);
    }
    kept.append(keys, kept.length);
    measure(33, 100);
    measure(0, 5);
    measure(33, 50);
    measure(69, 1);
    expect(tops(kept)).toEqual(tops(offsetsOf(keys, h)));
    expect(rowAt(kept, kept.top(34) - 0.5)).toBe(33);
  });
});

describe('the drawn range', () => {
  // Rows of 10, 20, 30, 40 px: tops 0, 10, 30, 60; total 100.
  const offsets = offsetsOf(['a', 'b', 'c', 'd'], heights({ a: 10, b: 20, c: 30, d: 40 }));
  test.each`
    y      | row
    ${-5}  | ${0}
    ${0}   | ${0}
    ${9}   | ${0}
    ${10}  | ${1}
    ${59}  | ${2}
    ${60}  | ${3}
    ${500} | ${3}
  `('y $y is in row $row', ({ y, row }) => {
    expect(rowAt(offsets, y)).toBe(row);
  });

  test.each`
    top   | height | margin | start | end
    ${0}  | ${15}  | ${0}   | ${0}  | ${2}
    ${30} | ${20}  | ${0}   | ${2}  | ${3}
    ${30} | ${20}  | ${15}  | ${1}  | ${4}
    ${90} | ${50}  | ${0}   | ${3}  | ${4}
  `('top $top, height $height, margin $margin draws rows $start up to $end', ({ top, height, margin, start, end }) => {
    expect(rangeAround(offsets, top, height, margin)).toEqual({ start, end });
  });

  test('an empty list draws nothing', () => {
    expect(rangeAround(offsetsOf([], new RowHeights()), 0, 500, 100)).toEqual({ start: 0, end: 0 });
  });
});
