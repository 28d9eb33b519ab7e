// What each hub event changes in the stores.
import type { HubConnection } from '@microsoft/signalr';
import { authorizedFetch, conversationApi, friendsApi } from '../api';
import { currentUserId, useAuthStore } from '../session/store';
import type { ChannelMessage, ConversationMessage, ConversationSummary, CustomEmoji, FriendsOverview, Reaction, ServiceNotification } from '../records';
import { useChannelMessageStore } from '../stores/channelMessageStore';
import { useConversationStore } from '../stores/conversationStore';
import { useEmojiCatalogStore } from '../stores/emojiCatalogStore';
import { useFriendsStore } from '../stores/friendsStore';
import { applyUserProfileUpdate, reloadServer } from '../stores/loaders';
import { mapNotification, normalizeChannelTagCounts } from '../stores/notificationMapping';
import { useNotificationStore } from '../stores/notificationStore';
import { useReadStateStore } from '../stores/readStateStore';
import { useServerStore } from '../stores/serverStore';
import { useVoiceStore } from '../stores/voiceStore';
import { featureHubHandlers, hubFeature } from './features';
import { hideTyping, showTyping } from './typing';
import { errorText } from './diagnostics';
import { appInFrontNow, isAppInFront } from '../host/inFront';
import { isObject, optionalText, str, type Payload } from './payload';

export interface HubMembershipControl {
  leaveServer(serverId: string): unknown;
  leaveChannel(channelId: string): unknown;
}



/** Re-reads the friends overview; failures keep what the store has. */
export async function refreshFriendsOverview(): Promise<void> {
  try {
    const body: unknown = await friendsApi.getOverview();
    if (isObject(body)) useFriendsStore.getState().applyOverview(body as Partial<FriendsOverview>);
  } catch {
    // Keep the previous overview.
  }
}

export async function refreshConversationSummary(conversationId: string): Promise<void> {
  try {
    const body: unknown = await conversationApi.getConversation(conversationId);
    if (isObject(body) && typeof body.id === 'string') {
      useConversationStore.getState().upsertConversationSummary(body as unknown as ConversationSummary);
    }
  } catch (error) {
    // Removed from a group meanwhile: the conversation is no longer the user's. Otherwise keep the previous summary.
    if ((error as { response?: { status?: number } })?.response?.status === 404) useConversationStore.getState().removeConversation(conversationId);
  }
}

// Fire and forget with a shorter token margin than the REST client's, so it stays on the
// plain authorised fetch.
function markReadOnService(notificationId: string): void {
  void authorizedFetch(
    '/notifications/read',
    {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ notificationIds: [notificationId] }),
    },
    { minValiditySeconds: 30 },
  ).catch(() => undefined);
}

function ownMemberUpdate(serverId: string, apply: (ownId: string) => void): void {
  const ownId = currentUserId();
  if (ownId && serverId) apply(ownId);
}

/** A server the user can no longer see: leave its voice room and hub groups, drop it. */
function removeServerLocally(serverId: string, membership: HubMembershipControl): void {
  const channels = useServerStore.getState().channels[serverId] ?? [];
  const inServer = (channelId: string | null) => !!channelId && channels.some((c) => c.id === channelId);
  if (inServer(useVoiceStore.getState().activeChannelId)) {
    void Promise.resolve()
      .then(() => hubFeature('leaveVoiceChannel')?.())
      .catch((error) => console.warn('[signalr] leaving voice failed', errorText(error)));
  }
  const activeChannelId = useServerStore.getState().activeChannelId;
  if (activeChannelId && inServer(activeChannelId)) void membership.leaveChannel(activeChannelId);
  void membership.leaveServer(serverId);
  useServerStore.getState().removeServer(serverId);
}

/**
 * A notification for the channel or conversation on screen is read at once, but only while the
 * application is in front: hidden in the tray or minimised, nobody is reading it, so it stays
 * unread and goes to the desktop bridge like any other.
 */
async function handleNotification(raw: unknown): Promise<void> {
  if (!isObject(raw) || typeof raw.id !== 'string') return;
  const notification = mapNotification(raw as unknown as ServiceNotification);
  const ownId = currentUserId();
  if (notification.actorId && notification.actorId === ownId) return;
  const channelId = notification.channelId;
  const conversationId = notification.conversationId;
  const onScreenChannel = !!channelId && channelId === useServerStore.getState().activeChannelId;
  const onScreenConversation = !!conversationId && conversationId === useConversationStore.getState().activeConversationId;
  if (!notification.isRead && (onScreenChannel || onScreenConversation) && (await isAppInFront())) {
    const store = useNotificationStore.getState();
    if (onScreenChannel) store.markNotificationAsRead(notification.id);
    else if (conversationId) store.markConversationNotificationsAsRead(conversationId);
    markReadOnService(notification.id);
    return;
  }
  useNotificationStore.getState().upsertNotification(notification);
  if (notification.type === 'friendRequest' || notification.type === 'friendAccepted' || notification.friendshipId) {
    void refreshFriendsOverview();
  }
  try {
    void Promise.resolve(hubFeature('notifyDesktop')?.(notification)).catch((error) =>
      console.warn('[signalr] desktop notification failed', errorText(error)),
    );
  } catch (error) {
    console.warn('[signalr] desktop notification failed', errorText(error));
  }
}

type Handler = (payload: Payload) => void;

// A new notification may wait for the host's window state before it is stored; the counts the
// service sends right after it must not overtake it, or the entry is counted twice.
let notificationEvents: Promise<void> = Promise.resolve();
function inOrder(step: () => void | Promise<void>): void {
  notificationEvents = notificationEvents.then(step).catch((error) => console.warn('[signalr] notification event failed', errorText(error)));
}

function handlerTable(membership: HubMembershipControl): Record<string, Handler> {
  const messages = () => useChannelMessageStore.getState();
  const conversations = () => useConversationStore.getState();
  const servers = () => useServerStore.getState();
  const reload = (payload: Payload) => {
    const serverId = str(payload.serverId);
    if (serverId) reloadServer(serverId).catch((error) => console.warn('[signalr] server reload failed', errorText(error)));
  };

  return {
    NewMessage: (payload) => {
      const message = payload as unknown as ChannelMessage;
      if (!str(message.id) || !str(message.channelId)) return;
      const before = messages().messages[message.channelId];
      messages().appendMessage(message);
      hideTyping(message.channelId, message.authorId);
      // A message already listed (echo, or re-fetched after a reconnect) is not counted again.
      if (messages().messages[message.channelId] === before) return;
      if (message.authorId === currentUserId()) return;
      const readState = useReadStateStore.getState();
      if (message.channelId !== readState.viewportChannelId || !readState.viewportAtBottom || !appInFrontNow()) {
        readState.incrementFromMessage(message.channelId, message.id, message.createdAt);
      }
    },
    MessageUpdated: (payload) => {
      if (str(payload.id) && str(payload.channelId)) messages().updateMessage(payload as unknown as ChannelMessage);
    },
    MessageReactionUpdated: (payload) => {
      const channelId = str(payload.channelId);
      const messageId = str(payload.messageId);
      if (channelId && messageId && Array.isArray(payload.reactions)) {
        messages().setMessageReactions(channelId, messageId, payload.reactions as Reaction[]);
      }
    },
    MessageDeleted: (payload) => {
      const channelId = str(payload.channelId);
      const messageId = str(payload.messageId);
      if (channelId && messageId) messages().deleteMessage(channelId, messageId);
    },
    TypingStarted: (payload) => {
      const channelId = str(payload.channelId);
      const userId = str(payload.userId);
      // Every entry received is shown: leaving out the typist is the service's matter.
      if (!channelId || !userId) return;
      showTyping(channelId, {
        channelId,
        userId,
        username: optionalText(payload.username) ?? '',
        displayName: optionalText(payload.displayName) ?? optionalText(payload.username) ?? '',
      });
    },
    PresenceChanged: (payload) => {
      const userId = str(payload.userId);
      if (userId && typeof payload.status === 'string') servers().updateMemberStatus(userId, payload.status);
    },
    FriendPresenceChanged: (payload) => {
      const userId = str(payload.userId);
      if (!userId || typeof payload.status !== 'string') return;
      useFriendsStore.getState().updateFriendStatus(userId, payload.status);
      servers().updateMemberStatus(userId, payload.status);
    },
    UserProfileUpdated: (payload) => {
      const userId = str(payload.userId);
      if (!userId) return;
      applyUserProfileUpdate({
        userId,
        displayName: optionalText(payload.displayName) ?? '',
        avatarUrl: typeof payload.avatarUrl === 'string' ? payload.avatarUrl : null,
        username: optionalText(payload.username),
      });
    },
    FriendshipUpdated: (payload) => {
      void refreshFriendsOverview();
      const conversationId = str(payload.directConversationId);
      if (conversationId) void refreshConversationSummary(conversationId);
    },
    FriendshipRemoved: (payload) => {
      const userId = str(payload.userId);
      if (userId) useFriendsStore.getState().removeFriend(userId);
      void refreshFriendsOverview();
    },
    UserBlockUpdated: () => void refreshFriendsOverview(),
    ChannelLayoutChanged: reload,
    ServerRolesChanged: reload,
    ServerMembersChanged: reload,
    ServerUpdated: reload,
    ServerEmojisChanged: (payload) => {
      const serverId = str(payload.serverId);
      if (!serverId || !Array.isArray(payload.emojis)) return;
      const emojis = payload.emojis.filter((e): e is CustomEmoji => isObject(e) && typeof e.id === 'string' && typeof e.name === 'string');
      useEmojiCatalogStore.getState().applyServerEmojisChanged(serverId, emojis);
    },
    ServerRemoved: (payload) => {
      const serverId = str(payload.serverId);
      if (serverId) removeServerLocally(serverId, membership);
    },
    PlatformAccessRevoked: () => {
      useAuthStore
        .getState()
        .logout()
        .catch((error) => console.warn('[signalr] sign-out failed', errorText(error)));
    },
    ServerMuteStateChanged: (payload) => {
      const serverId = str(payload.serverId);
      if (!serverId || typeof payload.isMuted !== 'boolean') return;
      const isMuted = payload.isMuted;
      ownMemberUpdate(serverId, (ownId) => servers().updateMemberMute(serverId, ownId, isMuted));
      try {
        void Promise.resolve(hubFeature('syncServerVoiceMuteState')?.(serverId, isMuted)).catch((error) =>
          console.warn('[signalr] voice mute sync failed', errorText(error)),
        );
      } catch (error) {
        console.warn('[signalr] voice mute sync failed', errorText(error));
      }
    },
    ServerTextMuteStateChanged: (payload) => {
      const serverId = str(payload.serverId);
      if (!serverId || typeof payload.isTextMuted !== 'boolean') return;
      const isTextMuted = payload.isTextMuted;
      ownMemberUpdate(serverId, (ownId) => servers().updateMemberTextMute(serverId, ownId, isTextMuted));
    },
    ServerTimeoutStateChanged: (payload) => {
      const serverId = str(payload.serverId);
      const userId = str(payload.userId);
      if (serverId && userId) servers().updateMemberTimeout(serverId, userId, str(payload.timedOutUntil));
    },
    ServerBanStateChanged: (payload) => {
      const serverId = str(payload.serverId);
      if (serverId && payload.isActive === true && str(payload.userId) === currentUserId()) {
        removeServerLocally(serverId, membership);
      }
    },
    NotificationCreated: (payload) => inOrder(() => handleNotification(payload)),
    NotificationCountsUpdated: (payload) =>
      inOrder(() => {
        const count = payload.unreadCount;
        useNotificationStore.getState().applyCountsSnapshot({
          unreadCount: typeof count === 'number' && Number.isFinite(count) ? count : 0,
          channelTagCounts: normalizeChannelTagCounts(payload.channelTagCounts),
        });
      }),
    ConversationUpdated: (payload) => {
      const conversationId = str(payload.conversationId);
      if (conversationId) void refreshConversationSummary(conversationId);
    },
    ConversationMessageCreated: (payload) => {
      const message = payload as unknown as ConversationMessage;
      if (!str(message.id) || !str(message.conversationId)) return;
      conversations().appendMessage(message);
      hideTyping(message.conversationId, message.authorId);
    },
    ConversationMessageUpdated: (payload) => {
      if (str(payload.id) && str(payload.conversationId)) conversations().updateMessage(payload as unknown as ConversationMessage);
    },
    ConversationMessageReactionUpdated: (payload) => {
      const conversationId = str(payload.conversationId);
      const messageId = str(payload.messageId);
      if (conversationId && messageId && Array.isArray(payload.reactions)) {
        conversations().setConversationMessageReactions(conversationId, messageId, payload.reactions as Reaction[]);
      }
    },
    ConversationMessageDeleted: (payload) => {
      const conversationId = str(payload.conversationId);
      const messageId = str(payload.messageId);
      if (conversationId && messageId) conversations().deleteMessage(conversationId, messageId);
    },
    ConversationTypingStarted: (payload) => {
      const conversationId = str(payload.conversationId);
      const userId = str(payload.userId);
      if (!conversationId || !userId) return;
      showTyping(conversationId, {
        channelId: conversationId,
        userId,
        username: optionalText(payload.username) ?? '',
        displayName: optionalText(payload.displayName) ?? optionalText(payload.username) ?? '',
      });
    },
  };
}

export const HUB_EVENTS = Object.keys(handlerTable({ leaveServer: () => undefined, leaveChannel: () => undefined }));

/** Registers every event handler on a connection. `isCurrent` drops events of a replaced connection. */
export function registerEventHandlers(
  connection: HubConnection,
  membership: HubMembershipControl,
  isCurrent: () => boolean,
): void {
  const table = { ...handlerTable(membership), ...featureHubHandlers() };
  for (const [event, handle] of Object.entries(table)) {
    connection.on(event, (payload: unknown) => {
      if (!isCurrent()) return;
      try {
        handle(isObject(payload) ? payload : {});
      } catch (error) {
        console.warn(`[signalr] ${event} handler failed`, errorText(error));
      }
    });
  }
}
