// Catching up after a gap in the event stream (a dropped or rebuilt connection):
// whatever the hub delivered meanwhile is fetched again and merged.
import { conversationApi, messageApi, notificationApi, serverApi } from '../api';
import { useChannelMessageStore } from '../stores/channelMessageStore';
import { useConversationStore } from '../stores/conversationStore';
import { useFriendsStore } from '../stores/friendsStore';
import { useNotificationStore } from '../stores/notificationStore';
import { useReadStateStore } from '../stores/readStateStore';
import { useServerStore } from '../stores/serverStore';
import { refreshFriendsOverview } from './handlers';
import { errorText } from './diagnostics';

export const NEWEST_PAGE_SIZE = 50;

type ResyncListener = () => unknown;
const listeners = new Set<ResyncListener>();

/** Lets a feature catch up its own data after a gap; returns the unsubscribe. */
export function onHubResync(listener: ResyncListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export interface OpenRooms {
  /** The text channel whose timeline is open (the one the view asked the hub to join). */
  channelId: string | null;
  conversationId: string | null;
}

export async function refetchChannel(channelId: string): Promise<void> {
  // A timeline not loaded yet is loaded by its view; nothing to merge into.
  if (!useChannelMessageStore.getState().messages[channelId]) return;
  const page = await messageApi.getMessages(channelId, { limit: NEWEST_PAGE_SIZE });
  useChannelMessageStore.getState().mergeNewestPage(channelId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
}

export async function refetchConversation(conversationId: string): Promise<void> {
  if (!useConversationStore.getState().messages[conversationId]) return;
  const page = await conversationApi.getMessages(conversationId, { limit: NEWEST_PAGE_SIZE });
  useConversationStore
    .getState()
    .mergeNewestPage(conversationId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
}

async function refreshReadStates(serverId: string): Promise<void> {
  const snapshots = await serverApi.getChannelReadStates(serverId);
  const textIds = (useServerStore.getState().channels[serverId] ?? []).filter((c) => c.type === 'text').map((c) => c.id);
  useReadStateStore.getState().setServerSnapshots(textIds, snapshots ?? []);
}

async function refreshNotificationCenter(): Promise<void> {
  if (!useNotificationStore.getState().hydrated) return;
  useNotificationStore.getState().applyCenterSnapshot(await notificationApi.getCenter());
}

/** Runs every catch-up step; each failure is logged and leaves the stores as they were. */
export async function resyncAfterGap(open: OpenRooms): Promise<void> {
  const steps: Promise<unknown>[] = [];
  if (open.channelId) steps.push(refetchChannel(open.channelId));
  if (open.conversationId) steps.push(refetchConversation(open.conversationId));
  const serverId = useServerStore.getState().activeServerId;
  if (serverId) steps.push(refreshReadStates(serverId));
  steps.push(refreshNotificationCenter());
  if (useFriendsStore.getState().overviewLoaded) steps.push(refreshFriendsOverview());
  for (const listener of listeners) steps.push(Promise.resolve().then(listener));
  const results = await Promise.allSettled(steps);
  for (const result of results) {
    if (result.status === 'rejected') console.warn('[signalr] catching up after reconnect failed', errorText(result.reason));
  }
}
