import { DRAG_PREVIEW_OFFSET_PX } from '../foundation/shell/ui/pointerDrag';

/** What follows the pointer during a drag in the channel sidebar: a mark, the name and what a drop does. */
export function DragPreview({ at, mark, name, label }: { at: { x: number; y: number }; mark: string; name: string; label: string }) {
  return (
    <div className="channel-drag-preview" style={{ left: at.x + DRAG_PREVIEW_OFFSET_PX, top: at.y + DRAG_PREVIEW_OFFSET_PX }} aria-hidden="true">
      <span className="channel-drag-mark">{mark}</span>
      <span className="channel-drag-text">
        <strong>{name}</strong>
        <span>{label}</span>
      </span>
    </div>
  );
}
