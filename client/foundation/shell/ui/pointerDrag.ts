// Press-and-drag inside the page: a primary-button press is tracked, becomes a drag after a few
// pixels of movement, follows the pointer (for a preview) and reports the drop target under it.
// The sidebar's structure editing and the move of people between voice channels share it.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';

export const DRAG_THRESHOLD_PX = 6;
/** Distance of a drag preview from the pointer. */
export const DRAG_PREVIEW_OFFSET_PX = 8;

export interface PointerDrag<Item, Target> {
  item: Item;
  startX: number;
  startY: number;
  started: boolean;
  target: Target | null;
  x: number;
  y: number;
}

export interface PointerDragOptions<Item, Target> {
  /** Class the body carries while a drag runs (cursor and hover rules). */
  bodyClass: string;
  /** The drop target for the element under the pointer, or null where nothing may be dropped. */
  targetAt: (element: Element | null, item: Item) => Target | null;
  onDrop: (item: Item, target: Target) => void;
}

export interface PointerDragHandle<Item, Target> {
  drag: PointerDrag<Item, Target> | null;
  /** Starts tracking a press (primary button only). */
  press: (item: Item, event: ReactPointerEvent) => void;
  /** True for the click that ends a drag, which must not also select what it landed on. */
  clickSuppressed: () => boolean;
}

export function usePointerDrag<Item, Target>(options: PointerDragOptions<Item, Target>): PointerDragHandle<Item, Target> {
  const [drag, setDrag] = useState<PointerDrag<Item, Target> | null>(null);
  const dragRef = useRef<PointerDrag<Item, Target> | null>(null);
  const swallowClick = useRef(false);
  const optionsRef = useRef(options);
  optionsRef.current = options;

  const setDragState = (next: PointerDrag<Item, Target> | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  const endDrag = useCallback(() => {
    if (dragRef.current?.started) document.body.classList.remove(optionsRef.current.bodyClass);
    setDragState(null);
  }, []);

  const tracking = drag !== null;
  useEffect(() => {
    if (!tracking) return;
    const onMove = (event: PointerEvent) => {
      const current = dragRef.current;
      if (!current) return;
      if (event.buttons === 0) return endDrag();
      let started = current.started;
      if (!started && Math.hypot(event.clientX - current.startX, event.clientY - current.startY) >= DRAG_THRESHOLD_PX) {
        started = true;
        document.body.classList.add(optionsRef.current.bodyClass);
      }
      if (!started) return;
      const target = optionsRef.current.targetAt(document.elementFromPoint(event.clientX, event.clientY), current.item);
      setDragState({ ...current, started, x: event.clientX, y: event.clientY, target });
    };
    const onUp = () => {
      const current = dragRef.current;
      endDrag();
      if (!current?.started) return;
      swallowClick.current = true;
      window.setTimeout(() => (swallowClick.current = false), 0);
      if (current.target !== null) optionsRef.current.onDrop(current.item, current.target);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', endDrag);
    window.addEventListener('blur', endDrag);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', endDrag);
      window.removeEventListener('blur', endDrag);
    };
  }, [tracking, endDrag]);

  useEffect(() => () => document.body.classList.remove(optionsRef.current.bodyClass), []);

  const press = useCallback((item: Item, event: ReactPointerEvent) => {
    if (event.button !== 0) return;
    setDragState({ item, startX: event.clientX, startY: event.clientY, started: false, target: null, x: event.clientX, y: event.clientY });
  }, []);

  const clickSuppressed = useCallback(() => swallowClick.current, []);

  return { drag, press, clickSuppressed };
}
