import { useState } from 'react';
import { describeError } from '../foundation/api';
import { exitServer } from './actions';
import { deleteNameConfirmed } from './serverExit';
import { useLocale } from '../foundation/i18n';
import type { ServerManageAction } from '../foundation/permissions/permissions';
import type { ServerSummary } from '../foundation/records';
import { toast } from '../foundation/shell/toastStore';
import { Dialog } from '../foundation/shell/ui/Dialog';

export interface ServerManageDialogProps {
  server: ServerSummary;
  action: ServerManageAction;
  /** Where it was opened: the dock keeps the server workspace, the sidebar goes home. */
  origin: 'dock' | 'sidebar';
  onClose: () => void;
}

/** Confirms deleting (type the name) or leaving a server, then does it. */
export function ServerManageDialog({ server, action, origin, onClose }: ServerManageDialogProps) {
  const { t } = useLocale();
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const confirmed = action === 'leave' || deleteNameConfirmed(typed, server.name);

  const run = async () => {
    if (!confirmed || busy) return;
    setBusy(true);
    try {
      await exitServer(server, action, origin);
    } catch (error) {
      setBusy(false);
      toast.error(describeError(error, action === 'delete' ? 'serverManage.error.delete' : 'serverManage.error.leave'));
      return;
    }
    toast.success(t(action === 'delete' ? 'serverManage.success.delete' : 'serverManage.success.leave'));
    onClose();
  };

  return (
    <Dialog label={t(`serverManage.title.${action}`)} onClose={() => !busy && onClose()} className="confirm-dialog" dismissible={!busy}>
      <form
        className="dialog-form"
        onSubmit={(event) => {
          event.preventDefault();
          void run();
        }}
      >
        <span className="kicker">{t('serverManage.kicker')}</span>
        <h2 className="dialog-title">{t(`serverManage.title.${action}`)}</h2>
        <p className="dialog-body">{t(`serverManage.body.${action}`)}</p>
        <div className="dialog-detail">
          <strong>{server.name}</strong>
          <span>{t(`serverManage.detail.${action}`)}</span>
        </div>
        {action === 'delete' ? (
          <label className="field">
            <span className="field-label">{t('serverManage.confirmLabel')}</span>
            <input
              className="input"
              value={typed}
              data-autofocus
              autoComplete="off"
              onChange={(event) => setTyped(event.target.value)}
            />
            <span className="field-hint">{t('serverManage.confirmHint', { name: server.name })}</span>
          </label>
        ) : null}
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="button is-danger" disabled={!confirmed || busy} data-autofocus={action === 'leave' ? true : undefined}>
            {busy ? t('common.processing') : t(`serverManage.action.${action}`)}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
