import type { ReactNode } from 'react';

/** A vertical list of tabs; the arrow keys move between them. */
export function TabNav<T extends string>({
  tabs,
  active,
  onSelect,
  children,
}: {
  tabs: readonly T[];
  active: T;
  onSelect: (tab: T) => void;
  /** The label (and icon) of one tab. */
  children: (tab: T) => ReactNode;
}) {
  return (
    <div className="settings-nav" role="tablist" aria-orientation="vertical">
      {tabs.map((name) => (
        <button
          key={name}
          type="button"
          role="tab"
          aria-selected={active === name}
          className={`settings-nav-item${active === name ? ' is-active' : ''}`}
          onClick={() => onSelect(name)}
          onKeyDown={(event) => {
            if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
            event.preventDefault();
            const next = tabs[(tabs.indexOf(name) + (event.key === 'ArrowDown' ? 1 : tabs.length - 1)) % tabs.length]!;
            onSelect(next);
            const siblings = event.currentTarget.parentElement?.querySelectorAll<HTMLElement>('[role="tab"]');
            siblings?.[tabs.indexOf(next)]?.focus();
          }}
        >
          {children(name)}
        </button>
      ))}
    </div>
  );
}
