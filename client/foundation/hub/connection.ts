import { HubConnectionBuilder, HubConnectionState, LogLevel, type HubConnection } from '@microsoft/signalr';
import { bindRealtimeControl, getValidAccessToken, refreshSession } from '../api';
import { ACCESS_TOKEN_KEY, readStoredToken } from '../session/storage';
import { currentUserId } from '../session/store';
import { HUB_URL } from '../config';
import { currentPreference, publishStoredPresence } from '../presence/preference';
import { registerStoreReset } from '../session/resetRegistry';
import { useHubStatusStore, type ConnectionStatus } from '../stores/hubStatusStore';
import { useServerStore } from '../stores/serverStore';
import { registerEventHandlers } from './handlers';
import { refetchChannel, refetchConversation, resyncAfterGap } from './resync';
import { clearDesired, clearJoined, hubSession } from './session';
import { clearAllTyping } from './typing';
import { errorText } from './diagnostics';

/** Waits before each automatic reconnection attempt; after the last the connection closes. */
export const RECONNECT_DELAYS_MS = [0, 1000, 3000, 5000, 10000] as const;
export const PING_INTERVAL_MS = 20000;

let hubUrl = HUB_URL;
let reconnectDelays: number[] = [...RECONNECT_DELAYS_MS];
/** Bumped by stopSignalR so that a start already under way gives up. */
let epoch = 0;
let startEpoch = 0;
/** Events may have been missed (a drop or a rebuilt connection): catch up on the next connect. */
let gapPending = false;
/** Membership changes run one after another, so two callers never join two channels. */
let syncChain: Promise<void> = Promise.resolve();

/** Points the hub elsewhere (local test endpoints). */
export function setHubUrl(url: string): void {
  hubUrl = url;
}

/** Shorter reconnection waits for tests; null restores the real ones. Applies to the next connection. */
export function setReconnectDelays(delays: number[] | null): void {
  reconnectDelays = delays ? [...delays] : [...RECONNECT_DELAYS_MS];
}

const status = (next: ConnectionStatus) => useHubStatusStore.getState().setStatus(next);
const latency = (ms: number | null) => useHubStatusStore.getState().setLatency(ms);

function setOwnMemberStatus(value: string): void {
  const ownId = currentUserId();
  if (ownId) useServerStore.getState().updateMemberStatus(ownId, value);
}

function isUnauthorized(error: unknown): boolean {
  const message = error instanceof Error ? error.message : String(error ?? '');
  return message.includes('Unauthorized') || message.includes("Status code '401'");
}

function cancelPing(): void {
  if (hubSession.pingTimeout) clearTimeout(hubSession.pingTimeout);
  hubSession.pingTimeout = null;
}

const isCurrent = (connection: HubConnection) => hubSession.connection === connection;
const isUsable = (connection: HubConnection) => isCurrent(connection) && connection.state === HubConnectionState.Connected;

async function measureLatency(connection: HubConnection): Promise<void> {
  if (!isUsable(connection)) {
    latency(null);
    return;
  }
  const started = performance.now();
  try {
    await connection.invoke('Ping');
    if (isCurrent(connection)) latency(Math.max(0, Math.round(performance.now() - started)));
  } catch {
    if (isCurrent(connection)) latency(null);
  }
}

function scheduleLatency(connection: HubConnection): void {
  cancelPing();
  if (!isUsable(connection)) return;
  hubSession.pingTimeout = setTimeout(() => {
    hubSession.pingTimeout = null;
    void measureLatency(connection).then(() => {
      if (!hubSession.pingTimeout) scheduleLatency(connection);
    });
  }, PING_INTERVAL_MS);
}

async function startLatencyLoop(connection: HubConnection): Promise<void> {
  cancelPing();
  await measureLatency(connection);
  scheduleLatency(connection);
}

async function runSync(connection: HubConnection): Promise<void> {
  const s = hubSession;
  /**
   * One hub call. False when the service refused it on a healthy connection (a server
   * the user no longer belongs to, a channel they may not read): that room is given up
   * so it cannot block every other room on every later sync.
   */
  const call = async (method: string, id: string): Promise<boolean> => {
    if (!isUsable(connection)) throw new Error('hub connection is not connected');
    try {
      await connection.invoke(method, id);
    } catch (error) {
      if (!isUsable(connection)) throw error;
      console.warn(`[signalr] ${method} refused`, errorText(error));
      return false;
    }
    // A connection replaced meanwhile owns no joined rooms of ours.
    if (!isCurrent(connection)) throw new Error('hub connection was replaced');
    return true;
  };
  if (s.joinedChannelId && s.joinedChannelId !== s.desiredChannelId) {
    await call('LeaveChannel', s.joinedChannelId);
    s.joinedChannelId = null;
  }
  if (s.joinedConversationId && s.joinedConversationId !== s.desiredConversationId) {
    await call('LeaveConversation', s.joinedConversationId);
    s.joinedConversationId = null;
  }
  for (const serverId of [...s.joinedServerIds]) {
    if (s.desiredServerIds.has(serverId)) continue;
    await call('LeaveServer', serverId);
    s.joinedServerIds.delete(serverId);
  }
  for (const serverId of [...s.desiredServerIds]) {
    if (s.joinedServerIds.has(serverId) || !s.desiredServerIds.has(serverId)) continue;
    if (await call('JoinServer', serverId)) s.joinedServerIds.add(serverId);
    else s.desiredServerIds.delete(serverId);
  }
  // A timeline loaded before its room was joined misses what was sent in between: once
  // joined, its newest page is fetched again and merged.
  const catchUp = (what: string, refetch: Promise<void>) =>
    void refetch.catch((error) => console.warn(`[signalr] catching up ${what} after joining failed`, errorText(error)));
  const channelId = s.desiredChannelId;
  if (channelId && channelId !== s.joinedChannelId) {
    if (await call('JoinChannel', channelId)) {
      s.joinedChannelId = channelId;
      catchUp('the channel', refetchChannel(channelId));
    } else if (s.desiredChannelId === channelId) s.desiredChannelId = null;
  }
  const conversationId = s.desiredConversationId;
  if (conversationId && conversationId !== s.joinedConversationId) {
    if (await call('JoinConversation', conversationId)) {
      s.joinedConversationId = conversationId;
      catchUp('the conversation', refetchConversation(conversationId));
    } else if (s.desiredConversationId === conversationId) s.desiredConversationId = null;
  }
}

/**
 * Brings the joined rooms of the current connection in line with the desired ones.
 * Does nothing unless connected; a failed hub call ends it with that error.
 */
export function synchronizeMemberships(): Promise<void> {
  const run = syncChain.then(() => {
    const connection = hubSession.connection;
    if (!connection || !isUsable(connection)) return undefined;
    return runSync(connection);
  });
  syncChain = run.catch(() => undefined);
  // A sync that ran into a desire changed meanwhile runs again with the new one.
  return run.then(() => {
    const connection = hubSession.connection;
    if (connection && isUsable(connection) && !inStep()) return synchronizeMemberships();
    return undefined;
  });
}

function inStep(): boolean {
  const s = hubSession;
  if (s.desiredChannelId !== s.joinedChannelId || s.desiredConversationId !== s.joinedConversationId) return false;
  if (s.desiredServerIds.size !== s.joinedServerIds.size) return false;
  for (const id of s.desiredServerIds) if (!s.joinedServerIds.has(id)) return false;
  return true;
}

async function tearDown(keepDesired: boolean): Promise<void> {
  clearJoined();
  cancelPing();
  latency(null);
  clearAllTyping();
  if (!keepDesired) clearDesired();
  const connection = hubSession.connection;
  if (!connection) return;
  hubSession.connection = null;
  if (connection.state !== HubConnectionState.Disconnected) {
    if (connection.state === HubConnectionState.Connected) gapPending = true;
    await connection.stop().catch(() => undefined);
  }
}

function buildConnection(): HubConnection {
  const connection = new HubConnectionBuilder()
    .withUrl(hubUrl, {
      accessTokenFactory: async () => (await getValidAccessToken({ minValiditySeconds: 60 })) ?? '',
    })
    .withAutomaticReconnect([...reconnectDelays])
    .configureLogging(LogLevel.Warning)
    .build();

  connection.onreconnecting(() => {
    if (!isCurrent(connection)) return;
    gapPending = true;
    cancelPing();
    status('connecting');
    latency(null);
    setOwnMemberStatus(currentPreference());
  });
  connection.onreconnected(() => {
    if (!isCurrent(connection)) return;
    clearJoined();
    status('connected');
    void (async () => {
      await publishStoredPresence();
      try {
        await synchronizeMemberships();
        await startLatencyLoop(connection);
      } catch (error) {
        // Dropped again meanwhile: the reconnection callbacks own the status.
        if (!isUsable(connection)) return;
        console.warn('[signalr] rejoining rooms failed', errorText(error));
        status('error');
        latency(null);
        return;
      }
      catchUp(connection);
    })();
  });
  connection.onclose(() => {
    if (!isCurrent(connection)) return;
    gapPending = true;
    clearJoined();
    cancelPing();
    status('disconnected');
    latency(null);
    setOwnMemberStatus('offline');
  });
  registerEventHandlers(connection, { leaveServer, leaveChannel }, () => isCurrent(connection));
  return connection;
}

function catchUp(connection: HubConnection): void {
  if (!gapPending || !isUsable(connection)) return;
  gapPending = false;
  void resyncAfterGap({ channelId: hubSession.desiredChannelId, conversationId: hubSession.desiredConversationId });
}

async function afterStart(connection: HubConnection): Promise<void> {
  status('connected');
  await startLatencyLoop(connection);
  await publishStoredPresence();
  try {
    await synchronizeMemberships();
  } catch (error) {
    // The next join or the banner's button tries again.
    console.warn('[signalr] joining rooms failed', errorText(error));
  }
  catchUp(connection);
}

async function startConnection(connection: HubConnection): Promise<void> {
  status('connecting');
  try {
    await connection.start();
  } catch (error) {
    if (!isCurrent(connection)) return;
    if (!isUnauthorized(error)) {
      console.warn('[signalr] start failed', errorText(error));
      status('error');
      latency(null);
      return;
    }
    const session = await refreshSession().catch(() => null);
    if (!isCurrent(connection)) return;
    if (!session) {
      status('disconnected');
      latency(null);
      return;
    }
    try {
      await connection.start();
    } catch (retryError) {
      if (!isCurrent(connection)) return;
      status(isUnauthorized(retryError) ? 'disconnected' : 'error');
      latency(null);
      return;
    }
  }
  if (!isCurrent(connection)) {
    await connection.stop().catch(() => undefined);
    return;
  }
  await afterStart(connection);
}

/** Starts the hub connection, or brings the rooms in step when it is already up. */
export async function startSignalR(): Promise<void> {
  const startedIn = epoch;
  const token = await getValidAccessToken({ minValiditySeconds: 60 });
  if (startedIn !== epoch) return;
  if (!token) {
    status('disconnected');
    latency(null);
    return;
  }
  const current = hubSession.connection;
  if (current && current.state === HubConnectionState.Connected) {
    await synchronizeMemberships().catch((error) => console.warn('[signalr] joining rooms failed', errorText(error)));
    return;
  }
  if (hubSession.startPromise) {
    const stale = startEpoch !== startedIn;
    await hubSession.startPromise;
    // A start begun before a stop gives up; this one must still happen.
    return stale ? startSignalR() : undefined;
  }
  startEpoch = startedIn;
  const run = (async () => {
    await tearDown(true);
    if (startedIn !== epoch) return;
    const connection = buildConnection();
    hubSession.connection = connection;
    await startConnection(connection);
  })();
  hubSession.startPromise = run;
  try {
    await run;
  } finally {
    if (hubSession.startPromise === run) hubSession.startPromise = null;
  }
}

/** Ends the connection and forgets every room; the own status shows offline. */
export async function stopSignalR(): Promise<void> {
  epoch += 1;
  await tearDown(false);
  gapPending = false;
  status('disconnected');
  latency(null);
  setOwnMemberStatus('offline');
}

/** Rebuilds the connection keeping the rooms (new tokens, the banner's button). */
export async function restartSignalR(): Promise<void> {
  const token = await getValidAccessToken({ minValiditySeconds: 30 });
  if (!token) {
    await stopSignalR();
    return;
  }
  // Let a start under way finish first, or the new start would only wait for the old one.
  if (hubSession.startPromise) await hubSession.startPromise.catch(() => undefined);
  await tearDown(true);
  await startSignalR();
}

function startOrSync(): Promise<void> {
  if (!readStoredToken(ACCESS_TOKEN_KEY)) return Promise.resolve();
  const connection = hubSession.connection;
  const work =
    !connection || connection.state === HubConnectionState.Disconnected ? startSignalR() : synchronizeMemberships();
  return work.catch((error) => console.warn('[signalr] joining rooms failed', errorText(error)));
}

function dropOrSync(drop: () => void): Promise<void> {
  const connection = hubSession.connection;
  if (!connection || connection.state === HubConnectionState.Disconnected) {
    drop();
    return Promise.resolve();
  }
  return synchronizeMemberships().catch((error) => console.warn('[signalr] leaving rooms failed', errorText(error)));
}

export function joinServer(serverId: string): Promise<void> {
  hubSession.desiredServerIds.add(serverId);
  return startOrSync();
}

export function leaveServer(serverId: string): Promise<void> {
  hubSession.desiredServerIds.delete(serverId);
  return dropOrSync(() => hubSession.joinedServerIds.delete(serverId));
}

export function joinChannel(channelId: string): Promise<void> {
  hubSession.desiredChannelId = channelId;
  return startOrSync();
}

export function leaveChannel(channelId: string): Promise<void> {
  if (hubSession.desiredChannelId === channelId) hubSession.desiredChannelId = null;
  if (hubSession.joinedChannelId !== channelId) return Promise.resolve();
  return dropOrSync(() => {
    hubSession.joinedChannelId = null;
  });
}

export function joinConversation(conversationId: string): Promise<void> {
  hubSession.desiredConversationId = conversationId;
  return startOrSync();
}

export function leaveConversation(conversationId: string): Promise<void> {
  if (hubSession.desiredConversationId === conversationId) hubSession.desiredConversationId = null;
  if (hubSession.joinedConversationId !== conversationId) return Promise.resolve();
  return dropOrSync(() => {
    hubSession.joinedConversationId = null;
  });
}

function sendWhenConnected(method: string, id: string): Promise<void> {
  const connection = hubSession.connection;
  if (!connection || !isUsable(connection)) return Promise.resolve();
  return connection.invoke(method, id).then(
    () => undefined,
    (error) => console.warn(`[signalr] ${method} failed`, errorText(error)),
  );
}

/** Tells the channel the user is typing; nothing while not connected. */
export function sendTyping(channelId: string): Promise<void> {
  return sendWhenConnected('StartTyping', channelId);
}

export function sendConversationTyping(conversationId: string): Promise<void> {
  return sendWhenConnected('StartConversationTyping', conversationId);
}

bindRealtimeControl({ stop: stopSignalR, restart: restartSignalR });
registerStoreReset('hub', stopSignalR);
