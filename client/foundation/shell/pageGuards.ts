// Keeps the page behaving like an application: no reload, no developer tools,
// no page source, no browser context menu outside text fields.

export interface KeyCombo {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

/** Whether a key press must be swallowed. */
export function isBlockedKey(event: KeyCombo): boolean {
  const key = (event.key ?? '').toLowerCase();
  const modifier = !!(event.metaKey || event.ctrlKey);
  if (modifier && key === 'r') return true;
  if (key === 'f5' || key === 'f12') return true;
  if (event.metaKey && event.altKey && key === 'i') return true;
  if (event.ctrlKey && event.shiftKey && (key === 'i' || key === 'j')) return true;
  if (modifier && key === 'u') return true;
  return false;
}

/** The browser's own context menu stays available in text inputs only. */
export function allowsNativeContextMenu(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const element = target as HTMLElement;
  if (element.tagName === 'INPUT' || element.tagName === 'TEXTAREA') return true;
  return element.isContentEditable === true;
}

/**
 * Files dropped outside a drop zone must not open in the window: whatever a zone did not take
 * is refused here (zones handle the event first, before it bubbles to the window).
 */
export function refuseStrayDrop(event: Pick<DragEvent, 'defaultPrevented' | 'preventDefault' | 'dataTransfer'>): void {
  if (event.defaultPrevented) return;
  event.preventDefault();
  if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
}

/** Installs the guards on the window; returns their removal. */
export function installPageGuards(target: Window = window): () => void {
  const onContextMenu = (event: MouseEvent) => {
    if (!allowsNativeContextMenu(event.target)) event.preventDefault();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (isBlockedKey(event)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  target.addEventListener('contextmenu', onContextMenu);
  target.addEventListener('keydown', onKeyDown, true);
  target.addEventListener('dragover', refuseStrayDrop);
  target.addEventListener('drop', refuseStrayDrop);
  return () => {
    target.removeEventListener('dragover', refuseStrayDrop);
    target.removeEventListener('drop', refuseStrayDrop);
    target.removeEventListener('contextmenu', onContextMenu);
    target.removeEventListener('keydown', onKeyDown, true);
  };
}
