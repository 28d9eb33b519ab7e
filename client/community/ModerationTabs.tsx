import { useEffect, useMemo, useState } from 'react';
import type { BanEntry, ModerationLogEntry } from '../foundation/api/types';
import { formatDateTime, useLocale } from '../foundation/i18n';
import { isMemberTimedOut, memberDisplayName } from '../foundation/permissions/permissions';
import type { Member } from '../foundation/records';
import { useServerStore } from '../foundation/stores/serverStore';
import { emptyList } from '../foundation/stores/shared';
import { clearTimeoutFromReview, liftBan, loadBans, loadModerationLog } from './moderationActions';
import { logActionKey } from './moderationRules';

const STAMP: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit' };

/** Moderation tab: the running timeouts and the moderation log. */
export function ModerationTab({ serverId }: { serverId: string }) {
  const { t, locale } = useLocale();
  const members = useServerStore((s) => s.members[serverId] ?? emptyList<Member>());
  const [log, setLog] = useState<ModerationLogEntry[] | null>(null);
  const [clearing, setClearing] = useState<string | null>(null);
  const timedOut = useMemo(
    () => members.filter((m) => isMemberTimedOut(m)).sort((a, b) => Date.parse(a.timedOutUntil ?? '') - Date.parse(b.timedOutUntil ?? '')),
    [members],
  );

  const reloadLog = () => loadModerationLog(serverId).then((entries) => setLog(entries ?? []));
  useEffect(() => {
    setLog(null);
    void reloadLog();
  }, [serverId]); // eslint-disable-line react-hooks/exhaustive-deps -- loads once per server

  const clear = async (member: Member) => {
    setClearing(member.userId);
    if (await clearTimeoutFromReview(serverId, member.userId)) await reloadLog();
    setClearing(null);
  };

  return (
    <div className="moderation-tab">
      <section className="settings-card">
        <div className="settings-card-header">
          <div>
            <h3>{t('serverSettings.moderation.activeTitle')}</h3>
            <p>{t('serverSettings.moderation.activeBody')}</p>
          </div>
          <span className="chip">{t('serverSettings.moderation.activeCount', { count: timedOut.length })}</span>
        </div>
        {timedOut.length === 0 ? (
          <p className="moderation-empty">{t('serverSettings.moderation.activeEmpty')}</p>
        ) : (
          <ul className="moderation-rows">
            {timedOut.map((member) => (
              <li key={member.userId} className="moderation-row">
                <div>
                  <strong>{memberDisplayName(member)}</strong>
                  <span>@{member.username}</span>
                  <small>{t('serverSettings.moderation.expiresAt', { value: formatDateTime(member.timedOutUntil ?? '', STAMP, locale) })}</small>
                </div>
                <button type="button" className="button is-small" disabled={!!clearing} onClick={() => void clear(member)}>
                  {clearing === member.userId ? t('serverSettings.moderation.clearing') : t('serverSettings.moderation.clearTimeout')}
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="settings-card">
        <h3>{t('serverSettings.moderation.logsTitle')}</h3>
        <p>{t('serverSettings.moderation.logsBody')}</p>
        {log === null ? (
          <p className="moderation-empty">{t('serverSettings.moderation.logsLoading')}</p>
        ) : log.length === 0 ? (
          <p className="moderation-empty">{t('serverSettings.moderation.logsEmpty')}</p>
        ) : (
          <ul className="moderation-rows moderation-log">
            {log.map((entry) => {
              const key = logActionKey(entry.actionType);
              return (
                <li key={entry.id} className="moderation-row" data-action={entry.actionType}>
                  <div>
                    <strong>{key ? t(key) : entry.actionType}</strong>
                    <span>
                      {entry.actorDisplayName} -&gt; {entry.targetDisplayName}
                    </span>
                    {entry.reason ? <small>{entry.reason}</small> : null}
                  </div>
                  <time dateTime={entry.createdAt}>{formatDateTime(entry.createdAt, STAMP, locale)}</time>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}

/** Bans tab: active bans with their lift button, and the lifted ones dimmed. */
export function BansTab({ serverId }: { serverId: string }) {
  const { t, locale } = useLocale();
  const [bans, setBans] = useState<BanEntry[] | null>(null);
  const [lifting, setLifting] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setBans(null);
    void loadBans(serverId).then((list) => {
      if (live) setBans(list ?? []);
    });
    return () => {
      live = false;
    };
  }, [serverId]);

  const lift = async (ban: BanEntry) => {
    setLifting(ban.id);
    if (await liftBan(serverId, ban)) {
      const now = new Date().toISOString();
      setBans((list) => list?.map((item) => (item.id === ban.id ? { ...item, isActive: false, liftedAt: now } : item)) ?? list);
    }
    setLifting(null);
  };
  const stamp = (value: string) => formatDateTime(value, STAMP, locale);
  const active = bans?.filter((ban) => ban.isActive).length ?? 0;

  return (
    <div className="bans-tab">
      <div className="settings-card-header">
        <div>
          <h3>{t('serverSettings.bans.title')}</h3>
          <p>{t('serverSettings.bans.body')}</p>
        </div>
        <span className="chip">{t('serverSettings.bans.activeCount', { count: active })}</span>
      </div>
      {bans === null ? (
        <p className="moderation-empty">{t('serverSettings.bans.loading')}</p>
      ) : bans.length === 0 ? (
        <p className="moderation-empty">{t('serverSettings.bans.empty')}</p>
      ) : (
        <ul className="ban-cards">
          {bans.map((ban) => (
            <li key={ban.id} className={`settings-card ban-card${ban.isActive ? '' : ' is-lifted'}`} data-user-id={ban.userId}>
              <div className="ban-card-head">
                <div>
                  <strong>{ban.displayName}</strong>
                  <span>@{ban.username}</span>
                </div>
                {ban.isActive ? (
                  <button type="button" className="button is-small" disabled={!!lifting} onClick={() => void lift(ban)}>
                    {lifting === ban.id ? t('serverSettings.bans.lifting') : t('serverSettings.bans.lift')}
                  </button>
                ) : (
                  <span className="chip">{t('serverSettings.bans.archive')}</span>
                )}
              </div>
              <dl className="ban-facts">
                <dt>{t('serverSettings.bans.createdBy')}</dt>
                <dd>{ban.actorDisplayName}</dd>
                <dt>{t('serverSettings.bans.status')}</dt>
                <dd>{ban.isActive ? t('serverSettings.bans.statusActive') : t('serverSettings.bans.statusLifted')}</dd>
                <dt>{t('serverSettings.bans.createdAt')}</dt>
                <dd>{stamp(ban.createdAt)}</dd>
                {ban.liftedAt ? (
                  <>
                    <dt>{t('serverSettings.bans.liftedAt')}</dt>
                    <dd>{stamp(ban.liftedAt)}</dd>
                  </>
                ) : null}
                {ban.reason ? (
                  <>
                    <dt>{t('serverSettings.bans.reason')}</dt>
                    <dd>{ban.reason}</dd>
                  </>
                ) : null}
              </dl>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
