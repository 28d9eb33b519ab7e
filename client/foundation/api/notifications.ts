import type { ChannelTagCounts, ClientNotification, NotificationCenterSnapshot, NotificationPage } from '../records';
import { mapNotificationList, normalizeChannelTagCounts } from '../stores/notificationMapping';
import { get, post } from './request';
import type { MarkReadRequest } from './types';

export const NOTIFICATION_PAGE_SIZE = 30;

export const notificationApi = {
  getNotifications: async (): Promise<ClientNotification[]> => (await notificationApi.getPage()).notifications,
  /** A page of the list, newest first; `before` is the cursor of the page before it. */
  getPage: async (before?: string | null): Promise<NotificationPage> => {
    const query = new URLSearchParams({ limit: String(NOTIFICATION_PAGE_SIZE) });
    if (before) query.set('before', before);
    const body = await get<unknown>(`/notifications?${query.toString()}`);
    const cursor = body && typeof body === 'object' ? (body as { nextCursor?: unknown }).nextCursor : null;
    return { notifications: mapNotificationList(body), nextCursor: typeof cursor === 'string' && cursor !== '' ? cursor : null };
  },
  getUnreadCount: async (): Promise<number> => {
    const answer = await get<{ unreadCount?: unknown } | null>('/notifications/unread-count');
    const count = answer?.unreadCount;
    return typeof count === 'number' && Number.isFinite(count) ? count : 0;
  },
  getChannelTagCounts: async (): Promise<ChannelTagCounts> =>
    normalizeChannelTagCounts(await get<unknown>('/notifications/channel-tag-counts')),
  getCenter: async (): Promise<NotificationCenterSnapshot> => {
    const [page, channelTagCounts, unreadCount] = await Promise.all([
      notificationApi.getPage(),
      notificationApi.getChannelTagCounts(),
      notificationApi.getUnreadCount(),
    ]);
    return { notifications: page.notifications, nextCursor: page.nextCursor, channelTagCounts, unreadCount };
  },
  markRead: async (body: MarkReadRequest): Promise<void> => {
    await post('/notifications/read', body);
  },
  markAsRead: async (notificationId: string): Promise<void> => notificationApi.markRead({ notificationIds: [notificationId] }),
  markChannelAsRead: async (channelId: string): Promise<void> => notificationApi.markRead({ channelId }),
  markConversationAsRead: async (conversationId: string): Promise<void> => notificationApi.markRead({ conversationId }),
  markAllAsRead: async (): Promise<void> => notificationApi.markRead({ markAll: true }),
};
