import './Inbox.css';
// The left column of the friends workspace: every conversation, newest first, with unread counts.
import { useMemo, useState } from 'react';
import { formatDateTime, useLocale } from '../foundation/i18n';
import type { ConversationSummary } from '../foundation/records';
import { useCurrentUserId } from '../foundation/session/store';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useNotificationStore } from '../foundation/stores/notificationStore';
import { useVoiceStore } from '../foundation/stores/voiceStore';
import { sortConversations } from '../foundation/shell/selection';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { useWorkspaceStore } from '../foundation/shell/workspaceStore';
import { conversationTitle, excerpt, filterConversations, type InboxFilter } from './people';
import { BrandedText } from '../foundation/shell/ui/BrandedText';

const ROW_TIME: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' };

function useUnreadByConversation(): Record<string, number> {
  const notifications = useNotificationStore((s) => s.notifications);
  return useMemo(() => {
    const out: Record<string, number> = {};
    for (const n of notifications) if (!n.isRead && n.conversationId) out[n.conversationId] = (out[n.conversationId] ?? 0) + 1;
    return out;
  }, [notifications]);
}

export function Inbox() {
  const { t, locale } = useLocale();
  const selfId = useCurrentUserId();
  const summaries = useConversationStore((s) => s.summaries);
  const selectedId = useWorkspaceStore((s) => s.selectedConversationId);
  const draft = useWorkspaceStore((s) => s.selectedDirectContact);
  const select = useWorkspaceStore((s) => s.setSelectedConversationId);
  const participants = useVoiceStore((s) => s.conversationParticipants);
  const unread = useUnreadByConversation();
  const [filter, setFilter] = useState<InboxFilter>('all');
  const [query, setQuery] = useState('');

  const all = useMemo(() => sortConversations(Object.values(summaries)), [summaries]);
  const titleOf = (c: ConversationSummary) =>
    conversationTitle(c, selfId, t(c.type === 'group' ? 'social.inbox.groupFallback' : 'social.inbox.directFallback'));
  const shown = filterConversations(all, filter, query, titleOf, locale);
  const activeCount = all.filter((c) => (participants[c.id]?.length ?? 0) > 0).length;

  return (
    <aside className="conversation-panel inbox">
      <header className="panel-header">
        <span className="kicker">
          <BrandedText text={t('social.inbox.kicker')} />
        </span>
        <h2 className="panel-title">{t('social.inbox.title')}</h2>
        <p className="panel-subtitle">
          {all.length > 0 ? t('social.inbox.subtitle', { count: all.length, activeCount }) : t('social.inbox.emptySubtitle')}
        </p>
      </header>
      <div className="inbox-tools">
        <input
          className="input"
          type="search"
          name="inboxSearch"
          value={query}
          placeholder={t('social.inbox.searchPlaceholder')}
          aria-label={t('social.inbox.searchAria')}
          onChange={(event) => setQuery(event.target.value)}
        />
        <div className="inbox-filters" role="group">
          {(['all', 'direct', 'group'] as const).map((f) => (
            <button key={f} type="button" className={`inbox-filter${filter === f ? ' is-active' : ''}`} aria-pressed={filter === f} onClick={() => setFilter(f)}>
              {t(`social.inbox.filter.${f}`)}
            </button>
          ))}
        </div>
      </div>
      <ul className="conversation-list">
        {draft && !selectedId ? (
          <li>
            <div className="conversation-row is-active is-draft">
              <Avatar name={draft.displayName} imageUrl={draft.avatarUrl} size={36} />
              <span className="conversation-row-text">
                <strong className="conversation-row-title">{draft.displayName}</strong>
                <span className="conversation-row-line">{t('social.inbox.newDirectMessage')}</span>
                <span className="conversation-row-line">{draft.sharedServerLabel}</span>
              </span>
            </div>
          </li>
        ) : null}
        {shown.map((c) => {
          const title = titleOf(c);
          const at = c.lastMessageAt ?? c.updatedAt;
          const when = Number.isFinite(Date.parse(at)) ? formatDateTime(at, ROW_TIME, locale) : '';
          const inVoice = participants[c.id]?.length ?? 0;
          const count = unread[c.id] ?? 0;
          const other = c.type === 'direct' ? (c.members.find((m) => m.userId !== selfId) ?? c.members[0]) : null;
          return (
            <li key={c.id}>
              <button
                type="button"
                className={`conversation-row${c.id === selectedId ? ' is-active' : ''}${count > 0 ? ' has-unread' : ''}`}
                data-conversation-id={c.id}
                onClick={() => select(c.id)}
              >
                {c.type === 'group' ? (
                  <span className="avatar group-mark" style={{ width: 36, height: 36 }}>
                    GR
                  </span>
                ) : (
                  <Avatar name={title} imageUrl={other?.avatarUrl} size={36} />
                )}
                <span className="conversation-row-text">
                  <span className="conversation-row-top">
                    <strong className="conversation-row-title">{title}</strong>
                    <time className="conversation-row-time">{when}</time>
                  </span>
                  <span className="conversation-row-meta">
                    <span>{t(c.type === 'group' ? 'social.inbox.groupLabel' : 'social.inbox.directLabel')}</span>
                    {inVoice > 0 ? <span className="chip is-live">{t('social.inbox.inVoiceCount', { count: inVoice })}</span> : null}
                    {count > 0 ? (
                      <span className="unread-badge" aria-label={`${count}`}>
                        {count}
                      </span>
                    ) : null}
                  </span>
                  <span className="conversation-row-line">
                    {c.lastMessage ? `${c.lastMessage.authorDisplayName}: ${excerpt(c.lastMessage.content, 56)}` : t('social.inbox.noMessages')}
                  </span>
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      {shown.length === 0 && !(draft && !selectedId) ? (
        <div className="panel-placeholder">
          <span className="placeholder-mark">NS</span>
          <strong>{t(all.length > 0 ? 'social.inbox.noResultsTitle' : 'social.inbox.noConversationsTitle')}</strong>
          <p>{t(all.length > 0 ? 'social.inbox.noResultsBody' : 'social.inbox.noConversationsBody')}</p>
        </div>
      ) : null}
    </aside>
  );
}
