// A server invite sent as a direct message, drawn as a card instead of its text.
import { useEffect, useState } from 'react';
import type { InvitePreview } from '../foundation/api';
import { useLocale } from '../foundation/i18n';
import { useServerStore } from '../foundation/stores/serverStore';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { invitePreview, openInvite } from './actions';

type State = { phase: 'loading' } | { phase: 'unavailable' } | { phase: 'ready'; invite: InvitePreview };

export function inviteStateKey(invite: InvitePreview, now = Date.now()): 'expired' | 'maxUsesReached' | 'temporary' | 'permanent' {
  if (invite.expiresAt && !(Date.parse(invite.expiresAt) > now)) return 'expired';
  if (invite.maxUses != null && invite.useCount >= invite.maxUses) return 'maxUsesReached';
  return invite.expiresAt ? 'temporary' : 'permanent';
}

export function InviteCard({ code }: { code: string }) {
  const { t } = useLocale();
  const [state, setState] = useState<State>({ phase: 'loading' });
  const [opening, setOpening] = useState(false);
  const member = useServerStore((s) => (state.phase === 'ready' ? s.servers.some((x) => x.id === state.invite.serverId) : false));

  useEffect(() => {
    let live = true;
    setState({ phase: 'loading' });
    void invitePreview(code).then((invite) => live && setState(invite ? { phase: 'ready', invite } : { phase: 'unavailable' }));
    return () => {
      live = false;
    };
  }, [code]);

  const key = state.phase === 'ready' ? inviteStateKey(state.invite) : null;
  const usable = key === 'temporary' || key === 'permanent';
  return (
    <div className="invite-card">
      <span className="kicker">{t('social.inviteCard.kicker')}</span>
      {state.phase === 'loading' ? <p className="friends-hint">{t('social.inviteCard.loading')}</p> : null}
      {state.phase === 'unavailable' ? <p className="friends-hint">{t('social.inviteCard.unavailable')}</p> : null}
      {state.phase === 'ready' ? (
        <div className="invite-card-body">
          <Avatar name={state.invite.serverName} imageUrl={state.invite.serverIconUrl} size={44} />
          <span className="person-text">
            <strong className="person-name">{state.invite.serverName}</strong>
            <span className="person-username">{t('common.membersCount', { count: state.invite.memberCount })}</span>
            <span className="person-username">{t(`social.inviteCard.${key}`)}</span>
          </span>
          <button
            type="button"
            className="button is-small is-primary"
            disabled={!usable || opening}
            onClick={() => {
              setOpening(true);
              void openInvite(code, state.invite).finally(() => setOpening(false));
            }}
          >
            {opening ? t('social.inviteCard.opening') : t(member ? 'social.actions.open' : 'social.actions.join')}
          </button>
        </div>
      ) : null}
    </div>
  );
}
