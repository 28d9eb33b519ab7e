import { useEffect, useRef, type ReactNode } from 'react';
import { focusableIn, trapTab } from './focus';

export type DialogProps = {
  /** Accessible name of the dialog: its text, or the id of the heading that names it. */
  label?: string;
  labelledBy?: string;
  onClose: () => void;
  children: ReactNode;
  className?: string;
  /** Backdrop clicks close the dialog unless this is false (a request in flight). */
  dismissible?: boolean;
  /**
   * What on the backdrop closes: a press (the default: a text selection dragged out of the
   * panel does not close it) or a whole click.
   */
  closeOn?: 'press' | 'click';
  /** Classes of the backdrop and of the panel's base, for dialogs with their own frame. */
  backdropClassName?: string;
  panelClassName?: string;
};

/**
 * A modal: Escape and backdrop clicks close it, focus moves in on open, stays inside
 * while open, and returns to where it was on close.
 */
export function Dialog({
  label,
  labelledBy,
  onClose,
  children,
  className,
  dismissible = true,
  closeOn = 'press',
  backdropClassName = 'modal-backdrop',
  panelClassName = 'modal-panel',
}: DialogProps) {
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
      className={backdropClassName}
      onMouseDown={(event) => {
        if (closeOn === 'press' && event.target === event.currentTarget && dismissRef.current) closeRef.current();
      }}
      onClick={(event) => {
        if (closeOn === 'click' && event.target === event.currentTarget && dismissRef.current) closeRef.current();
      }}
    >
      <div
        ref={panel}
        className={className ? `${panelClassName} ${className}` : panelClassName}
        role="dialog"
        aria-modal="true"
        aria-label={labelledBy ? undefined : label}
        aria-labelledby={labelledBy}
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
