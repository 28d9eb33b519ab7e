import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HubConnection } from '@microsoft/signalr';
import { restoreSessionUser, useAuthStore } from '../session/store';
import { useChannelMessageStore } from '../stores/channelMessageStore';
import { useConversationStore } from '../stores/conversationStore';
import { useHubStatusStore } from '../stores/hubStatusStore';
import { useNotificationStore } from '../stores/notificationStore';
import { useReadStateStore } from '../stores/readStateStore';
import { useServerStore } from '../stores/serverStore';
import { useVoiceStore } from '../stores/voiceStore';
import { messages } from '../../testing/fixtures';
import { installFakeHost } from '../../testing/fakeHost';
import { refreshHostWindowState } from '../host/inFront';
import { registerHubFeatures } from './features';
import { registerEventHandlers } from './handlers';

const items = new Map<string, string>([['user', JSON.stringify({ id: 'me' })]]);
Object.assign(globalThis, {
  localStorage: { getItem: (k: string) => items.get(k) ?? null, setItem: () => undefined, removeItem: () => undefined },
});

// The handlers as registered on a connection; only `on` is used by registration.
const handlers = new Map<string, (payload: unknown) => void>();
const left: string[] = [];
registerEventHandlers(
  { on: (event: string, fn: (payload: unknown) => void) => void handlers.set(event, fn) } as unknown as HubConnection,
  { leaveServer: (id) => void left.push(`server ${id}`), leaveChannel: (id) => void left.push(`channel ${id}`) },
  () => true,
);
const emit = (event: string, payload: unknown) => handlers.get(event)!(payload);

beforeEach(() => {
  for (const store of [useChannelMessageStore, useReadStateStore, useServerStore, useNotificationStore, useConversationStore, useHubStatusStore]) {
    (store.getState() as { reset(): void }).reset();
  }
  useVoiceStore.getState().resetAll();
  useAuthStore.setState({ user: restoreSessionUser({ id: 'me' }), isAuthenticated: true });
  left.length = 0;
});

describe('NewMessage unread counting', () => {
  afterEach(() => vi.unstubAllGlobals());
  it.each([
    { name: 'another user, channel not on screen', author: 'u2', viewport: 'c9', atBottom: true, counted: 1 },
    { name: 'another user, channel on screen but scrolled up', author: 'u2', viewport: 'c1', atBottom: false, counted: 1 },
    { name: 'another user, channel on screen at the bottom', author: 'u2', viewport: 'c1', atBottom: true, counted: 0 },
    { name: 'the signed-in user, channel elsewhere', author: 'me', viewport: null, atBottom: false, counted: 0 },
    { name: 'another user, channel on screen at the bottom, window hidden in the tray', author: 'u2', viewport: 'c1', atBottom: true, hidden: true, counted: 1 },
  ])('$name', async ({ author, viewport, atBottom, hidden, counted }) => {
    if (hidden) {
      installFakeHost(async (_kind, name) => (name === 'window:is_visible' || name === 'window:is_focused' ? false : null));
      await refreshHostWindowState();
    }
    useReadStateStore.getState().setViewportState(viewport, atBottom);
    const [m] = messages(1, 1, { authorId: author });
    emit('NewMessage', m);
    emit('NewMessage', m);
    expect(useChannelMessageStore.getState().messages.c1.map((x) => x.id)).toEqual(['m1']);
    expect(useReadStateStore.getState().counts.c1 ?? 0).toBe(counted);
  });
});

describe('NotificationCreated routing', () => {
  const raw = (overrides: Record<string, unknown>) => ({ id: 'n1', type: 'user_tagged', actor: { id: 'u2', displayName: 'Bo' }, isRead: false, createdAt: '2026-01-01T00:00:00Z', ...overrides });
  let desktop: unknown[];
  let unregister: () => void;
  beforeEach(() => {
    desktop = [];
    unregister = registerHubFeatures({ notifyDesktop: (n) => void desktop.push(n.id) });
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
    items.set('accessToken', 'token');
  });
  afterEach(() => {
    unregister();
    vi.unstubAllGlobals();
    items.delete('accessToken');
  });

  // Host window answers; without them the page runs in a browser tab that has focus.
  const hidden = { 'window:is_focused': false, 'window:is_visible': false, 'window:is_minimized': false };
  const minimised = { 'window:is_focused': false, 'window:is_visible': true, 'window:is_minimized': true };
  const otherAppInFront = { 'window:is_focused': false, 'window:is_visible': true, 'window:is_minimized': false };
  const inFront = { 'window:is_focused': true, 'window:is_visible': true, 'window:is_minimized': false };
  it.each([
    { name: 'from the signed-in user: ignored', payload: raw({ actor: { id: 'me' } }), listed: [], toDesktop: [], postsRead: false },
    { name: 'for the channel being read: marked read, not listed', payload: raw({ channelId: 'c1' }), listed: [], toDesktop: [], postsRead: true },
    { name: 'for the conversation open: marked read, not listed', payload: raw({ conversationId: 'd1', type: 'conversation_message_received' }), listed: [], toDesktop: [], postsRead: true },
    { name: 'elsewhere: listed and handed to the desktop bridge', payload: raw({ channelId: 'c2' }), listed: ['n1'], toDesktop: ['n1'], postsRead: false },
    { name: 'for the channel on screen, window in front: read', host: inFront, payload: raw({ channelId: 'c1' }), listed: [], toDesktop: [], postsRead: true },
    { name: 'for the channel on screen, window hidden in the tray: stays unread', host: hidden, payload: raw({ channelId: 'c1' }), listed: ['n1'], toDesktop: ['n1'], postsRead: false },
    { name: 'for the channel on screen, window minimised: stays unread', host: minimised, payload: raw({ channelId: 'c1' }), listed: ['n1'], toDesktop: ['n1'], postsRead: false },
    { name: 'for the conversation open, another app in front: stays unread', host: otherAppInFront, payload: raw({ conversationId: 'd1', type: 'conversation_message_received' }), listed: ['n1'], toDesktop: ['n1'], postsRead: false },
  ])('$name', async ({ host, payload, listed, toDesktop, postsRead }) => {
    if (host) installFakeHost(async (_kind, name) => (host as Record<string, unknown>)[name] ?? null);
    useServerStore.getState().setActiveChannel('c1');
    useConversationStore.getState().setActiveConversation('d1');
    emit('NotificationCreated', payload);
    await vi.waitFor(() => {
      expect(vi.mocked(fetch).mock.calls.length > 0).toBe(postsRead);
      expect(useNotificationStore.getState().notifications.map((n) => n.id)).toEqual(listed);
      expect(desktop).toEqual(toDesktop);
    });
    expect(useNotificationStore.getState().unreadCount).toBe(listed.length);
    if (postsRead) {
      const [url, init] = vi.mocked(fetch).mock.calls[0] as unknown as [string, RequestInit];
      expect(url).toMatch(/\/notifications\/read$/);
      expect(JSON.parse(String(init.body))).toEqual({ notificationIds: ['n1'] });
    }
  });
});

describe('NotificationCreated then NotificationCountsUpdated', () => {
  afterEach(() => vi.unstubAllGlobals());
  it('keeps their order while the window state is asked, so the entry is counted once', async () => {
    installFakeHost(async (_kind, name) => (name === 'window:is_visible' || name === 'window:is_focused' ? false : null));
    const unregister = registerHubFeatures({ notifyDesktop: () => undefined });
    try {
      useServerStore.getState().setActiveChannel('c1');
      emit('NotificationCreated', { id: 'n1', type: 'user_tagged', channelId: 'c1', actor: { id: 'u2' }, isRead: false, createdAt: '2026-01-01T00:00:00Z' });
      emit('NotificationCountsUpdated', { unreadCount: 1, channelTagCounts: [{ channelId: 'c1', count: 1 }] });
      await vi.waitFor(() => expect(useNotificationStore.getState().channelTagCounts).toEqual({ c1: 1 }));
      expect(useNotificationStore.getState().notifications.map((n) => n.id)).toEqual(['n1']);
      expect(useNotificationStore.getState().unreadCount).toBe(1);
    } finally {
      unregister();
    }
  });
});

describe('server removal', () => {
  const seed = () => {
    const s = useServerStore.getState();
    s.setServers([{ id: 's1', name: 'S', ownerId: 'x', iconUrl: null, backgroundUrl: null, memberCount: 1, createdAt: 't', currentUserPermissions: [] }]);
    s.setChannels('s1', [
      { id: 't1', serverId: 's1', name: 't', type: 'text', topic: null, categoryId: null, position: 0 },
      { id: 'v1', serverId: 's1', name: 'v', type: 'voice', topic: null, categoryId: null, position: 1 },
    ]);
    s.setActiveServer('s1');
    useVoiceStore.getState().setActiveChannel('v1');
  };

  it.each([
    { name: 'a ban of another user changes nothing', event: 'ServerBanStateChanged', payload: { serverId: 's1', userId: 'u2', isActive: true }, removed: false },
    { name: 'a lifted ban of the user changes nothing', event: 'ServerBanStateChanged', payload: { serverId: 's1', userId: 'me', isActive: false }, removed: false },
    { name: 'an active ban of the user removes the server', event: 'ServerBanStateChanged', payload: { serverId: 's1', userId: 'me', isActive: true }, removed: true },
    { name: 'a removed server goes', event: 'ServerRemoved', payload: { serverId: 's1' }, removed: true },
  ])('$name', async ({ event, payload, removed }) => {
    seed();
    const leftVoice: string[] = [];
    const unregister = registerHubFeatures({ leaveVoiceChannel: () => void leftVoice.push('left') });
    try {
      emit(event, payload);
      await vi.waitFor(() => expect(leftVoice).toEqual(removed ? ['left'] : []));
      expect(useServerStore.getState().servers.length).toBe(removed ? 0 : 1);
      expect(useServerStore.getState().activeServerId).toBe(removed ? null : 's1');
      expect(left).toEqual(removed ? ['channel t1', 'server s1'] : []);
    } finally {
      unregister();
    }
  });
});

describe('typing indicators', () => {
  afterEach(() => vi.useRealTimers());
  it('stay while events keep coming and go 3 s after the last one', () => {
    vi.useFakeTimers();
    const typing = () => (useHubStatusStore.getState().typing.c1 ?? []).map((e) => e.userId);
    const event = { channelId: 'c1', userId: 'u2', username: 'bo', displayName: 'Bo' };
    emit('TypingStarted', event);
    vi.advanceTimersByTime(1000);
    emit('TypingStarted', event);
    vi.advanceTimersByTime(1000);
    emit('TypingStarted', event);
    vi.advanceTimersByTime(2999);
    expect(typing()).toEqual(['u2']);
    vi.advanceTimersByTime(1);
    expect(typing()).toEqual([]);
  });

  it.each([
    ['TypingStarted', { channelId: 'c1' }, 'c1'],
    ['ConversationTypingStarted', { conversationId: 'd1' }, 'd1'],
  ])('%s shows every entry it receives, the signed-in user included (the service leaves out the typist)', (name, scope, key) => {
    emit(name, { ...scope, userId: 'u2', username: 'bo', displayName: 'Bo' });
    emit(name, { ...scope, userId: 'me', username: 'me', displayName: 'Me' });
    emit(name, { ...scope, userId: '', username: 'x' });
    expect((useHubStatusStore.getState().typing[key] ?? []).map((e) => e.displayName)).toEqual(['Bo', 'Me']);
  });
});
