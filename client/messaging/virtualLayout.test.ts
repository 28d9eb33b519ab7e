import { describe, expect, it } from 'vitest';
import { buildLayout, captureAnchor, restoreAnchor, rowAt, visibleRange } from './virtualLayout';

const keys = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => `m${from + i}`);
const heights = (map: Record<string, number>, fallback = 40) => (key: string) => map[key] ?? fallback;
const frame = { clientHeight: 400, rowsTop: 48, rowsBottom: 16 };

describe('virtual layout', () => {
  it('finds rows by offset and widens the window by the overscan', () => {
    const layout = buildLayout(keys(1, 100), heights({ m1: 100 }));
    expect([rowAt(layout, 0), rowAt(layout, 99), rowAt(layout, 100), rowAt(layout, 1e9)]).toEqual([0, 0, 1, 99]);
    expect(visibleRange(layout, 48 + 100 + 400, 400, 48, 0)).toEqual({ start: 11, end: 22 });
    expect(visibleRange(layout, 48 + 100 + 400, 400, 48, 80)).toEqual({ start: 9, end: 24 });
    expect(visibleRange(buildLayout([], () => 40), 0, 400, 48, 80)).toEqual({ start: 0, end: 0 });
  });

  // Each case: a change of the list or of measured heights; the row the reader was
  // looking at must stay at the same distance from the top edge.
  it.each([
    {
      name: 'an older page is added above',
      before: buildLayout(keys(51, 100), heights({})),
      after: buildLayout(keys(1, 100), heights({ m10: 90 })),
      scrollTop: 48 + 40 * 5 + 12,
      expectTop: 48 + 40 * 49 + 90 + 40 * 5 + 12,
    },
    {
      name: 'a row above the reader grows when measured',
      before: buildLayout(keys(1, 100), heights({})),
      after: buildLayout(keys(1, 100), heights({ m3: 140 })),
      scrollTop: 48 + 40 * 20,
      expectTop: 48 + 40 * 20 + 100,
    },
    {
      name: 'a row below the reader grows',
      before: buildLayout(keys(1, 100), heights({})),
      after: buildLayout(keys(1, 100), heights({ m60: 300 })),
      scrollTop: 48 + 40 * 20,
      expectTop: 48 + 40 * 20,
    },
    {
      name: 'the row at the top edge grows (the middle row stays put)',
      before: buildLayout(keys(1, 100), heights({})),
      after: buildLayout(keys(1, 100), heights({ m21: 200 })),
      scrollTop: 48 + 40 * 20 + 10,
      expectTop: 48 + 40 * 20 + 10 + 160,
    },
    {
      name: 'the middle row grows (its top stays put)',
      before: buildLayout(keys(1, 100), heights({})),
      after: buildLayout(keys(1, 100), heights({ m26: 200 })),
      scrollTop: 48 + 40 * 20 + 10,
      expectTop: 48 + 40 * 20 + 10,
    },
    {
      name: 'the first loaded row loses its header when older rows arrive',
      before: buildLayout(keys(51, 100), heights({ m51: 70 })),
      after: buildLayout(keys(1, 100), heights({ m51: 40 })),
      scrollTop: 0,
      expectTop: 40 * 50 - 30,
    },
    {
      name: 'a row above is deleted',
      before: buildLayout(keys(1, 100), heights({})),
      after: buildLayout(keys(1, 100).filter((k) => k !== 'm2'), heights({})),
      scrollTop: 48 + 40 * 20,
      expectTop: 48 + 40 * 19,
    },
    {
      name: 'at the end it stays at the end when a new row arrives',
      before: buildLayout(keys(1, 100), heights({})),
      after: buildLayout(keys(1, 101), heights({ m101: 120 })),
      scrollTop: 48 + 4000 + 16 - 400,
      expectTop: 48 + 4000 + 120 + 16 - 400,
    },
  ])('$name', ({ before, after, scrollTop, expectTop }) => {
    const anchor = captureAnchor(before, { ...frame, scrollTop });
    expect(restoreAnchor(anchor, after, frame)).toBe(expectTop);
  });

  it('clamps to the scrollable range and gives up when the anchor row is gone', () => {
    const before = buildLayout(keys(1, 100), heights({}));
    const anchor = captureAnchor(before, { ...frame, scrollTop: 48 + 40 * 50 });
    expect(restoreAnchor(anchor, buildLayout(keys(1, 10), heights({})), frame)).toBeNull();
    const top = captureAnchor(before, { ...frame, scrollTop: 0 });
    expect(restoreAnchor(top, buildLayout(keys(1, 100), heights({ m1: 10 })), frame)).toBe(0);
  });
});
