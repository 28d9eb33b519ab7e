import './ConnectionBanner.css';
import { useEffect, useState } from 'react';
import { restartSignalR } from '../hub';
import { useLocale } from '../i18n';
import { useHubStatusStore } from '../stores/hubStatusStore';
import { useLiveStartStore } from './liveStart';

/** Shown while the live connection, once asked for, is not up; its button rebuilds the connection. */
export function ConnectionBanner() {
  const { t } = useLocale();
  const status = useHubStatusStore((s) => s.status);
  const started = useLiveStartStore((s) => s.requested);
  const [restarting, setRestarting] = useState(false);

  // Our own restart counts as running until the status leaves "connecting".
  useEffect(() => {
    if (status !== 'connecting') setRestarting(false);
  }, [status]);

  if (status === 'connected' || !started) return null;
  const connecting = status === 'connecting';
  const busy = connecting || restarting;

  return (
    <div className={`floating-banner ${connecting ? 'is-connecting' : 'is-disconnected'}`} role="status">
      <span className="floating-banner-pulse" aria-hidden="true" />
      <div className="floating-banner-text">
        <strong className="floating-banner-title">
          {t(connecting ? 'connection.reconnectingTitle' : 'connection.disconnectedTitle')}
        </strong>
        <span className="floating-banner-body">
          {t(connecting ? 'connection.reconnectingBody' : 'connection.disconnectedBody')}
        </span>
      </div>
      <span className="floating-banner-note">{connecting ? 'sync' : 'offline'}</span>
      <button
        type="button"
        className="button is-small floating-banner-action"
        disabled={busy}
        onClick={() => {
          if (busy) return;
          setRestarting(true);
          restartSignalR()
            .catch((error) => console.warn('[app] reconnecting failed', error))
            // A restart that never reached "connecting" (no session) must not leave the button stuck.
            .finally(() => setRestarting(false));
        }}
      >
        {t(busy ? 'connection.connecting' : 'connection.reconnect')}
      </button>
    </div>
  );
}
