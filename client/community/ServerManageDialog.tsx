import { useState } from 'react';
import { describeError } from '../foundation/api';
import { deleteOrLeaveServer } from './actions';
import { leaveServer } from '../foundation/hub';
import { hubFeature } from '../foundation/hub/features';
import { useLocale } from '../foundation/i18n';
import type { ServerManageAction } from '../foundation/permissions/permissions';
import type { ServerSummary } from '../foundation/records';
import { useServerStore } from '../foundation/stores/serverStore';
import { useVoiceStore } from '../foundation/stores/voiceStore';
import { selectServer } from '../foundation/shell/selection';
import { toast } from '../foundation/shell/toastStore';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { useWorkspaceStore } from '../foundation/shell/workspaceStore';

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
  const confirmed = action === 'leave' || typed.trim() === server.name;

  const run = async () => {
    if (!confirmed || busy) return;
    setBusy(true);
    const servers = useServerStore.getState();
    const wasShown = useWorkspaceStore.getState().activeWorkspace === 'server' && servers.activeServerId === server.id;
    try {
      const voice = useVoiceStore.getState();
      const voiceHere =
        voice.activeScope === 'channel' &&
        !!voice.activeChannelId &&
        (servers.channels[server.id] ?? []).some((channel) => channel.id === voice.activeChannelId);
      if (voiceHere && (origin === 'sidebar' || servers.activeServerId === server.id)) {
        await hubFeature('leaveVoiceChannel')?.();
      }
      await deleteOrLeaveServer(server.id, action);
    } catch (error) {
      setBusy(false);
      toast.error(describeError(error, action === 'delete' ? 'serverManage.error.delete' : 'serverManage.error.leave'));
      return;
    }
    leaveServer(server.id).catch(() => undefined);
    useServerStore.getState().removeServer(server.id);
    if (origin === 'sidebar') {
      useWorkspaceStore.getState().setActiveWorkspace('friends');
    } else if (wasShown) {
      const next = useServerStore.getState().servers[0];
      if (next) void selectServer(next.id);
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
