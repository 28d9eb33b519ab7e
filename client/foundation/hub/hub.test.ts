import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setRestBaseUrl } from '../api';
import { restoreSessionUser, useAuthStore } from '../session/store';
import { useChannelMessageStore } from '../stores/channelMessageStore';
import { useHubStatusStore, type ConnectionStatus } from '../stores/hubStatusStore';
import { useNotificationStore } from '../stores/notificationStore';
import { useReadStateStore } from '../stores/readStateStore';
import { useServerStore } from '../stores/serverStore';
import { member, messages, readState } from '../../testing/fixtures';
import { usePresenceStore } from '../presence/preference';
import { joinChannel, joinServer, sendTyping, setHubUrl, setReconnectDelays, stopSignalR } from './connection';
import { startHubEndpoint, type HubEndpoint } from '../../testing/hubEndpoint';

class MemoryStorage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  key(i: number) {
    return [...this.items.keys()][i] ?? null;
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  clear() {
    this.items.clear();
  }
}

async function waitFor(condition: () => boolean, what: string, timeoutMs = 8000): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

let hub: HubEndpoint;
let statuses: ConnectionStatus[];
let unsubscribe: () => void;

function signIn(token: string, refreshToken = 'refresh-1') {
  localStorage.setItem('accessToken', token);
  localStorage.setItem('refreshToken', refreshToken);
  localStorage.setItem('user', JSON.stringify({ id: 'me', username: 'me' }));
  useAuthStore.setState({ user: restoreSessionUser({ id: 'me', username: 'me' }), isAuthenticated: true });
}

const firstOpen = () => hub.openConnections()[0] ?? -1;
const callsOn = (connection: number) => hub.calls.filter((c) => c.connection === connection).map((c) => `${c.method} ${c.args.join(',')}`.trim());

beforeAll(async () => {
  Object.assign(globalThis, { localStorage: new MemoryStorage(), sessionStorage: new MemoryStorage() });
  hub = await startHubEndpoint();
  setHubUrl(hub.hubUrl);
  setRestBaseUrl(`${hub.origin}/api`);
});

afterAll(async () => {
  await hub.close();
});

beforeEach(() => {
  localStorage.clear();
  hub.calls.length = 0;
  hub.restCalls.length = 0;
  hub.rest.clear();
  hub.acceptedTokens.clear();
  hub.refused.clear();
  for (const store of [useServerStore, useChannelMessageStore, useReadStateStore, useNotificationStore, useHubStatusStore]) {
    (store.getState() as { reset(): void }).reset();
  }
  usePresenceStore.getState().reset();
  statuses = [];
  unsubscribe = useHubStatusStore.subscribe((s, prev) => {
    if (s.status !== prev.status) statuses.push(s.status);
  });
  hub.rest.set('PATCH /api/users/me', () => ({ body: {} }));
});

afterEach(async () => {
  await stopSignalR();
  unsubscribe();
});

describe('hub connection', { timeout: 20000 }, () => {
  it('joins rooms, routes events, and after a drop rejoins and catches up on what it missed', async () => {
    signIn('token-a');
    hub.acceptedTokens.add('token-a');
    usePresenceStore.getState().setPreference('dnd');
    const server = useServerStore.getState();
    server.setServers([{ id: 's1', name: 'S', ownerId: 'me', iconUrl: null, backgroundUrl: null, memberCount: 2, createdAt: 't', currentUserPermissions: [] }]);
    server.setChannels('s1', [{ id: 'c1', serverId: 's1', name: 'general', type: 'text', topic: null, categoryId: null, position: 0 }]);
    server.setMembers('s1', [member('me'), member('u2')]);
    server.setActiveServer('s1');
    useChannelMessageStore.getState().setMessages('c1', messages(1, 2), true, 'm1');

    void joinServer('s1');
    void joinChannel('c1');
    await waitFor(() => callsOn(firstOpen()).includes('JoinChannel c1'), 'first joins');
    const first = firstOpen();
    expect(callsOn(first)).toEqual(expect.arrayContaining(['Ping', 'JoinServer s1', 'JoinChannel c1']));
    expect(useHubStatusStore.getState().status).toBe('connected');
    await waitFor(() => useHubStatusStore.getState().latencyMs !== null, 'latency');
    expect(hub.restCalls.filter((c) => c.path === '/api/users/me').map((c) => c.body)).toEqual([{ status: 'dnd' }]);

    // Live events reach the stores.
    const [m3] = messages(3, 3, { authorId: 'u2' });
    hub.send('NewMessage', m3);
    hub.send('TypingStarted', { channelId: 'c1', userId: 'u2', username: 'bo', displayName: 'Bo' });
    await waitFor(() => (useChannelMessageStore.getState().messages.c1 ?? []).length === 3, 'NewMessage');
    expect(useReadStateStore.getState().counts.c1).toBe(1);
    hub.send('NewMessage', m3);
    hub.send('TypingStarted', { channelId: 'c2', userId: 'u2', username: 'bo', displayName: 'Bo' });
    await waitFor(() => !!useHubStatusStore.getState().typing.c2, 'TypingStarted');
    expect(useChannelMessageStore.getState().messages.c1.map((m) => m.id)).toEqual(['m1', 'm2', 'm3']);
    expect(useReadStateStore.getState().counts.c1).toBe(1);
    await waitFor(() => !useHubStatusStore.getState().typing.c2, 'typing to expire', 6000);

    // A mention in the channel being read is marked read at once and not listed.
    hub.rest.set('POST /api/notifications/read', () => ({ body: {} }));
    hub.send('NotificationCreated', { id: 'n1', type: 'user_tagged', channelId: 'c1', actor: { id: 'u2', displayName: 'Bo' }, isRead: false, createdAt: 't' });
    await waitFor(() => hub.restCalls.some((c) => c.path === '/api/notifications/read'), 'mark read');
    expect(hub.restCalls.find((c) => c.path === '/api/notifications/read')?.body).toEqual({ notificationIds: ['n1'] });
    expect(useNotificationStore.getState().notifications).toEqual([]);

    await sendTyping('c1');
    expect(callsOn(first)).toContain('StartTyping c1');

    // What happens while the connection is down: m2 edited, m4 posted.
    const missed = messages(2, 4, { authorId: 'u2' });
    missed[0] = { ...missed[0], content: 'edited while away' };
    hub.rest.set('GET /api/channels/c1/messages', () => ({ body: { messages: missed, hasMore: true, oldestId: 'm2' } }));
    hub.rest.set('GET /api/servers/s1/read-states', () => ({ body: [readState('c1', { unreadCount: 2, firstUnreadMessageId: 'm3' })] }));

    hub.dropAll();
    // The first ping of the new connection is not ordered against the rejoins: wait for both.
    await waitFor(() => firstOpen() !== first && ['JoinChannel c1', 'Ping'].every((call) => callsOn(firstOpen()).includes(call)), 'rejoin after drop');
    expect(callsOn(firstOpen())).toEqual(expect.arrayContaining(['JoinServer s1', 'JoinChannel c1', 'Ping']));
    expect(statuses).toEqual(['connecting', 'connected', 'connecting', 'connected']);
    await waitFor(() => useChannelMessageStore.getState().messages.c1.length === 4, 'catch-up merge');
    const timeline = useChannelMessageStore.getState().messages.c1;
    expect(timeline.map((m) => m.id)).toEqual(['m1', 'm2', 'm3', 'm4']);
    expect(timeline[1].content).toBe('edited while away');
    expect(useChannelMessageStore.getState().oldestId.c1).toBe('m1');
    await waitFor(() => useReadStateStore.getState().counts.c1 === 2, 'read-state refresh');
    expect(useReadStateStore.getState().firstUnreadMessageId.c1).toBe('m3');
    expect(hub.restCalls.filter((c) => c.path === '/api/users/me').map((c) => c.body)).toEqual([{ status: 'dnd' }, { status: 'dnd' }]);
    expect(useServerStore.getState().members.s1[0].status).toBe('dnd');

    await stopSignalR();
    expect(useHubStatusStore.getState()).toMatchObject({ status: 'disconnected', latencyMs: null });
    expect(useServerStore.getState().members.s1[0].status).toBe('offline');
    await waitFor(() => hub.openConnections().length === 0, 'the connection to close');
  });

  it('joins only the last channel opened while the connection was starting', async () => {
    signIn('token-a');
    hub.acceptedTokens.add('token-a');
    let open!: () => void;
    hub.negotiateGate = new Promise<void>((resolve) => (open = resolve));
    void joinChannel('A');
    void joinChannel('B');
    await waitFor(() => useHubStatusStore.getState().status === 'connecting', 'connecting');
    hub.negotiateGate = null;
    open();
    await waitFor(() => useHubStatusStore.getState().status === 'connected', 'connected');
    await waitFor(() => hub.calls.some((c) => c.method === 'JoinChannel'), 'join');
    expect(hub.calls.filter((c) => c.method.endsWith('Channel')).map((c) => `${c.method} ${c.args[0]}`)).toEqual(['JoinChannel B']);
  });

  it('gives up after the last reconnection attempt and starts afresh on the next join', async () => {
    signIn('token-a');
    hub.acceptedTokens.add('token-a');
    setReconnectDelays([0, 10, 30, 50, 100]);
    useServerStore.getState().setMembers('s1', [member('me')]);
    void joinServer('s1');
    await waitFor(() => callsOn(firstOpen()).includes('JoinServer s1'), 'first join');
    hub.acceptedTokens.clear();
    const before = hub.negotiations;
    hub.dropAll();
    await waitFor(() => useHubStatusStore.getState().status === 'disconnected', 'closed for good');
    expect(statuses).toEqual(['connecting', 'connected', 'connecting', 'disconnected']);
    expect(useServerStore.getState().members.s1[0].status).toBe('offline');
    expect(hub.negotiations - before).toBe(5);

    hub.acceptedTokens.add('token-a');
    void joinChannel('c2');
    await waitFor(() => hub.openConnections().length === 1 && hub.calls.some((c) => c.method === 'JoinChannel'), 'fresh start');
    const fresh = hub.openConnections()[0];
    expect(callsOn(fresh)).toEqual(expect.arrayContaining(['JoinServer s1', 'JoinChannel c2']));
    expect(useHubStatusStore.getState().status).toBe('connected');
    setReconnectDelays(null);
  });

  it('a room the service refuses does not keep the others out', async () => {
    signIn('token-a');
    hub.acceptedTokens.add('token-a');
    hub.refused.add('JoinServer gone');
    void joinServer('gone');
    void joinServer('s1');
    void joinChannel('c1');
    await waitFor(() => hub.calls.some((c) => c.method === 'JoinChannel'), 'channel join');
    expect(hub.calls.filter((c) => c.method.startsWith('Join')).map((c) => `${c.method} ${c.args[0]}`)).toEqual([
      'JoinServer gone',
      'JoinServer s1',
      'JoinChannel c1',
    ]);
    expect(useHubStatusStore.getState().status).toBe('connected');
  });

  it.each([
    { name: 'a refresh that yields a session starts again and connects', refreshStatus: 200, expected: 'connected' },
    { name: 'a refresh that fails leaves the hub disconnected', refreshStatus: 401, expected: 'disconnected' },
  ])('unauthorised start: $name', async ({ refreshStatus, expected }) => {
    signIn('token-old');
    hub.acceptedTokens.add('token-new');
    hub.rest.set('POST /api/auth/refresh', () =>
      refreshStatus === 200
        ? { body: { accessToken: 'token-new', refreshToken: 'refresh-2', user: { id: 'me', username: 'me' } } }
        : { status: 401, body: { code: 'auth.refresh_token_invalid', message: 'invalid' } },
    );
    await joinServer('s1');
    await waitFor(() => ['connected', 'disconnected', 'error'].includes(useHubStatusStore.getState().status) && statuses.length >= 2, 'start outcome');
    expect(useHubStatusStore.getState().status).toBe(expected);
    expect(hub.restCalls.filter((c) => c.path === '/api/auth/refresh')).toHaveLength(1);
    if (expected === 'connected') {
      await waitFor(() => hub.calls.some((c) => c.method === 'JoinServer'), 'join after refresh');
    }
  });
});
