import './MembersPanel.css';
import { useMemo, useState } from 'react';
import { groupMembersByRole, memberColor, memberDisplayName } from '../foundation/permissions/permissions';
import { useLocale } from '../foundation/i18n';
import { effectivePresence, presenceAppearance, usePresenceStore } from '../foundation/presence';
import type { Member, Role } from '../foundation/records';
import { useHubStatusStore } from '../foundation/stores/hubStatusStore';
import { popoutRequestFor, usePopoutStore } from '../foundation/stores/peopleViews';
import { useServerStore } from '../foundation/stores/serverStore';
import { useCurrentUserId } from '../foundation/session/store';
import { emptyList } from '../foundation/stores/shared';
import { loadNextMemberPage } from '../foundation/shell/selection';
import { Avatar } from '../foundation/shell/ui/Avatar';

const FIRST_RENDER = 120;
const RENDER_STEP = 80;

/** Left panel of the server workspace: the server's members by role. */
export function MembersPanel({ serverId }: { serverId: string }) {
  const { t, locale } = useLocale();
  const directory = useServerStore((s) => s.memberDirectory[serverId]);
  const full = useServerStore((s) => s.members[serverId]);
  const roles = useServerStore((s) => s.roles[serverId] ?? emptyList<Role>());
  const directoryState = useServerStore((s) => s.memberDirectoryState[serverId]);
  const ownId = useCurrentUserId();
  const hubStatus = useHubStatusStore((s) => s.status);
  const preference = usePresenceStore((s) => s.preference);
  const [limit, setLimit] = useState(FIRST_RENDER);

  const members = directory ?? full ?? emptyList<Member>();
  // Everyone sees the service's status; the user sees their own as the connection allows.
  const withOwnStatus = useMemo(
    () => members.map((m) => (m.userId === ownId ? { ...m, status: effectivePresence(hubStatus, preference) } : m)),
    [members, ownId, hubStatus, preference],
  );
  const sections = useMemo(() => groupMembersByRole(withOwnStatus, roles, locale), [withOwnStatus, roles, locale]);
  const complete = !!directoryState && !directoryState.nextCursor && !directoryState.loading;
  const canFetch = !!directoryState?.nextCursor;

  let budget = limit;
  const shown = sections
    .map((section) => {
      const take = section.members.slice(0, Math.max(0, budget));
      budget -= take.length;
      return { ...section, shown: take };
    })
    .filter((section) => section.shown.length > 0);
  const moreToRender = withOwnStatus.length > limit;

  return (
    <aside className="members-panel">
      {withOwnStatus.length === 0 ? (
        <div className="panel-placeholder">
          <span className="placeholder-mark">NS</span>
          <strong>{t('members.placeholder.title')}</strong>
          <p>{t('members.placeholder.body')}</p>
        </div>
      ) : (
        <div className="members-scroll">
          {shown.map((section) => (
            <section key={section.key} className="member-section">
              <h3 className="member-section-title">
                {section.title}
                {complete ? ` — ${section.members.length}` : ''}
              </h3>
              <ul className="member-list">
                {section.shown.map((member) => {
                  const appearance = presenceAppearance(member.status);
                  const color = memberColor(member, roles);
                  const name = memberDisplayName(member);
                  return (
                    <li key={member.userId}>
                      <button
                        type="button"
                        className={`member-row${member.status === 'offline' ? ' is-offline' : ''}`}
                        data-user-id={member.userId}
                        onClick={(event) => usePopoutStore.getState().openPopout(popoutRequestFor(serverId, member.userId, event.currentTarget, 'member-list'))}
                      >
                        <Avatar name={name} imageUrl={member.avatarUrl} size={32} status={{ color: appearance.color, label: t(appearance.labelKey) }} />
                        <span className="member-name" style={color ? { color } : undefined}>
                          {name}
                        </span>
                        {member.isBot ? <span className="chip is-bot">{t('common.botBadge')}</span> : null}
                      </button>
                    </li>
                  );
                })}
              </ul>
            </section>
          ))}
          {moreToRender || canFetch ? (
            <button
              type="button"
              className="button is-ghost is-small members-load-more"
              disabled={!!directoryState?.loading && !moreToRender}
              onClick={() => {
                if (moreToRender) setLimit((value) => value + RENDER_STEP);
                else void loadNextMemberPage();
              }}
            >
              {moreToRender
                ? t('members.loadMore.render')
                : directoryState?.loading
                  ? t('common.loading')
                  : t('members.loadMore.fetch')}
            </button>
          ) : null}
        </div>
      )}
    </aside>
  );
}
