import { useEffect, useMemo, useState } from 'react';
import { describeError } from '../foundation/api';
import { compareText, lowerCaseText, useLocale } from '../foundation/i18n';
import { prefetchMembers } from '../foundation/shell/actions';
import { toast } from '../foundation/shell/toastStore';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { useFriendsStore } from '../foundation/stores/friendsStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { sendInviteToPerson } from './actions';

type RowState = 'sending' | 'sent';

/** The invite window's friend list: sends an invite to the direct conversation of a friend not yet in the server. */
export function InvitePeople({ serverId, serverName }: { serverId: string; serverName: string }) {
  const { t, locale } = useLocale();
  const friends = useFriendsStore((s) => s.friends);
  const members = useServerStore((s) => s.members[serverId]);
  const [query, setQuery] = useState('');
  const [rows, setRows] = useState<Record<string, RowState>>({});

  useEffect(() => {
    if (!useServerStore.getState().members[serverId]) void prefetchMembers(serverId);
  }, [serverId]);

  // Offered once the member list is known, so nobody already in the server is listed.
  const eligible = useMemo(() => {
    if (!members) return [];
    const memberIds = new Set(members.map((m) => m.userId));
    return friends.filter((f) => !memberIds.has(f.userId)).sort((a, b) => compareText(a.displayName, b.displayName, locale));
  }, [friends, members, locale]);
  const needle = lowerCaseText(query.trim(), locale);
  const shown = needle ? eligible.filter((f) => lowerCaseText(`${f.displayName} ${f.username}`, locale).includes(needle)) : eligible;

  const send = async (userId: string, name: string) => {
    setRows((r) => ({ ...r, [userId]: 'sending' }));
    try {
      const outcome = await sendInviteToPerson(serverId, userId);
      if (outcome === 'alreadyMember') {
        toast.info(t('app.page.inviteMemberAlreadyThere', { name, server: serverName }));
        setRows(({ [userId]: _, ...rest }) => rest);
        return;
      }
      setRows((r) => ({ ...r, [userId]: 'sent' }));
      toast.success(t('app.page.serverInviteSent', { server: serverName, name }));
    } catch (error) {
      setRows(({ [userId]: _, ...rest }) => rest);
      toast.error(describeError(error, 'social.serverInviteSendFailed'));
    }
  };

  return (
    <section className="invite-people" aria-label={t('moderation.menu.inviteToServer')}>
      <span className="field-label">{t('moderation.menu.inviteToServer')}</span>
      <input
        className="input"
        type="search"
        value={query}
        placeholder={t('social.search.placeholder')}
        aria-label={t('social.search.aria')}
        onChange={(e) => setQuery(e.target.value)}
      />
      {!members ? (
        <p className="invite-people-empty">{t('common.loading')}</p>
      ) : shown.length === 0 ? (
        <p className="invite-people-empty">{t(needle ? 'social.search.noResults' : 'social.groupPicker.empty')}</p>
      ) : (
        <ul className="invite-people-list">
          {shown.map((f) => {
            const state = rows[f.userId];
            return (
              <li key={f.userId} className="invite-person" data-testid="invite-person">
                <Avatar name={f.displayName} imageUrl={f.avatarUrl} size={28} />
                <span className="invite-person-name">
                  <strong>{f.displayName}</strong>
                  <span>@{f.username}</span>
                </span>
                <button
                  type="button"
                  className="button is-small"
                  disabled={!!state}
                  onClick={() => void send(f.userId, f.displayName)}
                >
                  {state === 'sending' ? t('common.processing') : `${state === 'sent' ? '✓ ' : ''}${t('moderation.menu.inviteToServer')}`}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
