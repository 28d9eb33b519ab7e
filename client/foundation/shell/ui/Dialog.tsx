import { useEffect, useRef, type ReactNode } from 'react';
import { focusableIn, trapTab } from './focus';

export interface DialogProps {
  /** Accessible name of the dialog. */
  label: string;
  onClose: () => void;
  children: ReactNode;
  className?: string;
  /** Backdrop clicks close the dialog unless this is false (a request in flight). */
  dismissible?: boolean;
}

/**
 * A modal: Escape and backdrop clicks close it, focus moves in on open, stays inside
 * while open, and returns to where it was on close.
 */
export function Dialog({ label, onClose, children, className, dismissible = true }: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const dismissRef = useRef(dismissible);
  dismissRef.current = dismissible;

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const root = panel.current;
    if (root && !root.contains(document.activeElement)) {
      const preferred = root.querySelector<HTMLElement>('[data-autofocus]') ?? focusableIn(root)[0] ?? root;
      preferred.focus();
    }
    return () => {
      if (previous && previous.isConnected) previous.focus();
    };
  }, []);

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && dismissRef.current) closeRef.current();
      }}
    >
      <div
        ref={panel}
        className={className ? `modal-panel ${className}` : 'modal-panel'}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.stopPropagation();
            if (dismissRef.current) closeRef.current();
            return;
          }
          if (panel.current) trapTab(event, panel.current);
        }}
      >
        {children}
      </div>
    </div>
  );
}
