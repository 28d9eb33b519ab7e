import { create } from 'zustand';
import type { ChannelTagCounts, ClientNotification, NotificationCenterSnapshot } from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { emptyList, patch, removeEntry, setEntry } from './shared';

export interface NotificationStoreState {
  /** Always sorted by createdAt, newest first. */
  notifications: ClientNotification[];
  /** Channel id to a positive count of unread mentions. */
  channelTagCounts: ChannelTagCounts;
  unreadCount: number;
  /** A snapshot has been applied. */
  hydrated: boolean;
  /** Where the next older page of the list starts; null when everything is loaded. */
  nextCursor: string | null;
}

export interface NotificationStoreActions {
  applyCenterSnapshot(snapshot: NotificationCenterSnapshot): void;
  setNotifications(list: ClientNotification[]): void;
  /** Adds an older page: entries not listed yet join the sorted list; the counts stay. */
  appendOlderPage(list: ClientNotification[], nextCursor: string | null): void;
  setUnreadCount(count: number): void;
  applyCountsSnapshot(snapshot: { unreadCount: number; channelTagCounts: ChannelTagCounts }): void;
  upsertNotification(notification: ClientNotification): void;
  removeNotification(id: string): void;
  setChannelTagCounts(map: ChannelTagCounts): void;
  setChannelTagCount(channelId: string, count: number): void;
  incrementChannelTagCount(channelId: string, by?: number): void;
  decrementChannelTagCount(channelId: string, by?: number): void;
  markNotificationAsRead(id: string): void;
  markChannelNotificationsAsRead(channelId: string): void;
  markConversationNotificationsAsRead(conversationId: string): void;
  markAllNotificationsAsRead(): void;
  reset(): void;
}

export type NotificationStore = NotificationStoreState & NotificationStoreActions;

const initialState = (): NotificationStoreState => ({
  notifications: emptyList(),
  channelTagCounts: {},
  unreadCount: 0,
  hydrated: false,
  nextCursor: null,
});

function timeOf(n: ClientNotification): number {
  const value = Date.parse(n.createdAt);
  return Number.isFinite(value) ? value : 0;
}

function sortNewestFirst(list: ClientNotification[]): ClientNotification[] {
  return [...list].sort((a, b) => timeOf(b) - timeOf(a));
}

function clampCount(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(0, Math.floor(value)) : 0;
}

function positiveCounts(map: ChannelTagCounts | null | undefined): ChannelTagCounts {
  const out: ChannelTagCounts = {};
  for (const [channelId, count] of Object.entries(map ?? {})) {
    if (typeof count === 'number' && Number.isFinite(count) && count > 0) out[channelId] = count;
  }
  return out;
}

function sameCounts(a: ChannelTagCounts, b: ChannelTagCounts): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

function withCount(map: ChannelTagCounts, channelId: string, count: number): ChannelTagCounts {
  return count > 0 ? setEntry(map, channelId, count) : removeEntry(map, channelId);
}

/** Marks every unread entry matching the test read; returns the new list and how many changed. */
function markRead(list: ClientNotification[], test: (n: ClientNotification) => boolean) {
  let changed = 0;
  const now = new Date().toISOString();
  const next = list.map((n) => {
    if (n.isRead || !test(n)) return n;
    changed += 1;
    return { ...n, isRead: true, readAt: n.readAt ?? now };
  });
  return { list: changed > 0 ? next : list, changed };
}

export const useNotificationStore = create<NotificationStore>()((set) => ({
  ...initialState(),

  applyCenterSnapshot: (snapshot) =>
    set((s) => ({
      ...s,
      notifications: sortNewestFirst(snapshot.notifications ?? []),
      channelTagCounts: positiveCounts(snapshot.channelTagCounts),
      unreadCount: clampCount(snapshot.unreadCount),
      hydrated: true,
      nextCursor: snapshot.nextCursor ?? null,
    })),
  appendOlderPage: (list, nextCursor) =>
    set((s) => {
      const known = new Set(s.notifications.map((n) => n.id));
      const added = list.filter((n) => !known.has(n.id));
      return {
        ...s,
        notifications: added.length > 0 ? sortNewestFirst([...s.notifications, ...added]) : s.notifications,
        nextCursor,
      };
    }),
  setNotifications: (list) =>
    set((s) => ({
      ...s,
      notifications: sortNewestFirst(list),
      unreadCount: list.filter((n) => !n.isRead).length,
      hydrated: true,
    })),
  setUnreadCount: (count) => set((s) => patch(s, { unreadCount: clampCount(count), hydrated: true })),
  applyCountsSnapshot: ({ unreadCount, channelTagCounts }) =>
    set((s) => {
      const counts = positiveCounts(channelTagCounts);
      return patch(s, {
        unreadCount: clampCount(unreadCount),
        channelTagCounts: sameCounts(counts, s.channelTagCounts) ? s.channelTagCounts : counts,
        hydrated: true,
      });
    }),
  upsertNotification: (notification) =>
    set((s) => {
      const previous = s.notifications.find((n) => n.id === notification.id);
      const rest = previous ? s.notifications.filter((n) => n.id !== notification.id) : s.notifications;
      let delta = 0;
      if (!notification.isRead && (!previous || previous.isRead)) delta = 1;
      else if (notification.isRead && previous && !previous.isRead) delta = -1;
      return {
        ...s,
        notifications: sortNewestFirst([notification, ...rest]),
        unreadCount: Math.max(0, s.unreadCount + delta),
      };
    }),
  removeNotification: (id) =>
    set((s) =>
      s.notifications.some((n) => n.id === id) ? { ...s, notifications: s.notifications.filter((n) => n.id !== id) } : s,
    ),
  setChannelTagCounts: (map) =>
    set((s) => {
      const counts = positiveCounts(map);
      return sameCounts(counts, s.channelTagCounts) ? s : { ...s, channelTagCounts: counts };
    }),
  setChannelTagCount: (channelId, count) =>
    set((s) => patch(s, { channelTagCounts: withCount(s.channelTagCounts, channelId, count) })),
  incrementChannelTagCount: (channelId, by = 1) =>
    set((s) => patch(s, { channelTagCounts: withCount(s.channelTagCounts, channelId, (s.channelTagCounts[channelId] ?? 0) + by) })),
  decrementChannelTagCount: (channelId, by = 1) =>
    set((s) => patch(s, { channelTagCounts: withCount(s.channelTagCounts, channelId, (s.channelTagCounts[channelId] ?? 0) - by) })),
  markNotificationAsRead: (id) =>
    set((s) => {
      const target = s.notifications.find((n) => n.id === id);
      if (!target || target.isRead) return s;
      const { list } = markRead(s.notifications, (n) => n.id === id);
      const channelId = target.channelId;
      return {
        ...s,
        notifications: list,
        channelTagCounts: channelId
          ? withCount(s.channelTagCounts, channelId, (s.channelTagCounts[channelId] ?? 0) - 1)
          : s.channelTagCounts,
        unreadCount: Math.max(0, s.unreadCount - 1),
      };
    }),
  markChannelNotificationsAsRead: (channelId) =>
    set((s) => {
      const { list, changed } = markRead(s.notifications, (n) => n.channelId === channelId);
      return patch(s, {
        notifications: list,
        channelTagCounts: removeEntry(s.channelTagCounts, channelId),
        unreadCount: Math.max(0, s.unreadCount - changed),
      });
    }),
  markConversationNotificationsAsRead: (conversationId) =>
    set((s) => {
      const { list, changed } = markRead(s.notifications, (n) => n.conversationId === conversationId);
      return patch(s, { notifications: list, unreadCount: Math.max(0, s.unreadCount - changed) });
    }),
  markAllNotificationsAsRead: () =>
    set((s) => {
      const { list } = markRead(s.notifications, () => true);
      return patch(s, {
        notifications: list,
        channelTagCounts: Object.keys(s.channelTagCounts).length > 0 ? {} : s.channelTagCounts,
        unreadCount: 0,
      });
    }),
  reset: () => set((s) => ({ ...s, ...initialState() })),
}));

registerStoreReset('notifications', () => useNotificationStore.getState().reset());
