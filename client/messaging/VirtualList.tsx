// A vertical list that renders only the rows near the viewport. Row heights are
// measured as rows appear (and whenever they resize); until then they are estimated.
// After every change of rows or heights the scroll position is corrected so the row
// the reader looks at stays in place, or the end stays in view when it was in view.
import {
  forwardRef,
  useCallback,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type UIEvent,
} from 'react';
import { buildLayout, indexKeys, captureAnchor, restoreAnchor, totalHeight, visibleRange, type RowLayout } from './virtualLayout';

export interface VirtualListHandle {
  element(): HTMLDivElement | null;
  scrollToBottom(behavior: ScrollBehavior): void;
  /** Brings the row to the middle of the viewport, rendering it first when needed. */
  revealKey(key: string, behavior: ScrollBehavior): void;
}

export interface VirtualListProps {
  keys: readonly string[];
  estimateHeight(index: number): number;
  renderRow(index: number): ReactNode;
  top?: ReactNode;
  bottom?: ReactNode;
  onScroll?(element: HTMLDivElement): void;
  className?: string;
  /** Rows are rendered this far beyond the viewport. */
  overscanPx?: number;
  ariaLabel?: string;
}

interface Frame {
  layout: RowLayout;
  rowsTop: number;
  rowsBottom: number;
  scrollTop: number;
}

const NEAR_EDGE_PX = 200;

export const VirtualList = forwardRef<VirtualListHandle, VirtualListProps>(function VirtualList(
  { keys, estimateHeight, renderRow, top, bottom, onScroll, className, overscanPx = 500, ariaLabel },
  ref,
) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const topRef = useRef<HTMLDivElement>(null);
  const bottomRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<HTMLDivElement>(null);
  const frameRef = useRef<HTMLDivElement>(null);
  const heights = useRef(new Map<string, number>());
  const frame = useRef<Frame | null>(null);
  const pendingReveal = useRef<{ key: string; behavior: ScrollBehavior } | null>(null);
  const [version, setVersion] = useState(0);
  const [range, setRange] = useState({ start: 0, end: 0 });

  const estimate = useRef(estimateHeight);
  estimate.current = estimateHeight;
  // Heights change far more often than keys: the key index is kept across height changes.
  const keyIndex = useMemo(() => indexKeys(keys), [keys]);
  const layout = useMemo(
    () => buildLayout(keys, (key, index) => heights.current.get(key) ?? estimate.current(index), keyIndex),
    // version: measured heights changed
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [keys, keyIndex, version],
  );
  const layoutRef = useRef(layout);
  layoutRef.current = layout;

  /** Rows the viewport needs now; the rendered range is widened so small scrolls need no render. */
  const wantedRange = useCallback((el: HTMLDivElement, current: RowLayout, rowsTop: number) => {
    const needed = visibleRange(current, el.scrollTop, el.clientHeight, rowsTop, NEAR_EDGE_PX);
    return { needed, wide: visibleRange(current, el.scrollTop, el.clientHeight, rowsTop, overscanPx) };
  }, [overscanPx]);

  const syncRange = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    const rowsTop = frameRef.current?.offsetTop ?? 0;
    const current = layoutRef.current;
    const { needed, wide } = wantedRange(el, current, rowsTop);
    setRange((r) => {
      const covers = r.start <= needed.start && r.end >= needed.end && r.end <= current.keys.length;
      return covers && r.end - r.start <= (wide.end - wide.start) * 2 ? r : wide;
    });
  }, [wantedRange]);

  const observer = useMemo(
    () =>
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver((entries) => {
            let changed = false;
            for (const entry of entries) {
              const key = (entry.target as HTMLElement).dataset.rowKey;
              if (!key) continue;
              const height = (entry.target as HTMLElement).offsetHeight;
              if (height > 0 && heights.current.get(key) !== height) changed = true;
            }
            if (changed) setVersion((v) => v + 1);
          }),
    [],
  );
  useLayoutEffect(() => () => observer?.disconnect(), [observer]);

  // eslint-disable-next-line react-hooks/exhaustive-deps -- runs after every render on purpose: it re-anchors the scroll position whenever rows or heights moved
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const rowsTop = frameRef.current?.offsetTop ?? 0;
    const rowsBottom = bottomRef.current?.offsetHeight ?? 0;
    const previous = frame.current;
    if (previous && (previous.layout !== layout || previous.rowsTop !== rowsTop || previous.rowsBottom !== rowsBottom)) {
      const anchor = captureAnchor(previous.layout, {
        scrollTop: previous.scrollTop,
        clientHeight: el.clientHeight,
        rowsTop: previous.rowsTop,
        rowsBottom: previous.rowsBottom,
      });
      const target = restoreAnchor(anchor, layout, { clientHeight: el.clientHeight, rowsTop, rowsBottom });
      if (target !== null && Math.abs(el.scrollTop - target) > 0.5) el.scrollTop = target;
    }
    frame.current = { layout, rowsTop, rowsBottom, scrollTop: el.scrollTop };

    // Measure what is rendered; a change re-lays out before paint.
    let changed = false;
    const rows = rowsRef.current?.children ?? [];
    for (let i = 0; i < rows.length; i += 1) {
      const row = rows[i] as HTMLElement;
      const key = row.dataset.rowKey;
      if (!key) continue;
      observer?.observe(row);
      const height = row.offsetHeight;
      if (height > 0 && heights.current.get(key) !== height) {
        heights.current.set(key, height);
        changed = true;
      }
    }
    if (changed) {
      setVersion((v) => v + 1);
      return;
    }

    const reveal = pendingReveal.current;
    if (reveal) {
      const row = rowsRef.current?.querySelector<HTMLElement>(`[data-row-key="${CSS.escape(reveal.key)}"]`);
      if (row) {
        pendingReveal.current = null;
        row.scrollIntoView({ block: 'center', behavior: reveal.behavior });
      }
    }
    syncRange();
  });

  const handleScroll = useCallback(
    (event: UIEvent<HTMLDivElement>) => {
      const el = event.currentTarget;
      if (frame.current) frame.current.scrollTop = el.scrollTop;
      syncRange();
      onScroll?.(el);
    },
    [onScroll, syncRange],
  );

  useImperativeHandle(
    ref,
    () => ({
      element: () => scrollRef.current,
      scrollToBottom: (behavior) => {
        const el = scrollRef.current;
        if (!el) return;
        const max = el.scrollHeight - el.clientHeight;
        if (behavior === 'auto') {
          el.scrollTop = max;
          if (frame.current) frame.current.scrollTop = el.scrollTop;
          syncRange();
        } else el.scrollTo({ top: max, behavior });
      },
      revealKey: (key, behavior) => {
        const el = scrollRef.current;
        const index = layoutRef.current.indexOf.get(key);
        if (!el || index === undefined) return;
        const rowsTop = frameRef.current?.offsetTop ?? 0;
        const current = layoutRef.current;
        const rendered = rowsRef.current?.querySelector<HTMLElement>(`[data-row-key="${CSS.escape(key)}"]`);
        if (rendered) {
          rendered.scrollIntoView({ block: 'center', behavior });
          return;
        }
        // Far away: move there at once so the row renders, then centre it for real.
        const rowTop = rowsTop + current.offsets[index];
        const rowHeight = current.offsets[index + 1] - current.offsets[index];
        el.scrollTop = Math.max(0, rowTop + rowHeight / 2 - el.clientHeight / 2);
        if (frame.current) frame.current.scrollTop = el.scrollTop;
        pendingReveal.current = { key, behavior };
        syncRange();
        setVersion((v) => v + 1);
      },
    }),
    [syncRange],
  );

  const n = keys.length;
  const start = Math.min(range.start, n);
  const end = Math.min(Math.max(range.end, start), n);
  const total = totalHeight(layout);
  const rows: ReactNode[] = [];
  for (let i = start; i < end; i += 1) {
    rows.push(
      <div key={keys[i]} data-row-key={keys[i]} className="virtual-row">
        {renderRow(i)}
      </div>,
    );
  }

  return (
    <div ref={scrollRef} className={className ? `virtual-scroll ${className}` : 'virtual-scroll'} onScroll={handleScroll} aria-label={ariaLabel} role="log">
      {/* Short lists sit at the bottom, next to the composer. */}
      <div className="virtual-content">
        <div ref={topRef} className="virtual-top">
          {top}
        </div>
        <div ref={frameRef} className="virtual-rows-frame" style={{ height: total }}>
          <div ref={rowsRef} className="virtual-rows" style={{ transform: `translateY(${n === 0 ? 0 : layout.offsets[start]}px)` }}>
            {rows}
          </div>
        </div>
        <div ref={bottomRef} className="virtual-bottom">
          {bottom}
        </div>
      </div>
    </div>
  );
});
