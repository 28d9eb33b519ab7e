import './WorkspacePage.css';
import { useEffect, useRef, useState } from 'react';
import { prefetchMembers } from './actions';
import { stopSignalR } from '../hub';
import { useLocale } from '../i18n';
import { hasServerPermission } from '../permissions/permissions';
import { useCurrentUserId } from '../session';
import { useConversationStore } from '../stores/conversationStore';
import { useNotificationStore } from '../stores/notificationStore';
import { useServerStore } from '../stores/serverStore';
import { ChannelSidebar } from './ChannelSidebar';
import { shellSlot } from './features';
import { runInitialLoad } from './initialLoad';
import { markLiveStartRequested, markWorkspaceLoaded } from './liveStart';
import { LoadingScreen } from './LoadingScreen';
import { automaticConversationSelection } from './selection';
import { ServerCentre } from './ServerCentre';
import { ServerDock } from './ServerDock';
import { lazyScreen } from './lazyScreen';
import { useSettingsDialogStore } from './settingsDialogStore';
import { UserPanel } from './UserPanel';
import { useWorkspaceStore } from './workspaceStore';
import { BrandedText } from './ui/BrandedText';

// The settings dialog loads when it is first opened.
const SettingsDialog = lazyScreen(() => import('./SettingsDialog'), 'SettingsDialog');

/**
 * Member lists of servers where the user may invite (the owner and administrators too),
 * so an invite can tell who is already in.
 */
function useMembersPrefetch(): void {
  const servers = useServerStore((s) => s.servers);
  const userId = useCurrentUserId();
  const requested = useRef(new Set<string>());
  useEffect(() => {
    const { members } = useServerStore.getState();
    for (const server of servers) {
      if (!hasServerPermission(server, 'CreateInvites', userId)) continue;
      if (members[server.id] || requested.current.has(server.id)) continue;
      requested.current.add(server.id);
      void prefetchMembers(server.id).finally(() => requested.current.delete(server.id));
    }
  }, [servers, userId]);
}

function useAutomaticConversationSelection(): void {
  const summaries = useConversationStore((s) => s.summaries);
  const selectedConversationId = useWorkspaceStore((s) => s.selectedConversationId);
  const draft = useWorkspaceStore((s) => s.selectedDirectContact);
  useEffect(() => {
    const next = automaticConversationSelection(Object.values(summaries), selectedConversationId, draft);
    if (next === undefined) return;
    if (draft && next) useWorkspaceStore.getState().updateSelectedDirectConversationId(draft.userId, next);
    else useWorkspaceStore.getState().setSelectedConversationId(next);
  }, [summaries, selectedConversationId, draft]);
}

export function WorkspacePage() {
  const { t } = useLocale();
  const [loading, setLoading] = useState(true);
  const activeWorkspace = useWorkspaceStore((s) => s.activeWorkspace);
  const activeServerId = useServerStore((s) => s.activeServerId);
  const settingsOpen = useSettingsDialogStore((s) => s.open);
  const [creating, setCreating] = useState(false);
  const [settingsServerId, setSettingsServerId] = useState<string | null>(null);

  useEffect(() => {
    let mounted = true;
    runInitialLoad(() => mounted)
      .catch((error) => console.warn('[app] workspace load failed', error))
      .finally(() => {
        if (!mounted) return;
        setLoading(false);
        markWorkspaceLoaded(true);
      });
    return () => {
      mounted = false;
      markLiveStartRequested(false);
      markWorkspaceLoaded(false);
      useNotificationStore.getState().reset();
      void stopSignalR();
    };
  }, []);

  useMembersPrefetch();
  useAutomaticConversationSelection();

  if (loading) return <LoadingScreen />;

  const CreateServer = shellSlot('createServerDialog');
  const ServerSettings = shellSlot('serverSettingsWindow');
  const Launcher = shellSlot('notificationLauncher');
  const ConversationList = shellSlot('conversationList');
  const ConversationCentre = shellSlot('conversationCentre');
  const FriendsPanel = shellSlot('friendsPanel');
  const Members = shellSlot('membersPanel');
  const PeopleOverlays = shellSlot('peopleOverlays');
  const onAddServer = CreateServer ? () => setCreating(true) : null;
  const friends = activeWorkspace === 'friends';

  let left;
  let centre;
  let right;
  if (friends) {
    left = ConversationList ? <ConversationList /> : null;
    centre = ConversationCentre ? <ConversationCentre /> : null;
    right = FriendsPanel ? <FriendsPanel /> : null;
  } else if (activeServerId) {
    left = Members ? <Members serverId={activeServerId} /> : null;
    centre = <ServerCentre serverId={activeServerId} />;
    right = <ChannelSidebar serverId={activeServerId} />;
  } else {
    left = (
      <aside className="members-panel">
        <div className="panel-placeholder">
          <span className="placeholder-mark">NS</span>
          <strong>{t('app.page.memberPlaceholder.title')}</strong>
          <p>{t('app.page.memberPlaceholder.body')}</p>
        </div>
      </aside>
    );
    centre = (
      <section className="empty-state">
        <span className="brand-mark" aria-hidden="true" />
        <span className="kicker">
          <BrandedText text={t('empty.kicker')} />
        </span>
        <h2>{t('empty.title')}</h2>
        <p>{t('empty.body')}</p>
        <button type="button" className="button is-primary" disabled={!onAddServer} onClick={() => onAddServer?.()}>
          {t('empty.addServer')}
        </button>
      </section>
    );
    right = (
      <aside className="channel-panel">
        <div className="panel-placeholder">
          <span className="kicker">{t('app.page.channelPlaceholder.kicker')}</span>
          <strong>{t('app.page.channelPlaceholder.title')}</strong>
          <p>{t('app.page.channelPlaceholder.body')}</p>
        </div>
      </aside>
    );
  }

  return (
    <div className={`workspace-page is-${activeWorkspace}`}>
      <div className="workspace-grid">
        <div className="workspace-left">{left}</div>
        <div className="workspace-center">{centre}</div>
        <div className="workspace-right">{right}</div>
      </div>
      <div className="workspace-bottom-rail">
        {Launcher ? <Launcher /> : null}
        <ServerDock onAddServer={onAddServer} onOpenServerSettings={ServerSettings ? (id) => setSettingsServerId(id) : null} />
        <UserPanel />
      </div>
      {creating && CreateServer ? <CreateServer onClose={() => setCreating(false)} /> : null}
      {settingsServerId && ServerSettings ? <ServerSettings serverId={settingsServerId} onClose={() => setSettingsServerId(null)} /> : null}
      {settingsOpen ? <SettingsDialog /> : null}
      {PeopleOverlays ? <PeopleOverlays /> : null}
    </div>
  );
}
