import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { describeError } from '../foundation/api/errors';
import { compareText, useLocale } from '../foundation/i18n';
import { assignableRoles, hasServerPermission, isMemberTimedOut, memberDisplayName } from '../foundation/permissions/permissions';
import type { Member, Role } from '../foundation/records';
import { useCurrentUserId } from '../foundation/session/store';
import { shellFeature, shellSlot, type AuthorPerson } from '../foundation/shell/features';
import { toast } from '../foundation/shell/toastStore';
import { useFriendsStore } from '../foundation/stores/friendsStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { emptyList } from '../foundation/stores/shared';
import { sendInviteToPerson } from './actions';
import { clearTimeout, setMemberRoles, setServerMute, type ReloadScope } from './moderationActions';
import type { ModerationDialogKind } from './ModerationDialogs';
import {
  anyFlag,
  MENU_ASSUMED_HEIGHT,
  MENU_WIDTH,
  memberMenuFlags,
  personMenuFlags,
  placeMenu,
  ROLE_FALLBACK_COLOR,
  toggledRoleIds,
} from './moderationRules';

export interface MemberMenuProps {
  serverId: string;
  userId: string;
  at: { x: number; y: number };
  /** The member list reloads the server; the message author menu only the member lists. */
  scope: ReloadScope;
  onClose: () => void;
  onDialog: (kind: ModerationDialogKind, member: Member) => void;
  /**
   * A message's author: described by the message when no member record exists (then only the
   * personal items apply), and flipping local mute says so.
   */
  author?: AuthorPerson;
}

type Submenu = 'roles' | 'invite' | null;

const findMember = (list: readonly Member[] | undefined, userId: string) => list?.find((m) => m.userId === userId) ?? null;

/** Whether a server would offer the person an invite: the user may invite there and the person is not a member. */
function useInviteServers(userId: string, ownId: string | null) {
  const servers = useServerStore((s) => s.servers);
  const members = useServerStore((s) => s.members);
  return servers
    .filter((server) => hasServerPermission(server, 'CreateInvites', ownId))
    .filter((server) => members[server.id] && !members[server.id].some((m) => m.userId === userId))
    .sort((a, b) => compareText(a.name, b.name));
}

/** The context menu of a member: roles, invitation, message, block, local audio and moderation. */
export function MemberMenu({ serverId, userId, at, scope, onClose, onDialog, author }: MemberMenuProps) {
  const { t } = useLocale();
  const ownId = useCurrentUserId();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const roles = useServerStore((s) => s.roles[serverId] ?? emptyList<Role>());
  const target = useServerStore((s) => findMember(s.members[serverId], userId) ?? findMember(s.memberDirectory[serverId], userId));
  const actor = useServerStore((s) => (ownId ? findMember(s.members[serverId], ownId) : null));
  const blocked = useFriendsStore((s) => s.blockedUsers.some((b) => b.userId === userId));
  const inviteServers = useInviteServers(userId, ownId);
  const AudioControls = shellSlot('memberAudioControls');
  const root = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: MENU_WIDTH, height: MENU_ASSUMED_HEIGHT });
  const [submenu, setSubmenu] = useState<Submenu>(null);
  const [pendingRole, setPendingRole] = useState<string | null>(null);
  const [pendingInvite, setPendingInvite] = useState<string | null>(null);
  const [pendingMute, setPendingMute] = useState(false);
  const [blocking, setBlocking] = useState(false);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Measured, and measured again whenever its content changes size, so the clamp uses the real height.
  const shown = target !== null || !!author;
  useLayoutEffect(() => {
    const element = root.current;
    if (!element) return undefined;
    const measure = () => {
      const box = element.getBoundingClientRect();
      setSize((s) => (s.width === box.width && s.height === box.height ? s : { width: box.width, height: box.height }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [shown]);

  useEffect(() => {
    const close = () => closeRef.current();
    const onMouseDown = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    document.addEventListener('mousedown', onMouseDown, true);
    document.addEventListener('keydown', onKey);
    window.addEventListener('resize', close);
    window.addEventListener('blur', close);
    const onScroll = (event: Event) => {
      if (!(event.target instanceof Node && root.current?.contains(event.target))) close();
    };
    window.addEventListener('scroll', onScroll, true);
    return () => {
      document.removeEventListener('mousedown', onMouseDown, true);
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', close);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, []);

  // The member left the list: nothing to act on any more (an author stays a person to act on).
  useEffect(() => {
    if (!target && !author) onClose();
  }, [target, author, onClose]);

  if (!target && !author) return null;
  const context = { server, userId: ownId, actor, roles, canInviteElsewhere: inviteServers.length > 0 };
  const flags = target ? memberMenuFlags(context, target) : personMenuFlags(context, userId);
  if (!anyFlag(flags)) return null;

  const place = placeMenu(at, size, { width: window.innerWidth, height: window.innerHeight });
  const name = target ? memberDisplayName(target) : (author?.displayName ?? '');
  const memberTarget = { serverId, userId, name };
  const social = flags.manageRoles || flags.invite || flags.message || flags.block;
  const moderation = flags.timeout || flags.mute || flags.ban || flags.kick;
  const timedOut = target ? isMemberTimedOut(target) : false;

  const toggleRole = async (roleId: string) => {
    if (!target) return;
    const previous = target.roleIds ?? [];
    setPendingRole(roleId);
    await setMemberRoles(memberTarget, previous, toggledRoleIds(previous, roleId), scope);
    setPendingRole(null);
  };
  const invite = async (inviteServerId: string, serverName: string) => {
    setPendingInvite(inviteServerId);
    try {
      const outcome = await sendInviteToPerson(inviteServerId, userId);
      if (outcome === 'alreadyMember') toast.info(t('moderation.toast.inviteAlreadyMember', { name, server: serverName }));
      else toast.success(t('moderation.toast.inviteSent', { name, server: serverName }));
      onClose();
    } catch (error) {
      toast.error(describeError(error, 'social.serverInviteSendFailed'));
      setPendingInvite(null);
    }
  };
  const toggleBlock = async () => {
    const run = shellFeature('setPersonBlocked');
    if (!run) return;
    setBlocking(true);
    try {
      await run(userId, name, !blocked);
      onClose();
    } catch {
      setBlocking(false);
    }
  };
  const message = () => {
    shellFeature('messagePerson')?.(
      target ?? { userId, username: author?.username ?? '', displayName: name, avatarUrl: author?.avatarUrl ?? null, status: 'offline' },
    );
    onClose();
  };
  const toggleMute = async () => {
    if (!target) return;
    setPendingMute(true);
    await setServerMute(memberTarget, !target.isMuted, scope);
    setPendingMute(false);
  };

  const subPanel = (kind: Submenu, help: string, children: ReactNode) =>
    submenu === kind ? (
      <div className={`member-submenu${place.submenuLeft ? ' is-left' : ''}`} role="menu" aria-label={help}>
        <div className="member-submenu-header">
          <strong>{name}</strong>
          <span>{help}</span>
        </div>
        {children}
      </div>
    ) : null;

  // Drawn at the top of the page, outside any panel that scrolls or clips.
  return createPortal(
    <div
      ref={root}
      className="menu member-menu"
      role="menu"
      aria-label={name}
      style={{ position: 'fixed', left: place.left, top: place.top }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {flags.manageRoles ? (
        <div className="member-menu-branch" onMouseEnter={() => setSubmenu('roles')}>
          <button type="button" role="menuitem" className="menu-item has-submenu" aria-haspopup="menu" aria-expanded={submenu === 'roles'} onClick={() => setSubmenu('roles')}>
            <span className="menu-item-label">{t('moderation.menu.manageRoles')}</span>
          </button>
          {subPanel(
            'roles',
            t('moderation.menu.rolesHelp'),
            assignableRoles(server, ownId, actor, roles).map((role) => {
              const held = (target?.roleIds ?? []).includes(role.id);
              const pending = pendingRole === role.id;
              return (
                <button
                  key={role.id}
                  type="button"
                  role="menuitemcheckbox"
                  aria-checked={held}
                  className="menu-item role-toggle"
                  disabled={!!pendingRole}
                  onClick={() => void toggleRole(role.id)}
                >
                  <span className="role-check" aria-hidden="true">{pending ? '…' : held ? '✓' : ''}</span>
                  <span className="role-swatch" style={{ background: role.colorHex || ROLE_FALLBACK_COLOR }} />
                  <span className="menu-item-label" style={role.colorHex ? { color: role.colorHex } : undefined}>
                    {role.name}
                  </span>
                  {held && !pending ? <span className="role-state">{t('moderation.menu.roleEnabled')}</span> : null}
                </button>
              );
            }),
          )}
        </div>
      ) : null}
      {flags.invite ? (
        <div className="member-menu-branch" onMouseEnter={() => setSubmenu('invite')}>
          <button type="button" role="menuitem" className="menu-item has-submenu" aria-haspopup="menu" aria-expanded={submenu === 'invite'} onClick={() => setSubmenu('invite')}>
            <span className="menu-item-label">{t('moderation.menu.inviteToServer')}</span>
          </button>
          {subPanel(
            'invite',
            t('moderation.menu.inviteHelp'),
            inviteServers.map((item) => (
              <button key={item.id} type="button" role="menuitem" className="menu-item" disabled={!!pendingInvite} onClick={() => void invite(item.id, item.name)}>
                <span className="menu-item-label">{item.name}</span>
                <span className="role-state">{pendingInvite === item.id ? '…' : t('common.membersCount', { count: item.memberCount })}</span>
              </button>
            )),
          )}
        </div>
      ) : null}
      <div onMouseEnter={() => setSubmenu(null)}>
        {flags.message ? (
          <button type="button" role="menuitem" className="menu-item" onClick={message}>
            <span className="menu-item-label">{t('moderation.menu.message')}</span>
          </button>
        ) : null}
        {flags.block ? (
          <button type="button" role="menuitem" className={`menu-item${blocked ? '' : ' is-danger'}`} disabled={blocking} onClick={() => void toggleBlock()}>
            <span className="menu-item-label">
              {blocking ? t(blocked ? 'moderation.menu.unblocking' : 'moderation.menu.blocking') : t(blocked ? 'moderation.menu.unblock' : 'moderation.menu.block')}
            </span>
          </button>
        ) : null}
        {social && (flags.localAudio || moderation) ? <div className="menu-separator" role="separator" /> : null}
        {flags.localAudio && AudioControls ? (
          <div className="member-menu-audio">
            <AudioControls
              serverId={serverId}
              userId={userId}
              onLocalMuteChange={
                author ? (muted) => toast.success(t(muted ? 'moderation.toast.localMuteEnabled' : 'moderation.toast.localMuteDisabled', { name })) : undefined
              }
            />
          </div>
        ) : null}
        {flags.localAudio && AudioControls && moderation ? <div className="menu-separator" role="separator" /> : null}
        {flags.timeout && target ? (
          timedOut ? (
            <button
              type="button"
              role="menuitemcheckbox"
              aria-checked
              className="menu-item is-active"
              onClick={() => {
                onClose();
                void clearTimeout(memberTarget, scope);
              }}
            >
              <span className="menu-item-label">{t('moderation.menu.timeoutClear')}</span>
            </button>
          ) : (
            <button type="button" role="menuitem" className="menu-item" onClick={() => onDialog('timeout', target)}>
              <span className="menu-item-label">{t('moderation.menu.timeoutApply')}</span>
            </button>
          )
        ) : null}
        {flags.mute && target ? (
          <button
            type="button"
            role="menuitemcheckbox"
            aria-checked={!!target.isMuted}
            className={`menu-item${target.isMuted ? ' is-active' : ''}`}
            disabled={pendingMute}
            onClick={() => void toggleMute()}
          >
            <span className="menu-item-label">{t('moderation.menu.serverMute')}</span>
            {pendingMute ? <span className="role-state">…</span> : null}
          </button>
        ) : null}
        {flags.ban && target ? (
          <button type="button" role="menuitem" className="menu-item is-danger" onClick={() => onDialog('ban', target)}>
            <span className="menu-item-label">{t('moderation.menu.ban')}</span>
          </button>
        ) : null}
        {flags.kick && target ? (
          <button type="button" role="menuitem" className="menu-item is-danger" onClick={() => onDialog('kick', target)}>
            <span className="menu-item-label">{t('moderation.menu.kick')}</span>
          </button>
        ) : null}
      </div>
    </div>,
    document.body,
  );
}
