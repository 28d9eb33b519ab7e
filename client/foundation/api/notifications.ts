import type { ChannelTagCounts, ClientNotification, NotificationCenterSnapshot } from '../records';
import { mapNotificationList, normalizeChannelTagCounts } from '../stores/notificationMapping';
import { get, post } from './request';
import type { MarkReadRequest } from './types';

export const notificationApi = {
  getNotifications: async (): Promise<ClientNotification[]> => mapNotificationList(await get<unknown>('/notifications')),
  getUnreadCount: async (): Promise<number> => {
    const answer = await get<{ unreadCount?: unknown } | null>('/notifications/unread-count');
    const count = answer?.unreadCount;
    return typeof count === 'number' && Number.isFinite(count) ? count : 0;
  },
  getChannelTagCounts: async (): Promise<ChannelTagCounts> =>
    normalizeChannelTagCounts(await get<unknown>('/notifications/channel-tag-counts')),
  getCenter: async (): Promise<NotificationCenterSnapshot> => {
    const [notifications, channelTagCounts, unreadCount] = await Promise.all([
      notificationApi.getNotifications(),
      notificationApi.getChannelTagCounts(),
      notificationApi.getUnreadCount(),
    ]);
    return { notifications, channelTagCounts, unreadCount };
  },
  markRead: async (body: MarkReadRequest): Promise<void> => {
    await post('/notifications/read', body);
  },
  markAsRead: async (notificationId: string): Promise<void> => notificationApi.markRead({ notificationIds: [notificationId] }),
  markChannelAsRead: async (channelId: string): Promise<void> => notificationApi.markRead({ channelId }),
  markConversationAsRead: async (conversationId: string): Promise<void> => notificationApi.markRead({ conversationId }),
  markAllAsRead: async (): Promise<void> => notificationApi.markRead({ markAll: true }),
};
