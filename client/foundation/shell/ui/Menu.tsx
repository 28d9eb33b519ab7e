import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export interface MenuItem {
  key: string;
  label: string;
  onSelect: () => void;
  disabled?: boolean;
  danger?: boolean;
  active?: boolean;
  /** Drawn before the label (a presence dot, an icon). */
  leading?: ReactNode;
  separatorBefore?: boolean;
}

export interface MenuProps {
  items: MenuItem[];
  onClose: () => void;
  label: string;
  /** Pointer position for context menus; without it the menu is placed by its CSS class. */
  at?: { x: number; y: number };
  /** The menu is kept this far from the window's right and bottom edges. */
  margin?: { right: number; bottom: number };
  className?: string;
}

/**
 * A menu: arrow keys, Home and End move between items, Enter or Space chooses, Escape,
 * a mouse-down outside, a resize or the window losing focus close it.
 */
export function Menu({ items, onClose, label, at, margin, className }: MenuProps) {
  const root = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const [position, setPosition] = useState(at ? clampToWindow(at, margin) : null);

  useLayoutEffect(() => {
    if (at) setPosition(clampToWindow(at, margin));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- callers pass fresh objects each render; only the coordinates matter
  }, [at?.x, at?.y, margin?.right, margin?.bottom]);

  useEffect(() => {
    const first = root.current?.querySelector<HTMLElement>('[role="menuitem"]:not([disabled]), [role="menuitemradio"]:not([disabled])');
    first?.focus();
    const close = () => closeRef.current();
    const onMouseDown = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) close();
    };
    document.addEventListener('mousedown', onMouseDown, true);
    window.addEventListener('resize', close);
    window.addEventListener('blur', close);
    return () => {
      document.removeEventListener('mousedown', onMouseDown, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', close);
    };
  }, []);

  const move = (step: number | 'first' | 'last') => {
    const list = Array.from(
      root.current?.querySelectorAll<HTMLElement>('[role="menuitem"]:not([disabled]), [role="menuitemradio"]:not([disabled])') ?? [],
    );
    if (list.length === 0) return;
    const index = list.indexOf(document.activeElement as HTMLElement);
    let next: number;
    if (step === 'first') next = 0;
    else if (step === 'last') next = list.length - 1;
    else next = index < 0 ? 0 : (index + step + list.length) % list.length;
    list[next].focus();
  };

  return (
    <div
      ref={root}
      className={className ? `menu ${className}` : 'menu'}
      role="menu"
      aria-label={label}
      style={position ? { position: 'fixed', left: position.x, top: position.y } : undefined}
      onContextMenu={(event) => event.preventDefault()}
      onKeyDown={(event) => {
        if (event.key === 'ArrowDown') move(1);
        else if (event.key === 'ArrowUp') move(-1);
        else if (event.key === 'Home') move('first');
        else if (event.key === 'End') move('last');
        else if (event.key === 'Escape' || event.key === 'Tab') closeRef.current();
        else return;
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      {items.map((item) => (
        <div key={item.key} className="menu-group">
          {item.separatorBefore ? <div className="menu-separator" role="separator" /> : null}
          <button
            type="button"
            role={item.active === undefined ? 'menuitem' : 'menuitemradio'}
            aria-checked={item.active === undefined ? undefined : item.active}
            className={`menu-item${item.danger ? ' is-danger' : ''}${item.active ? ' is-active' : ''}`}
            disabled={item.disabled}
            tabIndex={-1}
            onClick={() => {
              closeRef.current();
              item.onSelect();
            }}
          >
            {item.leading}
            <span className="menu-item-label">{item.label}</span>
          </button>
        </div>
      ))}
    </div>
  );
}

/** Keeps a menu opened at the pointer inside the window. */
export function clampToWindow(at: { x: number; y: number }, margin?: { right: number; bottom: number }) {
  if (!margin || typeof window === 'undefined') return at;
  return {
    x: Math.max(0, Math.min(at.x, window.innerWidth - margin.right)),
    y: Math.max(0, Math.min(at.y, window.innerHeight - margin.bottom)),
  };
}
