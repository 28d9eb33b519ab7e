// Where the member popout opens beside its anchor.
export const POPOUT_WIDTH = 340;
export const POPOUT_HEIGHT = 440;
export const POPOUT_MARGIN = 16;
const GAP = 18;
const LIFT = 24;

export interface AnchorRect {
  top: number;
  right: number;
  left: number;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), Math.max(lo, hi));

/** Right of the anchor when the card fits there, else left of it; always inside the window. */
export function popoutPosition(
  anchor: AnchorRect,
  card: { width: number; height: number },
  viewport: { width: number; height: number },
): { top: number; left: number } {
  const m = POPOUT_MARGIN;
  const top = clamp(anchor.top - LIFT, m, Math.max(m, viewport.height - card.height - m));
  const right = anchor.right + GAP;
  const left =
    right + card.width <= viewport.width - m
      ? right
      : clamp(anchor.left - card.width - GAP, m, Math.max(m, viewport.width - card.width - m));
  return { top, left };
}
