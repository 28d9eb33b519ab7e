import './FriendsPanel.css';
// The right column of the friends workspace: new group, safety notes, find people, requests, selected person.
import { useEffect, useState } from 'react';
import { formatDateTime, useLocale } from '../foundation/i18n';
import { presenceAppearance } from '../foundation/presence';
import type { FriendRequest, UserSearchResult } from '../foundation/records';
import { useFriendsStore } from '../foundation/stores/friendsStore';
import { Avatar } from '../foundation/shell/ui/Avatar';
import type { DirectContact } from '../foundation/shell/workspaceStore';
import {
  acceptFriendRequest,
  blockUser,
  cancelFriendRequest,
  changeSearchQuery,
  createGroup,
  openDirectMessage,
  rejectFriendRequest,
  removeFriend,
  sendFriendRequest,
  unblockUser,
  userSearch,
} from './actions';
import { useAvailableFriends, useSelectedPerson, useSharedServers } from './hooks';
import { MemberPicker } from './MemberPicker';
import { contactOf } from './people';
import { SEARCH_MIN_CHARS } from './userSearch';

/** The one running friend action of the panel: its kind and target. */
type Running = { kind: 'send' | 'accept' | 'reject' | 'cancel' | 'remove' | 'block'; target: string } | null;

const REQUEST_TIME: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' };

function PersonLine({ person }: { person: { displayName: string; username: string; avatarUrl: string | null; status: unknown } }) {
  const { t } = useLocale();
  const look = presenceAppearance(person.status);
  return (
    <>
      <Avatar name={person.displayName || person.username} imageUrl={person.avatarUrl} size={34} status={{ color: look.color, label: t(look.labelKey) }} />
      <span className="person-text">
        <strong className="person-name">{person.displayName}</strong>
        <span className="person-username">@{person.username}</span>
      </span>
    </>
  );
}

export function FriendsPanel() {
  const { t, locale } = useLocale();
  const query = useFriendsStore((s) => s.searchQuery);
  const results = useFriendsStore((s) => s.searchResults);
  const searching = useFriendsStore((s) => s.searchLoading);
  const incoming = useFriendsStore((s) => s.incomingRequests);
  const outgoing = useFriendsStore((s) => s.outgoingRequests);
  const blockedUsers = useFriendsStore((s) => s.blockedUsers);
  const friends = useAvailableFriends();
  const shared = useSharedServers();
  const selected = useSelectedPerson();
  const [running, setRunning] = useState<Running>(null);
  const [picking, setPicking] = useState(false);

  useEffect(() => () => userSearch.dispose(), []);

  const run = async (next: NonNullable<Running>, action: () => Promise<unknown>) => {
    if (running) return;
    setRunning(next);
    try {
      await action();
    } finally {
      setRunning(null);
    }
  };
  const busy = (kind: NonNullable<Running>['kind'], target: string) => running?.kind === kind && running.target === target;
  const asContact = (userId: string): DirectContact | null => {
    const entry = useFriendsStore.getState().friends.find((f) => f.userId === userId);
    return entry ? contactOf(entry, shared, { friendsSince: entry.friendsSince, directConversationId: entry.directConversationId }) : null;
  };

  const resultActions = (r: UserSearchResult) => {
    switch (r.relationshipState) {
      case 'friends': {
        const contact = friends.find((f) => f.userId === r.userId) ?? contactOf(r, shared, null);
        return (
          <button type="button" className="button is-small is-primary" onClick={() => openDirectMessage(contact)}>
            {t(contact.directConversationId ? 'social.actions.open' : 'social.actions.startMessage')}
          </button>
        );
      }
      case 'blocked':
        return <span className="chip is-danger">{t('social.state.blocked')}</span>;
      case 'incoming':
        return r.friendshipId ? requestButtons(r.friendshipId, r.userId) : null;
      case 'outgoing':
        return r.friendshipId ? cancelButton(r.friendshipId) : null;
      default:
        return (
          <button
            type="button"
            className="button is-small is-primary"
            disabled={busy('send', r.userId)}
            onClick={() => void run({ kind: 'send', target: r.userId }, () => sendFriendRequest(r.userId))}
          >
            {t(busy('send', r.userId) ? 'social.actions.sendingRequest' : 'social.actions.sendRequest')}
          </button>
        );
    }
  };

  const requestButtons = (requestId: string, userId: string) => (
    <>
      <button
        type="button"
        className="button is-small is-primary"
        disabled={busy('accept', requestId)}
        onClick={() => void run({ kind: 'accept', target: requestId }, () => acceptFriendRequest(requestId, userId, asContact))}
      >
        {t(busy('accept', requestId) ? 'social.actions.accepting' : 'social.actions.accept')}
      </button>
      <button
        type="button"
        className="button is-small is-ghost"
        disabled={busy('reject', requestId)}
        onClick={() => void run({ kind: 'reject', target: requestId }, () => rejectFriendRequest(requestId))}
      >
        {t('social.actions.reject')}
      </button>
    </>
  );

  const cancelButton = (requestId: string) => (
    <button
      type="button"
      className="button is-small is-ghost"
      disabled={busy('cancel', requestId)}
      onClick={() => void run({ kind: 'cancel', target: requestId }, () => cancelFriendRequest(requestId))}
    >
      {t(busy('cancel', requestId) ? 'social.actions.cancelling' : 'social.actions.cancel')}
    </button>
  );

  const requestRow = (request: FriendRequest, actions: React.ReactNode, pending: boolean) => {
    const when = Number.isFinite(Date.parse(request.createdAt)) ? formatDateTime(request.createdAt, REQUEST_TIME, locale) : '';
    const look = presenceAppearance(request.user.status);
    return (
      <li key={request.friendshipId} className="person-row">
        <PersonLine person={request.user} />
        <span className="person-meta" style={{ color: look.color }}>
          {t(look.labelKey)}
          {when ? ` / ${when}` : ''}
        </span>
        <span className="person-actions">
          {pending ? <span className="chip">{t('social.state.pending')}</span> : null}
          {actions}
        </span>
      </li>
    );
  };

  const trimmed = query.trim();
  return (
    <aside className="friends-panel">
      <header className="panel-header">
        <span className="kicker">{t('social.conversationPanel.kicker')}</span>
        <h2 className="panel-title">{t('social.conversationPanel.title')}</h2>
        <p className="panel-subtitle">{t('social.conversationPanel.subtitle')}</p>
      </header>
      <div className="friends-scroll">
        <section className="friends-card">
          <span className="kicker">{t('social.conversationPanel.quickActionKicker')}</span>
          <div className="friends-card-head">
            <strong>{t('social.conversationPanel.newGroupTitle')}</strong>
            <button type="button" className="button is-small is-primary" onClick={() => setPicking(true)}>
              {t('social.actions.createGroup')}
            </button>
          </div>
          <p className="friends-card-body">{t('social.conversationPanel.newGroupBody')}</p>
        </section>

        <section className="friends-card">
          <span className="kicker">{t('social.conversationPanel.safetyKicker')}</span>
          <strong>{t('social.conversationPanel.safetyTitle')}</strong>
          <p className="friends-card-body">
            <b>{t('social.conversationPanel.safetyPrivacyLabel')}</b> {t('social.conversationPanel.safetyPrivacyBody')}
          </p>
          <p className="friends-card-body">
            <b>{t('social.conversationPanel.safetyModerationLabel')}</b> {t('social.conversationPanel.safetyModerationBody')}
          </p>
        </section>

        <section className="friends-card">
          <span className="kicker">{t('social.conversationPanel.findUserKicker')}</span>
          <strong>{t('social.conversationPanel.findUserTitle')}</strong>
          <input
            className="input"
            type="search"
            name="userSearch"
            value={query}
            placeholder={t('social.search.placeholder')}
            aria-label={t('social.search.aria')}
            onChange={(event) => changeSearchQuery(event.target.value)}
          />
          {trimmed.length < SEARCH_MIN_CHARS ? (
            <p className="friends-hint">{t('social.search.minChars')}</p>
          ) : searching ? (
            <p className="friends-hint">{t('social.search.loading')}</p>
          ) : results.length === 0 ? (
            <p className="friends-hint">{t('social.search.noResults')}</p>
          ) : (
            <ul className="person-list" aria-label={t('social.search.aria')}>
              {results.map((r) => {
                const look = presenceAppearance(r.status);
                return (
                  <li key={r.userId} className="person-row" data-user-id={r.userId}>
                    <PersonLine person={r} />
                    <span className="person-meta" style={{ color: look.color }}>
                      {t(look.labelKey)}
                    </span>
                    <span className="person-actions">{resultActions(r)}</span>
                  </li>
                );
              })}
            </ul>
          )}
        </section>

        {incoming.length > 0 ? (
          <section className="friends-card" aria-label={t('social.conversationPanel.incomingKicker')}>
            <span className="kicker">{t('social.conversationPanel.incomingKicker')}</span>
            <strong>{t('social.conversationPanel.incomingCount', { count: incoming.length })}</strong>
            <ul className="person-list">{incoming.map((r) => requestRow(r, requestButtons(r.friendshipId, r.user.userId), false))}</ul>
          </section>
        ) : null}

        {outgoing.length > 0 ? (
          <section className="friends-card" aria-label={t('social.conversationPanel.outgoingKicker')}>
            <span className="kicker">{t('social.conversationPanel.outgoingKicker')}</span>
            <strong>{t('social.conversationPanel.outgoingCount', { count: outgoing.length })}</strong>
            <ul className="person-list">{outgoing.map((r) => requestRow(r, cancelButton(r.friendshipId), true))}</ul>
          </section>
        ) : null}

        {selected ? (
          <section className="friends-card selected-person" aria-label={t('social.conversationPanel.selectedKicker')}>
            <span className="kicker">{t('social.conversationPanel.selectedKicker')}</span>
            <div className="person-row">
              <PersonLine person={selected} />
              <span className="person-actions">
                {blockedUsers.some((b) => b.userId === selected.userId) ? (
                  <button
                    type="button"
                    className="button is-small"
                    disabled={busy('block', selected.userId)}
                    onClick={() => void run({ kind: 'block', target: selected.userId }, () => unblockUser(selected.userId, selected.displayName).catch(() => undefined))}
                  >
                    {t(busy('block', selected.userId) ? 'social.actions.unblocking' : 'social.actions.unblock')}
                  </button>
                ) : (
                  <button
                    type="button"
                    className="button is-small is-ghost is-danger-text"
                    disabled={busy('block', selected.userId)}
                    onClick={() => void run({ kind: 'block', target: selected.userId }, () => blockUser(selected.userId, selected.displayName).catch(() => undefined))}
                  >
                    {t(busy('block', selected.userId) ? 'social.actions.blocking' : 'social.actions.block')}
                  </button>
                )}
              </span>
            </div>
            <div className="friends-card-head">
              <strong>{t('social.conversationPanel.sharedServersTitle')}</strong>
              {selected.isFriend ? (
                <button
                  type="button"
                  className="button is-small is-ghost is-danger-text"
                  disabled={busy('remove', selected.userId)}
                  onClick={() => void run({ kind: 'remove', target: selected.userId }, () => removeFriend(selected.userId))}
                >
                  {t(busy('remove', selected.userId) ? 'social.actions.removingFriend' : 'social.actions.removeFriend')}
                </button>
              ) : null}
            </div>
            {selected.sharedServers.length === 0 ? (
              <p className="friends-hint">
                {t(selected.isFriend ? 'social.conversationPanel.noSharedServerFriend' : 'social.conversationPanel.noSharedServerUser')}
              </p>
            ) : (
              <ul className="shared-server-list">
                {selected.sharedServers.map((server) => (
                  <li key={server.id} className="shared-server-row">
                    <Avatar name={server.name} imageUrl={server.iconUrl} size={28} />
                    <span className="person-text">
                      <strong className="person-name">{server.name}</strong>
                      <span className="person-username">{t('social.conversationPanel.sharedServerMembers', { count: server.memberCount })}</span>
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </section>
        ) : null}
      </div>
      {picking ? (
        <MemberPicker
          title={t('app.page.groupModal.title')}
          description={t('app.page.groupModal.description')}
          confirmLabel={t('app.page.groupModal.confirm')}
          people={friends}
          initialName=""
          onSubmit={async (ids, name) => {
            if (await createGroup(ids, name)) setPicking(false);
          }}
          onClose={() => setPicking(false)}
        />
      ) : null}
    </aside>
  );
}
