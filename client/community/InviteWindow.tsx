import { useEffect, useRef, useState } from 'react';
import { describeError } from '../foundation/api';
import type { Invite } from '../foundation/api/types';
import { useAuthStore } from '../foundation/session';
import { WEB_ORIGIN } from '../foundation/config';
import { formatDateTime, useLocale } from '../foundation/i18n';
import { useServerStore } from '../foundation/stores/serverStore';
import { Switch } from '../foundation/shell/ui/Switch';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { createInvite } from './actions';
import { inviteLink } from './inviteCode';
import { hasServerPermission } from '../foundation/permissions/permissions';
import { useCopyButtons } from './useCopyButtons';
import { InvitePeople } from './InvitePeople';

const EXPIRY_FORMAT: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit' };

/** Makes a fresh invite on opening and on every change of the permanent switch. */
export function InviteWindow({ serverId, onClose }: { serverId: string; onClose: () => void }) {
  const { t, locale } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const canCreate = hasServerPermission(server, 'CreateInvites', userId);
  const canManage = canCreate && hasServerPermission(server, 'ManageInvites', userId);
  const [permanent, setPermanent] = useState(false);
  const [invite, setInvite] = useState<Invite | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const latestRequest = useRef(0);
  const { copied, copy } = useCopyButtons();

  useEffect(() => {
    if (!canCreate) return;
    const request = ++latestRequest.current;
    setLoading(true);
    setError(null);
    createInvite(serverId, permanent)
      .then((created) => {
        if (request === latestRequest.current) setInvite(created);
      })
      .catch((failure) => {
        if (request === latestRequest.current) setError(describeError(failure, 'invite.error.prepareFailed'));
      })
      .finally(() => {
        if (request === latestRequest.current) setLoading(false);
      });
    // A request still running when the window closes answers into nothing.
    return () => {
      if (request === latestRequest.current) latestRequest.current += 1;
    };
  }, [serverId, permanent, canCreate]);

  const link = invite ? inviteLink(WEB_ORIGIN, locale, invite.code) : null;
  const ready = !!invite && !loading;

  return (
    <Dialog label={t('inviteModal.kicker')} onClose={() => !loading && onClose()} className="invite-window" dismissible={!loading}>
      <div className="dialog-form">
        <span className="kicker">{t('inviteModal.kicker')}</span>
        <h2 className="dialog-title">{server?.name ?? ''}</h2>
        {!canCreate ? (
          <p className="dialog-body">{t('inviteModal.noPermission')}</p>
        ) : (
          <>
            <p className="dialog-body">{t(canManage ? 'inviteModal.manageBody' : 'inviteModal.createOnlyBody')}</p>
            <div className="invite-code-card">
              <span className="field-label">{t('inviteModal.codeLabel')}</span>
              <strong className="invite-code" data-testid="invite-code">
                {invite && !loading ? invite.code : t('inviteModal.preparingCode')}
              </strong>
              <span className="invite-expiry">
                {!invite || loading
                  ? t('inviteModal.preparingBody')
                  : invite.expiresAt
                    ? t('inviteModal.expiryAt', { value: formatDateTime(invite.expiresAt, EXPIRY_FORMAT) })
                    : t('inviteModal.expiryUnlimited')}
              </span>
              <div className="invite-chips">
                <span className="chip">{t(invite && !invite.expiresAt ? 'inviteModal.chipUnlimited' : 'inviteModal.chip24h')}</span>
                <span className="chip is-muted">
                  {invite?.maxUses ? t('inviteModal.maxUses', { count: invite.maxUses }) : t('inviteModal.unlimitedUses')}
                </span>
              </div>
            </div>
            {canManage ? (
              <div className="settings-card settings-row">
                <div className="settings-row-text">
                  <strong>{t('inviteModal.toggleTitle')}</strong>
                  <span>{t('inviteModal.toggleBody')}</span>
                </div>
                <Switch checked={permanent} disabled={loading} onChange={setPermanent} label={t('inviteModal.toggleTitle')} />
              </div>
            ) : null}
            <label className="field">
              <span className="field-label">{t('inviteModal.linkLabel')}</span>
              <input className="input" readOnly value={link && !loading ? link : t('inviteModal.preparingLink')} data-testid="invite-link" />
            </label>
            <div className="invite-copy-row">
              <button type="button" className="button is-primary" disabled={!ready} onClick={() => link && void copy('link', link)}>
                {copied('link') ? t('serverSettings.invites.copied') : t('serverSettings.invites.copyLink')}
              </button>
              <button type="button" className="button" disabled={!ready} onClick={() => invite && void copy('code', invite.code)}>
                {copied('code') ? t('serverSettings.invites.copied') : t('serverSettings.invites.copyCode')}
              </button>
            </div>
            {error ? (
              <p className="form-error" role="alert">
                {error}
              </p>
            ) : null}
            <InvitePeople serverId={serverId} serverName={server?.name ?? ''} />
          </>
        )}
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={loading}>
            {t('inviteModal.closeWindow')}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
