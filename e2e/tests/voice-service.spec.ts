// Voice rooms of the stand-in service: join grants a real media server accepts, and the
// occupancy events the other members' hub clients receive.
import { test, expect } from '@playwright/test';
import * as signalR from '@microsoft/signalr';
import { TokenVerifier } from 'livekit-server-sdk';
import { api, startService, type RunningService } from '../support/service';

const KEY = 'e2e-media-key';
const SECRET = 'e2e-media-secret-of-at-least-32-characters';

let service: RunningService;
const connections: signalR.HubConnection[] = [];

test.afterEach(async () => {
  await Promise.all(connections.splice(0).map((c) => c.stop().catch(() => undefined)));
  await service?.stop();
});

function hub(token: string, events: { name: string; payload: any }[]): signalR.HubConnection {
  const connection = new signalR.HubConnectionBuilder()
    .withUrl(`${service.origin}/hubs/chat`, { accessTokenFactory: () => token })
    .configureLogging(signalR.LogLevel.None)
    .build();
  for (const name of ['VoiceStateChanged', 'ServerMuteStateChanged', 'ConversationVoiceStateChanged']) {
    connection.on(name, (payload) => events.push({ name, payload }));
  }
  connections.push(connection);
  return connection;
}

test('a join token passes the media server check; members see joins, leaves, mutes and dropped clients', async () => {
  service = await startService({
    port: 0,
    env: {
      PARLINT_SERVICE_LIVEKIT_URL: 'ws://127.0.0.1:7880',
      PARLINT_SERVICE_LIVEKIT_API_KEY: KEY,
      PARLINT_SERVICE_LIVEKIT_API_SECRET: SECRET,
      PARLINT_SERVICE_SEED_DEMO: '1',
    },
  });
  const [owner, guest] = await Promise.all(
    service.demoAccounts.map(async (a) => (await api(service.origin)('POST', '/auth/login', { identifier: a.username, password: a.password })).body),
  );
  const asOwner = api(service.origin, owner.accessToken);
  const asGuest = api(service.origin, guest.accessToken);
  const server = (await asOwner('GET', '/servers')).body[0];
  const channels = (await asOwner('GET', `/servers/${server.id}/channels`)).body as any[];
  const voice = channels.find((c) => c.type === 'voice');

  const seen: { name: string; payload: any }[] = [];
  const watcher = hub(owner.accessToken, seen);
  await watcher.start();
  await watcher.invoke('JoinServer', server.id);

  const guestEvents: { name: string; payload: any }[] = [];
  const guestHub = hub(guest.accessToken, guestEvents);
  await guestHub.start();

  const grant = await asGuest('POST', `/channels/${voice.id}/voice/join`);
  expect(grant.status).toBe(200);
  expect(grant.body.url).toBe('ws://127.0.0.1:7880');
  const claims = await new TokenVerifier(KEY, SECRET).verify(grant.body.token);
  expect(claims.sub).toBe(guest.user.id);
  expect(claims.name).toBe(guest.user.displayName);
  expect(claims.video).toMatchObject({ room: `channel-${voice.id}`, roomJoin: true, canSubscribe: true, canPublish: true });
  expect(claims.video?.canPublishSources).toEqual(['microphone', 'screen_share', 'screen_share_audio']);
  await expect(new TokenVerifier(KEY, 'another-secret-of-at-least-32-characters').verify(grant.body.token)).rejects.toThrow();

  await expect.poll(() => seen.filter((e) => e.name === 'VoiceStateChanged').map((e) => e.payload.action)).toEqual(['joined']);
  expect(seen[0].payload).toMatchObject({ channelId: voice.id, userId: guest.user.id, displayName: guest.user.displayName });

  expect((await asOwner('PUT', `/servers/${server.id}/members/${guest.user.id}/mute`, { isMuted: true })).status).toBe(204);
  await expect.poll(() => guestEvents.find((e) => e.name === 'ServerMuteStateChanged')?.payload).toEqual({ serverId: server.id, isMuted: true });

  // A client that goes away for good leaves its room.
  await guestHub.stop();
  await expect.poll(() => seen.filter((e) => e.name === 'VoiceStateChanged').map((e) => e.payload.action)).toEqual(['joined', 'left']);
  expect((await asOwner('GET', `/servers/${server.id}/voice-state`)).body).toEqual(
    expect.arrayContaining([{ channelId: voice.id, participants: [] }]),
  );
});
