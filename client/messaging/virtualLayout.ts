// Geometry of the virtualised timeline: row offsets from measured or estimated heights,
// the rows near the viewport, and the scroll position that keeps the reader's place
// when rows above change height or older rows are added.

export interface RowLayout {
  keys: readonly string[];
  /** offsets[i] = top of row i relative to the first row; offsets[n] = total height. */
  offsets: Float64Array;
  indexOf: Map<string, number>;
}

export function indexKeys(keys: readonly string[]): Map<string, number> {
  const indexOf = new Map<string, number>();
  for (let i = 0; i < keys.length; i += 1) indexOf.set(keys[i], i);
  return indexOf;
}

/** Offsets from heights; pass the key index when the keys did not change since it was built. */
export function buildLayout(
  keys: readonly string[],
  heightOf: (key: string, index: number) => number,
  indexOf: Map<string, number> = indexKeys(keys),
): RowLayout {
  const offsets = new Float64Array(keys.length + 1);
  for (let i = 0; i < keys.length; i += 1) offsets[i + 1] = offsets[i] + heightOf(keys[i], i);
  return { keys, offsets, indexOf };
}

export function totalHeight(layout: RowLayout): number {
  return layout.offsets[layout.keys.length];
}

/** Index of the row that contains y (clamped to the list). */
export function rowAt(layout: RowLayout, y: number): number {
  const n = layout.keys.length;
  if (n === 0) return 0;
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (layout.offsets[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** Rows [start, end) that meet the viewport widened by overscan on both sides. */
export function visibleRange(layout: RowLayout, scrollTop: number, viewportHeight: number, rowsTop: number, overscan: number) {
  const n = layout.keys.length;
  if (n === 0) return { start: 0, end: 0 };
  const from = scrollTop - rowsTop - overscan;
  const to = scrollTop - rowsTop + viewportHeight + overscan;
  const start = rowAt(layout, Math.max(0, from));
  let end = rowAt(layout, Math.max(0, to)) + 1;
  if (end > n) end = n;
  return { start, end };
}

export type ScrollAnchor = { kind: 'bottom' } | { kind: 'row'; key: string; delta: number } | null;

export interface Viewport {
  scrollTop: number;
  clientHeight: number;
  /** Content above the first row (top controls, padding). */
  rowsTop: number;
  /** Content below the last row. */
  rowsBottom: number;
}

export const BOTTOM_STICK_PX = 2;

/**
 * What the reader is looking at: the end of the list, or the row in the middle of the
 * view and its distance from the top edge. The middle row is taken (not the top one) so
 * that a change of the first rows themselves, such as a header merging into an older
 * group, does not move what is being read.
 */
export function captureAnchor(layout: RowLayout, view: Viewport): ScrollAnchor {
  const n = layout.keys.length;
  if (n === 0) return null;
  const scrollHeight = view.rowsTop + totalHeight(layout) + view.rowsBottom;
  if (scrollHeight - view.scrollTop - view.clientHeight <= BOTTOM_STICK_PX) return { kind: 'bottom' };
  const y = view.scrollTop - view.rowsTop + view.clientHeight / 2;
  let index = rowAt(layout, Math.max(0, y));
  while (index < n - 1 && layout.offsets[index + 1] <= y) index += 1;
  return { kind: 'row', key: layout.keys[index], delta: view.rowsTop + layout.offsets[index] - view.scrollTop };
}

/** The scroll position that puts the anchor back where it was, or null when it cannot be placed. */
export function restoreAnchor(anchor: ScrollAnchor, layout: RowLayout, view: Omit<Viewport, 'scrollTop'>): number | null {
  if (!anchor) return null;
  const scrollHeight = view.rowsTop + totalHeight(layout) + view.rowsBottom;
  const max = Math.max(0, scrollHeight - view.clientHeight);
  if (anchor.kind === 'bottom') return max;
  const index = layout.indexOf.get(anchor.key);
  if (index === undefined) return null;
  const top = view.rowsTop + layout.offsets[index] - anchor.delta;
  return Math.min(max, Math.max(0, top));
}
