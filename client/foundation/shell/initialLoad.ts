// What the workspace page loads once when it mounts.
import { conversationApi, friendsApi, notificationApi, serverApi } from '../api';
import { startSignalR } from '../hub';
import type { ConversationSummary, NotificationCenterSnapshot, ServerSummary, VoiceParticipant } from '../records';
import { useConversationStore } from '../stores/conversationStore';
import { useFriendsStore } from '../stores/friendsStore';
import { snapshotParticipant } from '../stores/loaders';
import { useNotificationStore } from '../stores/notificationStore';
import { useServerStore } from '../stores/serverStore';
import { useVoiceStore } from '../stores/voiceStore';
import { shellFeature } from './features';
import { markLiveStartRequested } from './liveStart';
import { readVoiceResumeRecord, resumeVoiceSession, selectServer } from './selection';
import { markStartup } from './startupMarks';

const EMPTY_CENTER: NotificationCenterSnapshot = { notifications: [], channelTagCounts: {}, unreadCount: 0 };

const warn = (what: string, error: unknown) => console.warn(`[app] ${what}`, error instanceof Error ? error.message : error);

async function loadConversations(): Promise<ConversationSummary[]> {
  let list: ConversationSummary[];
  try {
    list = (await conversationApi.getAll()) ?? [];
  } catch (error) {
    warn('conversations could not be loaded', error);
    list = [];
  }
  useConversationStore.getState().setConversationSummaries(list);
  const occupancy: Record<string, VoiceParticipant[]> = {};
  await Promise.all(
    list.map(async (conversation) => {
      try {
        const participants = await conversationApi.getVoiceParticipants(conversation.id);
        occupancy[conversation.id] = (participants ?? []).map(snapshotParticipant);
      } catch {
        // Left out: the hub reports the room when it changes.
      }
    }),
  );
  useVoiceStore.getState().setConversationParticipantsSnapshot(Object.keys(occupancy), occupancy);
  return list;
}

async function loadFriends(): Promise<void> {
  try {
    useFriendsStore.getState().applyOverview(await friendsApi.getOverview());
  } catch (error) {
    warn('friends could not be loaded', error);
    useFriendsStore.getState().applyOverview({
      friends: [],
      incomingRequests: [],
      outgoingRequests: [],
      blockedUsers: [],
      blockedByUsers: [],
    });
  }
}

/**
 * Loads servers, notifications, friends and conversations in parallel while the hub starts,
 * waits for the hub, resumes an interrupted voice session or selects the first server. Every request has
 * its own fallback; `isMounted` stops the work when the page went away meanwhile.
 */
export async function runInitialLoad(isMounted: () => boolean): Promise<void> {
  markStartup('initial-load');
  // The hub connects while the first requests are answered; it is awaited once they are applied.
  markLiveStartRequested(true);
  const hubStarted = startSignalR().catch((error) => warn('the live connection could not start', error));
  const [servers, center, , conversations] = await Promise.all([
    serverApi.getAll().then(
      (list): ServerSummary[] | null => list ?? [],
      (error) => {
        warn('servers could not be loaded', error);
        return null;
      },
    ),
    notificationApi.getCenter().catch(() => EMPTY_CENTER),
    loadFriends(),
    loadConversations(),
  ]);
  markStartup('first-requests-answered');
  if (!isMounted()) return;
  useNotificationStore.getState().applyCenterSnapshot(center);
  const serverList = servers ?? [];
  useServerStore.getState().setServers(serverList);
  await hubStarted;
  markStartup('hub-started');
  if (!isMounted()) return;
  const resumed = await resumeVoiceSession(
    readVoiceResumeRecord(),
    conversations,
    serverList,
    shellFeature('joinConversationVoice'),
  );
  if (!resumed && serverList.length > 0 && isMounted()) await selectServer(serverList[0].id);
  markStartup('server-selected');
}
