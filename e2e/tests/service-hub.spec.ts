// Two real hub clients follow one channel of the stand-in service, across a service restart.
import { test, expect } from '@playwright/test';
import * as signalR from '@microsoft/signalr';
import { api, registerUser, startService, type RunningService } from '../support/service';

interface Client {
  userId: string;
  token: string;
  connection: signalR.HubConnection;
  received: any[];
}

let service: RunningService;
const clients: Client[] = [];

test.afterEach(async () => {
  await Promise.all(clients.splice(0).map((c) => c.connection.stop().catch(() => undefined)));
  await service?.stop();
});

async function signIn(username: string, password: string): Promise<{ userId: string; token: string }> {
  const res = await api(service.origin)('POST', '/auth/login', { identifier: username, password });
  expect(res.status).toBe(200);
  return { userId: res.body.user.id, token: res.body.accessToken };
}

function connect(origin: string, session: { userId: string; token: string }): Client {
  const connection = new signalR.HubConnectionBuilder()
    .withUrl(`${origin}/hubs/chat`, { accessTokenFactory: () => session.token })
    .withAutomaticReconnect([0, 1000, 3000, 5000, 10000])
    .configureLogging(signalR.LogLevel.None)
    .build();
  const client: Client = { ...session, connection, received: [] };
  connection.on('NewMessage', (message) => client.received.push(message));
  clients.push(client);
  return client;
}

async function joinRooms(c: Client, serverId: string, channelId: string) {
  await c.connection.invoke('JoinServer', serverId);
  await c.connection.invoke('JoinChannel', channelId);
}

test('a message posted over REST reaches the other member live, also after a service restart', async () => {
  service = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  expect(service.demoAccounts.map((a) => a.username)).toEqual(['demo', 'demo.friend']);
  const [alice, bob] = await Promise.all(service.demoAccounts.map((a) => signIn(a.username, a.password)));

  const servers = await api(service.origin, alice.token)('GET', '/servers');
  const serverId = servers.body[0].id as string;
  const channels = await api(service.origin, alice.token)('GET', `/servers/${serverId}/channels`);
  const channelId = channels.body.find((c: any) => c.type === 'text').id as string;

  const sender = connect(service.origin, alice);
  const receiver = connect(service.origin, bob);
  await Promise.all([sender.connection.start(), receiver.connection.start()]);
  await Promise.all([joinRooms(sender, serverId, channelId), joinRooms(receiver, serverId, channelId)]);

  const post = (content: string) => api(service.origin, alice.token)('POST', `/channels/${channelId}/messages`, { content });
  const first = await post('before the restart');
  expect(first.status).toBe(201);
  await expect.poll(() => receiver.received.find((m) => m.id === first.body.id)).toEqual(first.body);
  // The sender's own connection gets it as well: the timeline inserts messages from the hub only.
  await expect.poll(() => sender.received.some((m) => m.id === first.body.id)).toBe(true);

  // The service tells clients to reconnect when it stops; after it is back they rejoin their rooms.
  const reconnected = [sender, receiver].map(
    (c) =>
      new Promise<void>((resolve) =>
        c.connection.onreconnected(async () => {
          await joinRooms(c, serverId, channelId);
          resolve();
        }),
      ),
  );
  await service.restart();
  await Promise.all(reconnected);
  expect(receiver.connection.state).toBe(signalR.HubConnectionState.Connected);

  const second = await post('after the restart');
  expect(second.status).toBe(201);
  await expect.poll(() => receiver.received.find((m) => m.id === second.body.id)).toEqual(second.body);
  expect(receiver.received.map((m) => m.content)).toEqual(['before the restart', 'after the restart']);
});

test('the hub refuses bad tokens and rooms the caller does not belong to', async () => {
  service = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  const bad = connect(service.origin, { userId: '', token: 'not-a-token' });
  await expect(bad.connection.start()).rejects.toThrow(/401/);

  const alice = await signIn(service.demoAccounts[0].username, service.demoAccounts[0].password);
  const outsider = await registerUser(service.origin, { username: 'outsider', password: 'long enough' });
  const servers = await api(service.origin, alice.token)('GET', '/servers');
  const serverId = servers.body[0].id as string;

  const c = connect(service.origin, { userId: outsider.user.id, token: outsider.accessToken });
  await c.connection.start();
  await expect(c.connection.invoke('JoinServer', serverId)).rejects.toThrow(/not a member/);
  // Method names match regardless of case, as clients of this protocol expect.
  await expect(c.connection.invoke('ping')).resolves.toBeNull();
});

test('each REST action pushes its event with the payload the client reads', async () => {
  service = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  const [alice, bob] = await Promise.all(service.demoAccounts.map((a) => signIn(a.username, a.password)));
  const asAlice = api(service.origin, alice.token);
  const serverId = (await asAlice('GET', '/servers')).body[0].id as string;
  const channelId = (await asAlice('GET', `/servers/${serverId}/channels`)).body.find((c: any) => c.type === 'text').id;

  const sender = connect(service.origin, alice);
  const watcher = connect(service.origin, bob);
  const events: { name: string; payload: any }[] = [];
  const names = ['MessageUpdated', 'MessageDeleted', 'TypingStarted', 'NotificationCreated', 'NotificationCountsUpdated',
    'ChannelLayoutChanged', 'ServerUpdated', 'PresenceChanged', 'UserProfileUpdated'];
  for (const name of names) watcher.connection.on(name, (payload) => events.push({ name, payload }));
  await Promise.all([sender.connection.start(), watcher.connection.start()]);
  await Promise.all([joinRooms(sender, serverId, channelId), joinRooms(watcher, serverId, channelId)]);

  const posted = await asAlice('POST', `/channels/${channelId}/messages`, { content: `hey <@${bob.userId}>` });
  const cases: { action: () => Promise<unknown>; event: string; expected: (p: any) => boolean }[] = [
    {
      action: () => asAlice('PATCH', `/channels/${channelId}/messages/${posted.body.id}`, { content: 'edited' }),
      event: 'MessageUpdated',
      expected: (p) => p.id === posted.body.id && p.content === 'edited' && p.editedAt !== null && p.channelId === channelId,
    },
    {
      action: () => sender.connection.invoke('StartTyping', channelId),
      event: 'TypingStarted',
      expected: (p) => p.channelId === channelId && p.userId === alice.userId && p.username === 'demo' && p.displayName === 'Demo User',
    },
    {
      action: async () => undefined, // raised by the mention in the post above
      event: 'NotificationCreated',
      expected: (p) => p.type === 'user_tagged' && p.channelId === channelId && p.actor.id === alice.userId && p.isRead === false,
    },
    {
      action: async () => undefined,
      event: 'NotificationCountsUpdated',
      expected: (p) => p.unreadCount === 1 && p.channelTagCounts[0].channelId === channelId && p.channelTagCounts[0].count === 1,
    },
    {
      action: () => asAlice('DELETE', `/channels/${channelId}/messages/${posted.body.id}`),
      event: 'MessageDeleted',
      expected: (p) => p.messageId === posted.body.id && p.channelId === channelId,
    },
    {
      action: () => asAlice('POST', `/servers/${serverId}/channels`, { name: 'fresh', type: 'text', categoryId: null }),
      event: 'ChannelLayoutChanged',
      expected: (p) => p.serverId === serverId,
    },
    {
      action: () => asAlice('PATCH', `/servers/${serverId}`, { name: 'Renamed Lounge' }),
      event: 'ServerUpdated',
      expected: (p) => p.serverId === serverId,
    },
    {
      action: () => asAlice('PATCH', '/users/me', { status: 'dnd' }),
      event: 'PresenceChanged',
      expected: (p) => p.userId === alice.userId && p.status === 'dnd',
    },
    {
      action: () => asAlice('PATCH', '/users/me', { displayName: 'Alice Renamed' }),
      event: 'UserProfileUpdated',
      expected: (p) => p.userId === alice.userId && p.displayName === 'Alice Renamed' && p.avatarUrl === null,
    },
  ];
  for (const c of cases) {
    await c.action();
    await expect.poll(() => events.some((e) => e.name === c.event && c.expected(e.payload)), { message: c.event }).toBe(true);
  }
  // Typing is not echoed to the typist: an echo would arrive on the same socket before the call's completion.
  const typingSeenBySender: any[] = [];
  sender.connection.on('TypingStarted', (p) => typingSeenBySender.push(p));
  await sender.connection.invoke('StartTyping', channelId);
  expect(typingSeenBySender).toEqual([]);

  // Presence follows the connection: the last one closing shows the user offline to the others.
  await sender.connection.stop();
  await expect
    .poll(() => events.some((e) => e.name === 'PresenceChanged' && e.payload.userId === alice.userId && e.payload.status === 'offline'))
    .toBe(true);
  const members = await api(service.origin, bob.token)('GET', `/servers/${serverId}/members`);
  expect(members.body.find((m: any) => m.userId === alice.userId).status).toBe('offline');
  expect(members.body.find((m: any) => m.userId === bob.userId).status).toBe('online');
});
