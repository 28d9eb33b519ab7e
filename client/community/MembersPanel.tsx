import './MembersPanel.css';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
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
import { MemberMenu } from './MemberMenu';
import { ModerationDialog, type ModerationDialogKind } from './ModerationDialogs';
import { FIRST_RENDER, mergedMembers, needsMore, nextListStep, RENDER_STEP } from './memberListModel';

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
  const [menu, setMenu] = useState<{ userId: string; at: { x: number; y: number } } | null>(null);
  const [dialog, setDialog] = useState<{ kind: ModerationDialogKind; member: Member } | null>(null);
  const scroller = useRef<HTMLDivElement>(null);

  const complete = !!directoryState && !directoryState.nextCursor && !directoryState.loading;
  const members = useMemo(() => mergedMembers(directory, full, complete) ?? emptyList<Member>(), [directory, full, complete]);
  // Everyone sees the service's status; the user sees their own as the connection allows.
  const withOwnStatus = useMemo(
    () => members.map((m) => (m.userId === ownId ? { ...m, status: effectivePresence(hubStatus, preference) } : m)),
    [members, ownId, hubStatus, preference],
  );
  const sections = useMemo(() => groupMembersByRole(withOwnStatus, roles, locale), [withOwnStatus, roles, locale]);
  const canFetch = !!directoryState?.nextCursor;
  const loading = !!directoryState?.loading;

  // Near the end of the list (or while it does not fill its box): render more, then fetch a page.
  const step = useCallback(() => {
    const next = nextListStep({ rendered: limit, loaded: withOwnStatus.length, canFetch, loading });
    if (next === 'render') setLimit((value) => value + RENDER_STEP);
    else if (next === 'fetch') void loadNextMemberPage();
  }, [limit, withOwnStatus.length, canFetch, loading]);
  const closeMenu = useCallback(() => setMenu(null), []);
  const closeDialog = useCallback(() => setDialog(null), []);

  useEffect(() => {
    const box = scroller.current;
    if (box && needsMore(box)) step();
  }, [step]);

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
        <div
          className="members-scroll"
          ref={scroller}
          onScroll={(event) => {
            if (needsMore(event.currentTarget)) step();
          }}
        >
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
                        onContextMenu={(event) => {
                          event.preventDefault();
                          setMenu({ userId: member.userId, at: { x: event.clientX, y: event.clientY } });
                        }}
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
              disabled={loading && !moreToRender}
              onClick={step}
            >
              {moreToRender
                ? t('members.loadMore.render')
                : loading
                  ? t('common.loading')
                  : t('members.loadMore.fetch')}
            </button>
          ) : null}
        </div>
      )}
      {menu ? (
        <MemberMenu
          serverId={serverId}
          userId={menu.userId}
          at={menu.at}
          scope="server"
          onClose={closeMenu}
          onDialog={(kind, member) => {
            setMenu(null);
            setDialog({ kind, member });
          }}
        />
      ) : null}
      {dialog ? <ModerationDialog kind={dialog.kind} serverId={serverId} member={dialog.member} scope="server" onClose={closeDialog} /> : null}
    </aside>
  );
}
