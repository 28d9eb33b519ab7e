// The friends workspace's three columns until the conversation and friends screens land.
import './FriendsWorkspace.css';
import { useMemo } from 'react';
import { useLocale } from '../foundation/i18n';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useFriendsStore } from '../foundation/stores/friendsStore';
import { sortConversations } from '../foundation/shell/selection';
import { Icon } from '../foundation/shell/ui/Icon';
import { useWorkspaceStore } from '../foundation/shell/workspaceStore';
import { BrandedText } from '../foundation/shell/ui/BrandedText';

function conversationTitle(summary: { name: string | null; members: { displayName: string }[] }): string {
  return summary.name || summary.members.map((m) => m.displayName).slice(0, 3).join(', ') || 'Sesli sohbet';
}

export function ConversationListPanel() {
  const { t } = useLocale();
  const summaries = useConversationStore((s) => s.summaries);
  const selected = useWorkspaceStore((s) => s.selectedConversationId);
  const select = useWorkspaceStore((s) => s.setSelectedConversationId);
  const list = useMemo(() => sortConversations(Object.values(summaries)), [summaries]);
  return (
    <aside className="conversation-panel">
      <header className="panel-header">
        <span className="kicker">
          <BrandedText text={t('social.inbox.kicker')} />
        </span>
        <h2 className="panel-title">{t('social.inbox.title')}</h2>
      </header>
      {list.length === 0 ? (
        <div className="panel-placeholder">
          <Icon name="chat" size={28} />
          <strong>{t('social.inbox.noConversationsTitle')}</strong>
          <p>{t('social.inbox.noConversationsBody')}</p>
        </div>
      ) : (
        <ul className="conversation-list">
          {list.map((summary) => (
            <li key={summary.id}>
              <button
                type="button"
                className={`conversation-row${summary.id === selected ? ' is-active' : ''}`}
                onClick={() => select(summary.id)}
              >
                {conversationTitle(summary)}
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}

export function ConversationCentrePanel() {
  const { t } = useLocale();
  return (
    <section className="centre-placeholder">
      <div className="centre-placeholder-card">
        <span className="kicker">{t('social.conversationCenter.emptyKicker')}</span>
        <h2>{t('social.conversationCenter.emptyTitle')}</h2>
        <p>{t('social.conversationCenter.emptyBody')}</p>
      </div>
    </section>
  );
}

export function FriendsSidePanel() {
  const { t } = useLocale();
  const friends = useFriendsStore((s) => s.friends);
  const incoming = useFriendsStore((s) => s.incomingRequests);
  return (
    <aside className="friends-panel">
      <header className="panel-header">
        <span className="kicker">{t('social.conversationPanel.kicker')}</span>
        <h2 className="panel-title">{t('social.conversationPanel.title')}</h2>
        <p className="panel-subtitle">{t('social.conversationPanel.subtitle')}</p>
      </header>
      <dl className="friends-summary">
        <div>
          <dt>{t('social.conversationPanel.kicker')}</dt>
          <dd>{friends.length}</dd>
        </div>
        <div>
          <dt>{t('social.conversationPanel.incomingKicker')}</dt>
          <dd>{incoming.length}</dd>
        </div>
      </dl>
    </aside>
  );
}
