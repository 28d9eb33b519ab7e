// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { conversationApi, notificationApi, serverApi } from '../foundation/api';
import type { Channel, ClientNotification, ServerSummary } from '../foundation/records';
import { useSettingsStore } from '../foundation/settings/store';
import { useWorkspaceStore } from '../foundation/shell/workspaceStore';
import { useChannelMessageStore } from '../foundation/stores/channelMessageStore';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useNotificationStore } from '../foundation/stores/notificationStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { member, notification } from '../testing/fixtures';
import { NotificationLauncher } from './NotificationCentre';
import { openNotification } from './notificationActions';

const server = (id: string, name: string): ServerSummary => ({
  id,
  name,
  ownerId: 'u9',
  iconUrl: null,
  backgroundUrl: null,
  memberCount: 2,
  createdAt: '2026-01-01T00:00:00Z',
  currentUserPermissions: [],
});
const channel = (id: string, serverId: string, name: string, type: 'text' | 'voice' = 'text', position = 0): Channel => ({
  id,
  serverId,
  name,
  type,
  topic: null,
  categoryId: null,
  position,
});
// Server s2's channels as its snapshot lists them: a voice room first, then two text channels.
const S2_CHANNELS = [channel('v1', 's2', 'Lounge', 'voice', 0), channel('c3', 's2', 'general', 'text', 1), channel('c4', 's2', 'design', 'text', 2)];

function stubService() {
  const markAsRead = vi.spyOn(notificationApi, 'markAsRead').mockResolvedValue();
  vi.spyOn(notificationApi, 'markChannelAsRead').mockResolvedValue();
  vi.spyOn(notificationApi, 'markAllAsRead').mockResolvedValue();
  const getConversation = vi
    .spyOn(conversationApi, 'getConversation')
    .mockImplementation(async (id) => ({ id, type: 'direct', name: null, members: [], updatedAt: '2026-01-01T00:00:00Z' }) as never);
  // The server snapshot of s2, as selecting a server loads it.
  const getChannels = vi.spyOn(serverApi, 'getChannels').mockResolvedValue(S2_CHANNELS);
  vi.spyOn(serverApi, 'getServer').mockResolvedValue(server('s2', 'Design'));
  vi.spyOn(serverApi, 'getChannelCategories').mockResolvedValue([]);
  vi.spyOn(serverApi, 'getMembers').mockResolvedValue([]);
  vi.spyOn(serverApi, 'getMemberDirectoryPage').mockResolvedValue({ members: [], nextCursor: null } as never);
  vi.spyOn(serverApi, 'getChannelReadStates').mockResolvedValue([]);
  vi.spyOn(serverApi, 'getRoles').mockResolvedValue([]);
  vi.spyOn(serverApi, 'getCommands').mockResolvedValue([]);
  vi.spyOn(serverApi, 'getVoiceState').mockResolvedValue([]);
  return { markAsRead, getConversation, getChannels };
}

beforeEach(() => {
  useSettingsStore.getState().setLocalePreference('en');
  for (const store of [useNotificationStore, useServerStore, useChannelMessageStore, useConversationStore, useWorkspaceStore]) {
    (store.getState() as { reset(): void }).reset();
  }
  // The user is reading #lobby of s1; s2 is loaded in the list but not open.
  const servers = useServerStore.getState();
  servers.setServers([server('s1', 'Night Shift'), server('s2', 'Design')]);
  servers.setChannels('s1', [channel('c1', 's1', 'lobby'), channel('c2', 's1', 'random', 'text', 1)]);
  useWorkspaceStore.getState().setActiveWorkspace('server');
  servers.setActiveServer('s1');
  servers.setActiveTextChannel('c1');
  servers.setActiveChannel('c1');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('opening a notification', () => {
  const place = () => {
    const servers = useServerStore.getState();
    const jump = useChannelMessageStore.getState().pendingJumpTarget;
    return {
      workspace: useWorkspaceStore.getState().activeWorkspace,
      server: servers.activeServerId,
      channel: servers.activeChannelId,
      conversation: useWorkspaceStore.getState().selectedConversationId,
      jump: jump ? `${jump.serverId}/${jump.channelId}/${jump.messageId}/${jump.source}` : null,
    };
  };
  const here = { workspace: 'server', server: 's1', channel: 'c1', conversation: null, jump: null };

  it.each([
    {
      name: 'a mention in another server: opens it, its channel, and jumps to the message',
      n: { serverId: 's2', channelId: 'c4', messageId: 'm7' },
      to: { ...here, server: 's2', channel: 'c4', jump: 's2/c4/m7/notification' },
      loadsServer: true,
    },
    {
      name: 'a mention whose channel was deleted: the first text channel, still jumping',
      n: { serverId: 's2', channelId: 'gone', messageId: 'm7' },
      to: { ...here, server: 's2', channel: 'c3', jump: 's2/c3/m7/notification' },
      loadsServer: true,
    },
    {
      name: 'a reply in the open server: switches channel without reloading the server',
      n: { type: 'reply', rawType: 'reply_received', serverId: 's1', channelId: 'c2', messageId: 'm3' },
      to: { ...here, channel: 'c2', jump: 's1/c2/m3/notification' },
      loadsServer: false,
    },
    {
      name: 'a conversation message: the friends workspace with the conversation, even with a server open',
      n: { type: 'conversation', rawType: 'conversation_message_received', serverId: null, channelId: null, conversationId: 'd1' },
      to: { ...here, workspace: 'friends', conversation: 'd1' },
      loadsServer: false,
    },
    {
      name: 'a friend request: the friends workspace, whose panel lists it',
      n: { type: 'friendRequest', rawType: 'friend_request_received', serverId: null, channelId: null, friendshipId: 'f1' },
      to: { ...here, workspace: 'friends' },
      loadsServer: false,
    },
    {
      name: 'a server that is not in the list: stays where it is',
      n: { serverId: 's404', channelId: 'c9', messageId: 'm1' },
      to: here,
      loadsServer: false,
    },
  ])('$name', async ({ n, to, loadsServer }) => {
    const { markAsRead, getChannels, getConversation } = stubService();
    const entry = notification('n1', n as Partial<ClientNotification>);
    useNotificationStore.getState().setNotifications([entry, notification('n2')]);
    await openNotification(entry);
    expect(place()).toEqual(to);
    expect(getChannels).toHaveBeenCalledTimes(loadsServer ? 1 : 0);
    expect(getConversation).toHaveBeenCalledTimes(entry.conversationId ? 1 : 0);
    expect(markAsRead).toHaveBeenCalledWith('n1');
    expect(useNotificationStore.getState().notifications.find((x) => x.id === 'n1')?.isRead).toBe(true);
    expect(useNotificationStore.getState().unreadCount).toBe(1);
  });

  it('does not mark an entry that was read already', async () => {
    const { markAsRead } = stubService();
    const entry = notification('n1', { isRead: true, serverId: 's1', channelId: 'c2' });
    useNotificationStore.getState().setNotifications([entry]);
    await openNotification(entry);
    expect(markAsRead).not.toHaveBeenCalled();
    expect(useServerStore.getState().activeChannelId).toBe('c2');
  });
});

describe('the launcher and the panel', () => {
  const many = (count: number, unread: number) =>
    Array.from({ length: count }, (_, i) =>
      notification(`n${i}`, { isRead: i >= unread, createdAt: new Date(Date.UTC(2026, 0, 1, 10, 0, count - i)).toISOString() }),
    );

  it('shows 99+ on the launcher while the chip counts exactly', () => {
    useNotificationStore.getState().setNotifications(many(100, 100));
    render(<NotificationLauncher />);
    const launcher = screen.getByRole('button', { name: 'Bildirimleri aç' });
    expect(within(launcher).getByText('99+')).toBeTruthy();
    fireEvent.click(launcher);
    expect(launcher.classList.contains('is-open')).toBe(true);
    const panel = screen.getByRole('dialog', { name: 'Notification center' });
    expect(within(panel).getByText('100 unread')).toBeTruthy();
    expect(within(panel).getByText('New mentions and activity gather here.')).toBeTruthy();
  });

  it('has no badge at 0 and disables mark-all while only read entries are listed', () => {
    useNotificationStore.getState().setNotifications(many(3, 0));
    render(<NotificationLauncher />);
    const launcher = screen.getByRole('button', { name: 'Bildirimleri aç' });
    expect(launcher.querySelector('.notification-launcher-badge')).toBeNull();
    fireEvent.click(launcher);
    expect((screen.getByRole('button', { name: 'Mark as read' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('There are no new notifications right now.')).toBeTruthy();
  });

  it('marks everything read at once', () => {
    const markAll = stubService() && vi.mocked(notificationApi.markAllAsRead);
    useNotificationStore.getState().setNotifications(many(4, 2));
    render(<NotificationLauncher />);
    fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
    fireEvent.click(screen.getByRole('button', { name: 'Mark as read' }));
    expect(markAll).toHaveBeenCalledTimes(1);
    expect(useNotificationStore.getState().unreadCount).toBe(0);
    expect(document.querySelectorAll('.notification-entry.is-unread').length).toBe(0);
  });

  it('closes when an entry is opened, and on Escape', async () => {
    stubService();
    useNotificationStore.getState().setNotifications([notification('n1', { serverId: 's1', channelId: 'c2' })]);
    render(<NotificationLauncher />);
    const launcher = screen.getByRole('button', { name: 'Bildirimleri aç' });
    fireEvent.click(launcher);
    await act(async () => fireEvent.click(document.querySelector('.notification-entry')!));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(useServerStore.getState().activeChannelId).toBe('c2');
    fireEvent.click(launcher);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    {
      locale: 'en',
      texts: ['Someone replied to your message', 'Reply', 'Night Shift • #random', 'Pilot mentioned you', 'Mention', 'Open the notification to see the latest chat details.', 'Ekip', 'Call', 'Bilinmeyen sunucu'],
      empty: ['No notifications', 'New mentions will appear here when they arrive.'],
    },
    {
      locale: 'tr',
      texts: ['Birisi mesajına yanıt verdi', 'Yanıt', 'Night Shift • #random', 'Pilot seni etiketledi', 'Etiketleme', 'Sohbetin yeni ayrıntılarını görmek için bildirimi aç.', 'Ekip', 'Arama', 'Bilinmeyen sunucu'],
      empty: ['Bildirim yok', 'Yeni etiketlemeler geldiğinde burada görünecek.'],
    },
  ] as const)('speaks $locale', ({ locale, texts, empty }) => {
    useSettingsStore.getState().setLocalePreference(locale);
    useNotificationStore.getState().setNotifications([
      notification('r', { type: 'reply', actorDisplayName: null, serverId: 's1', channelId: 'c2', body: 'ok', preview: 'ok' }),
      notification('m', { actorDisplayName: 'Pilot', serverId: 'gone', channelId: null, body: '', preview: '', createdAt: '2026-01-01T09:00:00.000Z' }),
      notification('p', { type: 'conversationVoicePing', conversationName: 'Ekip', channelId: null, createdAt: '2026-01-01T08:00:00.000Z' }),
    ]);
    render(<NotificationLauncher />);
    fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
    const panel = screen.getByRole('dialog');
    for (const text of texts) expect(within(panel).getAllByText(text).length, text).toBeGreaterThan(0);
    act(() => useNotificationStore.getState().setNotifications([]));
    for (const text of empty) expect(within(panel).getByText(text)).toBeTruthy();
  });

  it('shows mention tokens of the preview as names', () => {
    useServerStore.getState().setMembers('s1', [member('0b6a1f3e-2c4d-4e5f-8a9b-0c1d2e3f4a5b', { displayName: 'Ayla', nickname: null })]);
    useNotificationStore.getState().setNotifications([notification('n1', { serverId: 's1', body: '<@0b6a1f3e-2c4d-4e5f-8a9b-0c1d2e3f4a5b> bak', preview: '<@0b6a1f3e-2c4d-4e5f-8a9b-0c1d2e3f4a5b> bak' })]);
    render(<NotificationLauncher />);
    fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
    expect(document.querySelector('.notification-entry-preview')?.textContent).toBe('@Ayla bak');
  });

  it('asks for the next older page when scrolled near the end, once per cursor', async () => {
    const getPage = vi.spyOn(notificationApi, 'getPage').mockResolvedValue({ notifications: [notification('old', { createdAt: '2025-12-01T00:00:00.000Z' })], nextCursor: null });
    useNotificationStore.getState().applyCenterSnapshot({ notifications: many(3, 1), channelTagCounts: {}, unreadCount: 1, nextCursor: 'n2' });
    render(<NotificationLauncher />);
    fireEvent.click(screen.getByRole('button', { name: 'Bildirimleri aç' }));
    const list = document.querySelector('.notification-centre-list')!;
    // jsdom lays nothing out: every size is 0, so the end is always near.
    fireEvent.scroll(list);
    fireEvent.scroll(list);
    await vi.waitFor(() => expect(document.querySelectorAll('.notification-entry').length).toBe(4));
    expect(getPage).toHaveBeenCalledTimes(1);
    expect(getPage).toHaveBeenCalledWith('n2');
    expect(useNotificationStore.getState().unreadCount).toBe(1);
    fireEvent.scroll(list);
    expect(getPage).toHaveBeenCalledTimes(1);
  });
});
