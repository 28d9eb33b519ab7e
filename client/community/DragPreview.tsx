import { DRAG_PREVIEW_OFFSET_PX } from '../foundation/shell/ui/pointerDrag';

/** Widest a preview gets (matches its style); near the window's right edge it goes left of the pointer. */
const PREVIEW_MAX_WIDTH = 240;

/** What follows the pointer during a drag in the channel sidebar: a mark, the name and what a drop does. */
export function DragPreview({ at, mark, name, label }: { at: { x: number; y: number }; mark: string; name: string; label: string }) {
  const flip = at.x + DRAG_PREVIEW_OFFSET_PX + PREVIEW_MAX_WIDTH > window.innerWidth;
  const style = flip
    ? { right: window.innerWidth - at.x + DRAG_PREVIEW_OFFSET_PX, top: at.y + DRAG_PREVIEW_OFFSET_PX }
    : { left: at.x + DRAG_PREVIEW_OFFSET_PX, top: at.y + DRAG_PREVIEW_OFFSET_PX };
  return (
    <div className="channel-drag-preview" style={{ ...style, maxWidth: PREVIEW_MAX_WIDTH }} aria-hidden="true">
      <span className="channel-drag-mark">{mark}</span>
      <span className="channel-drag-text">
        <strong>{name}</strong>
        <span>{label}</span>
      </span>
    </div>
  );
}
