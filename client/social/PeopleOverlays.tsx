import './PeopleOverlays.css';
// The member popout beside a name or avatar and the user profile modal, drawn over the page.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import type { ProfileSummary } from '../foundation/api';
import { compareText, formatDate, formatRelativeTime, useLocale } from '../foundation/i18n';
import { memberDisplayName, sortRoles } from '../foundation/permissions/permissions';
import { effectivePresence, presenceAppearance, usePresenceStore } from '../foundation/presence';
import type { Member, Role } from '../foundation/records';
import { useHubStatusStore } from '../foundation/stores/hubStatusStore';
import { usePopoutStore, useProfileStore, type PopoutRequest, type ProfileRequest } from '../foundation/stores/peopleViews';
import { useServerStore } from '../foundation/stores/serverStore';
import { toast } from '../foundation/shell/toastStore';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { loadProfileSummary, messageFromProfile } from './actions';
import { POPOUT_HEIGHT, POPOUT_WIDTH, popoutPosition } from './placement';
import { NOTE_MAX, useNote, type NoteField } from './useNote';

const MAX_ROLE_CHIPS = 4;

function useMember(serverId: string | null, userId: string): Member | null {
  return useServerStore((s) =>
    serverId ? (s.members[serverId]?.find((m) => m.userId === userId) ?? s.memberDirectory[serverId]?.find((m) => m.userId === userId) ?? null) : null,
  );
}

function useMemberRoles(serverId: string | null, member: Member | null): Role[] {
  const roles = useServerStore((s) => (serverId ? s.roles[serverId] : undefined));
  return useMemo(() => {
    if (!member || !roles) return [];
    const ids = new Set(member.roleIds ?? []);
    return sortRoles(roles.filter((r) => ids.has(r.id) && !r.isSystemDefault));
  }, [member, roles]);
}

function RoleChip({ role, fallbackDot }: { role: Role; fallbackDot: string }) {
  return (
    <span className="role-chip" style={role.colorHex ? { color: role.colorHex } : undefined}>
      <span className="role-dot" style={{ background: role.colorHex ?? fallbackDot }} />
      {role.name}
    </span>
  );
}

/** The note's texts: the popout and the profile keep the same key names under their own area. */
function noteLabels(t: (key: string) => string, area: 'members.popout' | 'profile.section') {
  return {
    title: t(`${area}.note`),
    hint: t(`${area}.noteVisibleOnlyToYou`),
    loading: t(`${area}.noteLoading`),
    placeholder: t(`${area}.notePlaceholder`),
    saving: t(`${area}.noteSaving`),
  };
}

function NoteBox({ note, labels }: { note: NoteField; labels: ReturnType<typeof noteLabels> }) {
  return (
    <section className="person-note">
      <div className="person-note-head">
        <strong>{labels.title}</strong>
        <span className="field-hint">{labels.hint}</span>
      </div>
      <textarea
        className="input person-note-input"
        name="privateNote"
        maxLength={NOTE_MAX}
        value={note.text}
        placeholder={note.loading ? labels.loading : labels.placeholder}
        onChange={(e) => note.setText(e.target.value)}
        onBlur={() => void note.saver.save()}
      />
      <span className="person-note-count">{note.saving ? labels.saving : `${note.text.length}/${NOTE_MAX}`}</span>
    </section>
  );
}

export function MemberPopout() {
  const request = usePopoutStore((s) => s.popout);
  if (!request) return null;
  return <PopoutCard key={`${request.serverId}:${request.userId}`} request={request} />;
}

function PopoutCard({ request }: { request: PopoutRequest }) {
  const { t } = useLocale();
  const member = useMember(request.serverId, request.userId);
  const roles = useMemberRoles(request.serverId, member);
  const note = useNote(request.userId, 'members.popout.noteSaveFailed');
  const card = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: POPOUT_WIDTH, height: POPOUT_HEIGHT });
  const [expanded, setExpanded] = useState(false);

  // Measured once drawn and again whenever its content changes size (roles expanded, note grows).
  const drawn = member !== null;
  useLayoutEffect(() => {
    const el = card.current;
    if (!el) return undefined;
    const measure = () => {
      const next = { width: el.offsetWidth || POPOUT_WIDTH, height: el.offsetHeight || POPOUT_HEIGHT };
      setSize((prev) => (prev.width === next.width && prev.height === next.height ? prev : next));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [drawn]);

  // Saves the note first; closes only when this request is still the open one.
  const close = useCallback(async () => {
    await note.saver.save();
    if (usePopoutStore.getState().popout === request) usePopoutStore.getState().closePopout();
  }, [note.saver, request]);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (card.current && !card.current.contains(event.target as Node)) void close();
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && void close();
    const onResize = () => void close();
    // The page scrolling moves the anchor away; the card's own note scrolling does not.
    const onScroll = (event: Event) => {
      if (!(event.target instanceof Node && card.current?.contains(event.target))) void close();
    };
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey);
    window.addEventListener('resize', onResize);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', onResize);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [close]);

  if (!member) return null;
  const { top, left } = popoutPosition(request.anchorRect, size, { width: window.innerWidth, height: window.innerHeight });
  const label = memberDisplayName(member);
  const look = presenceAppearance(member.status);
  const banner = roles.find((r) => r.colorHex)?.colorHex ?? '#2b3d66';
  const shown = expanded ? roles : roles.slice(0, MAX_ROLE_CHIPS);
  const openFull = async () => {
    await note.saver.save();
    if (usePopoutStore.getState().popout === request) usePopoutStore.getState().closePopout();
    useProfileStore.getState().openProfile(request.userId, request.serverId);
  };

  return createPortal(
    <div ref={card} className="member-popout" role="dialog" aria-label={label} style={{ top, left }}>
      <div className="member-popout-banner" style={{ background: `linear-gradient(135deg, ${banner}, #1d2029)` }} />
      <button type="button" className="member-popout-avatar" onClick={() => void openFull()} title={t('members.popout.fullProfile')} aria-label={t('members.popout.fullProfile')}>
        <Avatar name={label} imageUrl={member.avatarUrl} size={72} status={{ color: look.color, label: t(look.labelKey) }} />
      </button>
      <div className="member-popout-body">
        <strong className="member-popout-name">{label}</strong>
        <span className="person-username">@{member.username}</span>
        <span className="member-popout-presence">
          <span style={{ color: look.color }}>{t(look.labelKey)}</span>
          {member.joinedAt ? ` · ${formatRelativeTime(member.joinedAt)}` : ''}
        </span>
        <section className="member-popout-roles">
          <strong>{t('members.popout.roles')}</strong>
          {roles.length === 0 ? (
            <span className="friends-hint">{t('members.popout.rolesEmpty')}</span>
          ) : (
            <div className="role-chips">
              {shown.map((r) => (
                <RoleChip key={r.id} role={r} fallbackDot="#5c6578" />
              ))}
              {!expanded && roles.length > MAX_ROLE_CHIPS ? (
                <button type="button" className="role-chip is-more" onClick={() => setExpanded(true)}>
                  {t('members.popout.moreRoles', { count: roles.length - MAX_ROLE_CHIPS })}
                </button>
              ) : null}
            </div>
          )}
        </section>
        <NoteBox note={note} labels={noteLabels(t, 'members.popout')} />
      </div>
    </div>,
    document.body,
  );
}

export function UserProfileModal() {
  const request = useProfileStore((s) => s.profile);
  if (!request) return null;
  return <ProfileModal key={`${request.serverId ?? ''}:${request.userId}`} request={request} />;
}

type ProfileTab = 'info' | 'servers' | 'friends';
const FRIEND_DATE: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'long', year: 'numeric' };

function ProfileModal({ request }: { request: ProfileRequest }) {
  const { t, locale } = useLocale();
  const [summary, setSummary] = useState<ProfileSummary | null>(null);
  const [tab, setTab] = useState<ProfileTab>('info');
  const [opening, setOpening] = useState(false);
  const note = useNote(request.userId, 'profile.toast.noteSaveFailed');
  const member = useMember(request.serverId, request.userId);
  const roles = useMemberRoles(request.serverId, member);
  const hubStatus = useHubStatusStore((s) => s.status);
  const preference = usePresenceStore((s) => s.preference);

  useEffect(() => {
    let live = true;
    loadProfileSummary(request.userId).then(
      (answer) => live && setSummary(answer),
      () => {
        if (!live) return;
        toast.error(t('profile.toast.loadFailed'));
        if (useProfileStore.getState().profile === request) useProfileStore.getState().closeProfile();
      },
    );
    return () => {
      live = false;
    };
    // t follows the locale; the request is fixed for this modal.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request]);

  const close = async () => {
    await note.saver.save();
    if (useProfileStore.getState().profile === request) useProfileStore.getState().closeProfile();
  };

  const self = !!summary?.isCurrentUser;
  const accent = roles.find((r) => r.colorHex)?.colorHex ?? '#5865f2';
  const name = (member ? memberDisplayName(member) : '') || summary?.displayName || summary?.username || t('profile.modal.userFallback');
  const status = self ? effectivePresence(hubStatus, preference) : summary?.status;
  const look = presenceAppearance(status);
  const nickname = member?.nickname?.trim();
  const showNickname = !!nickname && !!summary && compareText(nickname, summary.displayName ?? '', locale) !== 0;
  const badges: string[] = [];
  if (summary) {
    badges.push(t(look.labelKey));
    if (!self) {
      if (summary.isFriend && summary.friendsSince) {
        const ok = Number.isFinite(Date.parse(summary.friendsSince));
        badges.push(t('profile.badge.friendSince', { value: ok ? formatDate(summary.friendsSince, FRIEND_DATE, locale) : t('common.unknown') }));
      } else badges.push(t(summary.isFriend ? 'profile.badge.friend' : 'profile.badge.notFriend'));
    }
    if (member?.joinedAt) badges.push(t('profile.badge.inServer', { value: formatRelativeTime(member.joinedAt, locale) }));
  }

  const message = async () => {
    if (!summary || opening) return;
    setOpening(true);
    const id = await messageFromProfile(summary);
    setOpening(false);
    if (id) {
      setSummary((s) => (s ? { ...s, directConversationId: id } : s));
      if (useProfileStore.getState().profile === request) useProfileStore.getState().closeProfile();
    }
  };

  return (
    <Dialog label={name} onClose={() => void close()} closeOn="click" className="user-profile-shell" panelClassName="modal-panel user-profile-panel">
      <div className="user-profile-hero" style={{ background: `linear-gradient(135deg, ${accent}, #171a21)` }} />
      <button type="button" className="icon-button user-profile-close" aria-label={t('profile.modal.closeAria')} title={t('common.close')} onClick={() => void close()}>
        ×
      </button>
      <div className="user-profile-head">
        <Avatar name={name} imageUrl={summary?.avatarUrl ?? member?.avatarUrl} size={84} status={{ color: look.color, label: t(look.labelKey) }} />
        <div className="user-profile-names">
          <h2 className="user-profile-name">
            {summary ? name : t('profile.modal.loadingTitle')}
            {summary?.isBot ? <span className="chip">{t('common.botBadge')}</span> : null}
          </h2>
          {summary ? <span className="person-username">@{summary.username}</span> : null}
          {showNickname ? <span className="chip">{t('profile.modal.nicknameInServer', { value: nickname! })}</span> : null}
        </div>
        {summary && !self && !summary.isBot ? (
          <button type="button" className="button is-primary is-small user-profile-message" disabled={opening} onClick={() => void message()}>
            {opening ? t('profile.modal.messageOpening') : t('profile.modal.message')}
          </button>
        ) : null}
      </div>
      <div className="user-profile-badges">
        {summary ? badges.map((b) => <span key={b} className="chip">{b}</span>) : <span className="chip">{t('profile.modal.loadingBadges')}</span>}
      </div>
      <div className="user-profile-tabs" role="tablist">
        {(['info', 'servers', 'friends'] as const).map((key) => (
          <button key={key} type="button" role="tab" aria-selected={tab === key} className={`user-profile-tab${tab === key ? ' is-active' : ''}`} onClick={() => setTab(key)}>
            {key === 'info' ? t('profile.tab.info') : key === 'servers' ? t(self ? 'profile.tab.servers' : 'profile.tab.mutualServers') : t(self ? 'profile.tab.friends' : 'profile.tab.mutualFriends')}
          </button>
        ))}
      </div>
      <div className="user-profile-content">
        {tab === 'info' ? (
          <>
            {roles.length > 0 ? (
              <section className="member-popout-roles">
                <strong>{t('profile.section.serverRoles')}</strong>
                <div className="role-chips">
                  {roles.map((r) => (
                    <RoleChip key={r.id} role={r} fallbackDot="#64748b" />
                  ))}
                </div>
              </section>
            ) : null}
            <NoteBox note={note} labels={noteLabels(t, 'profile.section')} />
          </>
        ) : tab === 'servers' ? (
          !summary ? (
            <p className="friends-hint">{t('profile.section.serversLoading')}</p>
          ) : summary.mutualServers.length === 0 ? (
            <p className="friends-hint">{t(self ? 'profile.section.serversEmptySelf' : 'profile.section.serversEmptyOther')}</p>
          ) : (
            <ul className="person-list">
              {summary.mutualServers.map((s) => (
                <li key={s.serverId} className="person-row">
                  <Avatar name={s.name} imageUrl={s.iconUrl} size={34} />
                  <span className="person-text">
                    <strong className="person-name">{s.name}</strong>
                    <span className="person-username">{t('common.membersCount', { count: s.memberCount })}</span>
                  </span>
                </li>
              ))}
            </ul>
          )
        ) : !summary ? (
          <p className="friends-hint">{t('profile.section.friendsLoading')}</p>
        ) : summary.mutualFriends.length === 0 ? (
          <p className="friends-hint">{t(self ? 'profile.section.friendsEmptySelf' : 'profile.section.friendsEmptyOther')}</p>
        ) : (
          <ul className="person-list">
            {summary.mutualFriends.map((f) => (
              <li key={f.userId} className="person-row">
                <Avatar name={f.displayName || f.username} imageUrl={f.avatarUrl} size={34} />
                <span className="person-text">
                  <strong className="person-name">{f.displayName}</strong>
                  <span className="person-username">@{f.username}</span>
                </span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Dialog>
  );
}

export function PeopleOverlays() {
  return (
    <>
      <MemberPopout />
      <UserProfileModal />
    </>
  );
}
