import './ExternalLinkDialog.css';
import { useState } from 'react';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { useLocale } from '../foundation/i18n';
import { toast } from '../foundation/shell/toastStore';
import { openExternalLink, useExternalLinkStore } from './externalLink';

/** Confirmation before a link leaves the app; rendered by the shell at the root. */
export function ExternalLinkDialog() {
  const { t } = useLocale();
  const pendingLink = useExternalLinkStore((s) => s.pendingLink);
  const clearPendingLink = useExternalLinkStore((s) => s.clearPendingLink);
  const [opening, setOpening] = useState(false);

  if (!pendingLink) return null;

  const cancel = () => {
    if (!opening) clearPendingLink();
  };
  const open = async () => {
    if (opening) return;
    setOpening(true);
    try {
      await openExternalLink(pendingLink.url);
      clearPendingLink();
    } catch {
      // Whatever the cause, the user sees the dialog's own text in their language.
      toast.error(t('externalLink.error.openFailed'));
    } finally {
      setOpening(false);
    }
  };

  const boldLine = pendingLink.title || pendingLink.host || t('externalLink.modal.defaultTitle');
  return (
    <Dialog
      labelledBy="external-link-modal-title"
      onClose={cancel}
      dismissible={!opening}
      closeOn="click"
      backdropClassName="modal-backdrop external-link-backdrop"
      panelClassName="modal-shell external-link-modal"
    >
      <div className="modal-header external-link-modal-header">
        <span className="external-link-modal-kicker">{t('externalLink.modal.kicker')}</span>
        <h2 id="external-link-modal-title">{t('externalLink.modal.title')}</h2>
        <p>{t('externalLink.modal.body')}</p>
      </div>
      <div className="external-link-modal-card">
        <span className="external-link-modal-icon" aria-hidden="true">
          <LinkGlyph />
        </span>
        <div className="external-link-modal-copy">
          <strong>{boldLine}</strong>
          {pendingLink.host ? <span className="external-link-modal-host">{pendingLink.host}</span> : null}
          <code>{pendingLink.url}</code>
        </div>
        <span className="external-link-modal-launch-icon" aria-hidden="true">
          <LaunchGlyph />
        </span>
      </div>
      <div className="modal-actions">
        <button type="button" className="ghost-button-inline" onClick={cancel} disabled={opening}>
          {t('common.cancel')}
        </button>
        <button type="button" className="primary-button-inline" onClick={() => void open()} disabled={opening} data-autofocus>
          {opening ? t('externalLink.modal.opening') : t('externalLink.modal.open')}
        </button>
      </div>
    </Dialog>
  );
}

export function LinkGlyph({ size = 20 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
      <path d="M10 13a5 5 0 0 0 7.07 0l3-3a5 5 0 0 0-7.07-7.07l-1.5 1.5" />
      <path d="M14 11a5 5 0 0 0-7.07 0l-3 3a5 5 0 0 0 7.07 7.07l1.5-1.5" />
    </svg>
  );
}

export function LaunchGlyph({ size = 18 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
      <path d="M14 4h6v6" />
      <path d="M20 4 10 14" />
      <path d="M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5" />
    </svg>
  );
}
