// The notification centre's actions: opening an entry, marking everything read, older pages.
import { conversationApi, notificationApi } from '../foundation/api';
import type { ClientNotification } from '../foundation/records';
import { markNotificationRead, selectChannel, selectServer } from '../foundation/shell/selection';
import { useWorkspaceStore } from '../foundation/shell/workspaceStore';
import { firstTextChannel } from '../foundation/stores/channelChoice';
import { useChannelMessageStore } from '../foundation/stores/channelMessageStore';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useNotificationStore } from '../foundation/stores/notificationStore';
import { useServerStore } from '../foundation/stores/serverStore';

/**
 * Marks the entry read and goes to its place: the conversation, the friends workspace for a friend
 * request or acceptance (its panel lists them), or the server and channel, jumping to the message.
 */
export async function openNotification(n: ClientNotification): Promise<void> {
  markNotificationRead(n.id);
  if (!n.conversationId && !n.serverId && n.friendshipId) {
    useWorkspaceStore.getState().setActiveWorkspace('friends');
    return;
  }
  if (n.conversationId) {
    const workspace = useWorkspaceStore.getState();
    workspace.setActiveWorkspace('friends');
    workspace.setSelectedConversationId(n.conversationId);
    try {
      useConversationStore.getState().upsertConversationSummary(await conversationApi.getConversation(n.conversationId));
    } catch {
      // The conversation stays selected; its centre reports what it cannot load.
    }
    return;
  }
  const serverId = n.serverId;
  if (!serverId || !useServerStore.getState().servers.some((server) => server.id === serverId)) return;
  const servers = useServerStore.getState();
  const alreadyOpen = useWorkspaceStore.getState().activeWorkspace === 'server' && servers.activeServerId === serverId;
  const channels = alreadyOpen ? (servers.channels[serverId] ?? []) : await selectServer(serverId);
  const channel = (n.channelId && channels.find((c) => c.id === n.channelId)) || firstTextChannel(channels);
  if (!channel) return;
  if (n.messageId) {
    useChannelMessageStore.getState().queueJumpTarget({ serverId, channelId: channel.id, messageId: n.messageId, source: 'notification' });
  }
  selectChannel(channel);
}

export function markAllNotificationsRead(): void {
  useNotificationStore.getState().markAllNotificationsAsRead();
  notificationApi.markAllAsRead().catch(() => undefined);
}

let loadingOlder = false;

/** The next older page, when there is one and none is loading; a failure leaves the list as it is. */
export async function loadOlderNotifications(): Promise<void> {
  const cursor = useNotificationStore.getState().nextCursor;
  if (!cursor || loadingOlder) return;
  loadingOlder = true;
  try {
    const page = await notificationApi.getPage(cursor);
    // A fresh snapshot meanwhile has its own cursor.
    if (useNotificationStore.getState().nextCursor === cursor) {
      useNotificationStore.getState().appendOlderPage(page.notifications, page.nextCursor);
    }
  } catch (error) {
    console.warn('[notifications] loading older entries failed', error instanceof Error ? error.message : error);
  } finally {
    loadingOlder = false;
  }
}
