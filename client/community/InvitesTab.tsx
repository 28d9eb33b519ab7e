import { useCallback, useEffect, useState } from 'react';
import { describeError } from '../foundation/api';
import type { Invite } from '../foundation/api/types';
import { useAuthStore } from '../foundation/session';
import { WEB_ORIGIN } from '../foundation/config';
import { formatDateTime, useLocale } from '../foundation/i18n';
import { useServerStore } from '../foundation/stores/serverStore';
import { Switch } from '../foundation/shell/ui/Switch';
import { toast } from '../foundation/shell/toastStore';
import { createInvite, deleteInvite, loadInvites } from './actions';
import { inviteLink, remainingLifetime } from './inviteCode';
import { hasServerPermission } from '../foundation/permissions/permissions';
import { useCopyButtons } from './useCopyButtons';

type History = { state: 'loading' } | { state: 'failed' } | { state: 'ready'; invites: Invite[] };

/** Invites tab of the server settings: create, the latest link, and the history with revoke. */
export function InvitesTab({ serverId }: { serverId: string }) {
  const { t, locale } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const canCreate = hasServerPermission(server, 'CreateInvites', userId);
  const canManage = hasServerPermission(server, 'ManageInvites', userId);
  const [permanent, setPermanent] = useState(false);
  const [creating, setCreating] = useState(false);
  const [created, setCreated] = useState<Invite | null>(null);
  const [history, setHistory] = useState<History>({ state: 'loading' });
  const [deleting, setDeleting] = useState<string | null>(null);
  const { copied, copy } = useCopyButtons();

  const reload = useCallback(async () => {
    if (!canManage) return;
    try {
      const invites = await loadInvites(serverId);
      setHistory({ state: 'ready', invites });
    } catch (error) {
      console.warn('[invites] history load failed', error);
      setHistory({ state: 'failed' });
    }
  }, [serverId, canManage]);

  useEffect(() => {
    setHistory({ state: 'loading' });
    void reload();
  }, [reload]);

  const create = async () => {
    if (!canCreate || creating) return;
    setCreating(true);
    const wantPermanent = canManage && permanent;
    try {
      const invite = await createInvite(serverId, wantPermanent);
      setCreated(invite);
      toast.success(t(wantPermanent ? 'serverSettings.invites.createUnlimitedSuccess' : 'serverSettings.invites.create24hSuccess'));
      if (canManage) await reload();
    } catch (error) {
      toast.error(describeError(error, 'serverSettings.inviteCreateFailed'));
    } finally {
      setCreating(false);
    }
  };

  const remove = async (invite: Invite) => {
    if (deleting) return;
    setDeleting(invite.id);
    try {
      await deleteInvite(serverId, invite.id);
      setHistory((current) => (current.state === 'ready' ? { state: 'ready', invites: current.invites.filter((item) => item.id !== invite.id) } : current));
      setCreated((current) => (current?.id === invite.id ? null : current));
      toast.info(t('serverSettings.invites.deleteSuccess'));
    } catch (error) {
      toast.error(describeError(error, 'serverSettings.inviteDeleteFailed'));
    } finally {
      setDeleting(null);
    }
  };

  const latest = created ?? (history.state === 'ready' ? (history.invites[0] ?? null) : null);
  const access = canCreate && canManage ? 'createManage' : canCreate ? 'createOnly' : 'manageOnly';
  const body = canCreate && canManage ? 'createManageBody' : canCreate ? 'createOnlyBody' : 'createNoPermission';
  const linkOf = (invite: Invite) => inviteLink(WEB_ORIGIN, locale, invite.code);
  const now = Date.now();

  return (
    <div className="invites-tab">
      <section className="settings-card invites-card">
        <header className="invites-card-header">
          <div>
            <h3>{t('serverSettings.invites.createTitle')}</h3>
            <p>{t(`serverSettings.invites.${body}`)}</p>
          </div>
          <span className="chip">{t(`serverSettings.invites.access.${access}`)}</span>
        </header>
        {canCreate && canManage ? (
          <div className="settings-card settings-row">
            <div className="settings-row-text">
              <strong>{t('serverSettings.invites.unlimitedTitle')}</strong>
              <span>{t('serverSettings.invites.unlimitedBody')}</span>
            </div>
            <Switch checked={permanent} onChange={setPermanent} label={t('serverSettings.invites.unlimitedTitle')} />
          </div>
        ) : null}
        {!canCreate ? <p className="field-hint">{t('serverSettings.invites.permissionHint')}</p> : null}
        <div>
          <button type="button" className="button is-primary" disabled={!canCreate || creating} onClick={() => void create()}>
            {creating
              ? t('serverSettings.invites.createBusy')
              : t(canManage && permanent ? 'serverSettings.invites.createUnlimited' : 'serverSettings.invites.create24h')}
          </button>
        </div>
        {latest ? (
          <div className="invite-code-card" data-testid="latest-invite">
            <span className="field-label">{t('serverSettings.invites.latestLabel')}</span>
            <strong className="invite-code">{latest.code}</strong>
            <span className="invite-link-text">{linkOf(latest)}</span>
            <div className="invite-copy-row">
              <button type="button" className="button is-small" onClick={() => void copy('latest-link', linkOf(latest))}>
                {copied('latest-link') ? t('serverSettings.invites.copied') : t('serverSettings.invites.copyLink')}
              </button>
              <button type="button" className="button is-small" onClick={() => void copy('latest-code', latest.code)}>
                {copied('latest-code') ? t('serverSettings.invites.copied') : t('serverSettings.invites.copyCode')}
              </button>
            </div>
          </div>
        ) : null}
      </section>
      {canManage ? (
        <section className="settings-card invites-card">
          <header className="invites-card-header">
            <div>
              <h3>{t('serverSettings.invites.historyTitle')}</h3>
              <p>{t('serverSettings.invites.historyBody')}</p>
            </div>
          </header>
          {history.state === 'loading' ? <p className="invites-note">{t('serverSettings.invites.loading')}</p> : null}
          {history.state === 'failed' ? <p className="invites-note">{t('serverSettings.invitesLoadFailed')}</p> : null}
          {history.state === 'ready' && history.invites.length === 0 ? <p className="invites-note">{t('serverSettings.invites.empty')}</p> : null}
          {history.state === 'ready' && history.invites.length > 0 ? (
            <ul className="invite-history">
              {history.invites.map((invite) => {
                const life = remainingLifetime(invite.expiresAt, now);
                return (
                  <li key={invite.id} className="invite-history-row" data-testid="invite-history-row">
                    <strong className="invite-code">{invite.code}</strong>
                    <dl className="invite-facts">
                      <div>
                        <dt>{t('serverSettings.invites.createdBy')}</dt>
                        <dd>{invite.creatorDisplayName}</dd>
                      </div>
                      <div>
                        <dt>{t('serverSettings.invites.status')}</dt>
                        <dd>{'params' in life ? t(life.key, life.params) : t(life.key)}</dd>
                      </div>
                      <div>
                        <dt>{t('serverSettings.invites.uses')}</dt>
                        <dd>
                          {invite.useCount} / {invite.maxUses ?? (locale === 'tr' ? 'sınırsız' : 'unlimited')}
                        </dd>
                      </div>
                      <div>
                        <dt>{t('serverSettings.invites.createdAt')}</dt>
                        <dd>{formatDateTime(invite.createdAt)}</dd>
                      </div>
                    </dl>
                    <div className="invite-copy-row">
                      <button type="button" className="button is-small" onClick={() => void copy(`${invite.id}-link`, linkOf(invite))}>
                        {copied(`${invite.id}-link`) ? t('serverSettings.invites.copied') : t('serverSettings.invites.linkShort')}
                      </button>
                      <button type="button" className="button is-small" onClick={() => void copy(`${invite.id}-code`, invite.code)}>
                        {copied(`${invite.id}-code`) ? t('serverSettings.invites.copied') : t('serverSettings.invites.codeShort')}
                      </button>
                      <button type="button" className="button is-small is-danger" disabled={!!deleting} onClick={() => void remove(invite)}>
                        {deleting === invite.id ? t('serverSettings.invites.deleteBusy') : t('serverSettings.invites.delete')}
                      </button>
                    </div>
                  </li>
                );
              })}
            </ul>
          ) : null}
        </section>
      ) : null}
    </div>
  );
}
