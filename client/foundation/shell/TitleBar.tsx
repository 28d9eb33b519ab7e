import './TitleBar.css';
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { appWindow, isInHost } from '../host';
import { Icon } from './ui/Icon';

const DRAG_THRESHOLD_PX = 4;

const warn = (what: string) => (error: unknown) => console.warn(`[app] ${what}`, error);

/** The custom window frame: brand, drag region and, inside the host, the window buttons. */
export function TitleBar() {
  const inHost = isInHost();
  const [maximized, setMaximized] = useState(false);
  const press = useRef<{ x: number; y: number } | null>(null);

  useEffect(() => {
    if (!inHost) return undefined;
    let cancelled = false;
    let unlisten: (() => void) | null = null;
    const read = () => {
      appWindow
        .isMaximized()
        .then((value) => {
          if (!cancelled) setMaximized(value);
        })
        .catch(warn('reading the window state failed'));
    };
    read();
    window.addEventListener('resize', read);
    appWindow
      .onResized(read)
      .then((off) => {
        if (cancelled) off();
        else unlisten = off;
      })
      .catch(warn('following window resizes failed'));
    return () => {
      cancelled = true;
      window.removeEventListener('resize', read);
      unlisten?.();
    };
  }, [inHost]);

  const toggleMaximize = () => {
    appWindow
      .toggleMaximize()
      .then(() => appWindow.isMaximized())
      .then(setMaximized)
      .catch(warn('maximising failed'));
  };

  const dragHandlers = inHost
    ? {
        onMouseDown: (event: ReactMouseEvent) => {
          if (event.button !== 0 || event.detail > 1) return;
          press.current = { x: event.clientX, y: event.clientY };
        },
        onMouseMove: (event: ReactMouseEvent) => {
          const start = press.current;
          if (!start) return;
          if ((event.buttons & 1) === 0) {
            press.current = null;
            return;
          }
          if (Math.abs(event.clientX - start.x) >= DRAG_THRESHOLD_PX || Math.abs(event.clientY - start.y) >= DRAG_THRESHOLD_PX) {
            press.current = null;
            appWindow.startDragging().catch(warn('moving the window failed'));
          }
        },
        onMouseUp: () => {
          press.current = null;
        },
        onMouseLeave: () => {
          press.current = null;
        },
        onDoubleClick: () => {
          press.current = null;
          toggleMaximize();
        },
      }
    : {};

  return (
    <header className="desktop-titlebar">
      <div className="titlebar-brand" {...dragHandlers}>
        <span className="brand-mark is-animated" aria-hidden="true" />
        <span className="titlebar-name">Parlint</span>
      </div>
      <div className="titlebar-drag" {...dragHandlers} />
      {inHost ? (
        <div className="titlebar-controls">
          <button
            type="button"
            className="titlebar-button"
            title="Küçült"
            aria-label="Küçült"
            onClick={() => appWindow.minimize().catch(warn('minimising failed'))}
          >
            <Icon name="minimize" size={14} />
          </button>
          <button
            type="button"
            className="titlebar-button"
            title={maximized ? 'Eski boyuta getir' : 'Büyüt'}
            aria-label={maximized ? 'Eski boyuta getir' : 'Büyüt'}
            onClick={toggleMaximize}
          >
            <Icon name={maximized ? 'restore' : 'maximize'} size={14} />
          </button>
          <button
            type="button"
            className="titlebar-button is-close"
            title="Kapat"
            aria-label="Kapat"
            onClick={() => appWindow.close().catch(warn('closing the window failed'))}
          >
            <Icon name="close" size={14} />
          </button>
        </div>
      ) : null}
    </header>
  );
}
