// The voice session: one room at a time (a server's voice channel or a conversation call),
// joined with a grant from the service and carried by the media server.
//
// Joins and leaves run one after another. A newer join or leave supersedes any older one
// still running: the older one notices at its next step, undoes what it built and ends in
// no room, so quick clicks on two rooms end in the last one and a leave during a join ends
// in none.
import { ParticipantEvent, RoomEvent, Track, type TrackPublication } from 'livekit-client';
import { channelVoiceApi, conversationApi } from '../foundation/api';
import type { VoiceJoinGrant } from '../foundation/api';
import { t } from '../foundation/i18n';
import type { VoiceParticipant } from '../foundation/records';
import { useSettingsStore } from '../foundation/settings';
import { toast } from '../foundation/shell/toastStore';
import { findChannelServerId, snapshotParticipant, useVoiceStore, type VoiceScope } from '../foundation/stores';
import { useAuthStore } from '../foundation/session/store';
import { publishMicrophone, refreshMicrophonePipeline, releaseMicrophone } from './microphone/pipeline';
import { voicePlatform } from './platform';
import { attachAll, attachAudio, detachAll, detachAudio, reapplyGains, removeAllAudioElements } from './playback';
import { clearVoiceResumeRecord, writeVoiceResumeRecord } from './resume';
import { qualityBadge, type ParticipantLike, type RemoteParticipantLike, type RoomLike, type RoomListener } from './room';
import { isServerMuted, ownUserId, runtime, wantsMicrophone, activeVoiceServerId } from './runtime';

const warn = (what: string, error: unknown) => console.warn(`[voice] ${what}`, error instanceof Error ? error.message : error);
const store = () => useVoiceStore.getState();

/** A newer join or leave took over. */
class Superseded extends Error {}

/** An unreachable media server must end the join, not leave it connecting. */
export const MEDIA_CONNECT_TIMEOUT_MS = 20_000;

class MediaConnectTimeout extends Error {
  constructor(url: string) {
    super(`no answer from the media server at ${url}`);
  }
}

function connectWithin(room: RoomLike, url: string, token: string, ms: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new MediaConnectTimeout(url)), ms);
  });
  return Promise.race([room.connect(url, token), expired]).finally(() => clearTimeout(timer));
}
/** The media connection dropped while the join was still setting up. */
class Dropped extends Error {}

// ---- screen sharing plugs in here -------------------------------------------------------

export interface ScreenShareHooks {
  refresh(room: RoomLike): void;
  /** Stops the user's own share without a toast (leaving the room). */
  stopSilently(room: RoomLike): Promise<void>;
}

let screenShare: ScreenShareHooks | null = null;

export function registerScreenShareHooks(hooks: ScreenShareHooks): () => void {
  screenShare = hooks;
  return () => {
    if (screenShare === hooks) screenShare = null;
  };
}

const refreshScreenShares = (room: RoomLike) => screenShare?.refresh(room);

// ---- participants ------------------------------------------------------------------------

function storedAvatar(userId: string): string | null {
  const voice = store();
  const occupancy =
    voice.activeScope === 'channel' && voice.activeChannelId
      ? voice.channelParticipants[voice.activeChannelId]
      : voice.activeScope === 'conversation' && voice.activeConversationId
        ? voice.conversationParticipants[voice.activeConversationId]
        : undefined;
  const record = voice.participants.find((p) => p.userId === userId) ?? occupancy?.find((p) => p.userId === userId);
  if (record?.avatarUrl) return record.avatarUrl;
  const user = useAuthStore.getState().user;
  return user && user.id === userId ? user.avatarUrl : null;
}

function toVoiceParticipant(participant: ParticipantLike): VoiceParticipant {
  return {
    ...snapshotParticipant({ userId: participant.identity, displayName: participant.name, avatarUrl: storedAvatar(participant.identity) }),
    isMuted: !participant.isMicrophoneEnabled,
    isSpeaking: participant.isSpeaking,
  };
}

function refreshFlags(participant: ParticipantLike): void {
  store().updateParticipant(participant.identity, {
    isMuted: !participant.isMicrophoneEnabled,
    isSpeaking: participant.isSpeaking,
  });
}

function markLocalSilent(muted: boolean): void {
  const identity = runtime.currentRoom?.localParticipant.identity ?? ownUserId();
  if (identity) store().updateParticipant(identity, muted ? { isMuted: true, isSpeaking: false } : { isSpeaking: false });
}

// ---- listeners of the current room ------------------------------------------------------

let roomListeners: Array<() => void> = [];
const participantListeners = new Map<string, () => void>();
let settingsSubscription: (() => void) | null = null;

function listen(source: { on(e: string, l: RoomListener): unknown; off(e: string, l: RoomListener): unknown }, event: string, listener: RoomListener) {
  source.on(event, listener);
  return () => void source.off(event, listener);
}

function watchParticipant(participant: ParticipantLike): void {
  participantListeners.get(participant.identity)?.();
  const refresh = () => refreshFlags(participant);
  const onTrackMute = (publication: TrackPublication) => {
    if (publication?.source === Track.Source.Microphone) refresh();
  };
  const off = [
    listen(participant, ParticipantEvent.IsSpeakingChanged, refresh),
    listen(participant, ParticipantEvent.TrackMuted, onTrackMute),
    listen(participant, ParticipantEvent.TrackUnmuted, onTrackMute),
  ];
  participantListeners.set(participant.identity, () => off.forEach((stop) => stop()));
}

function unwatchParticipant(identity: string): void {
  participantListeners.get(identity)?.();
  participantListeners.delete(identity);
}

function addRemote(room: RoomLike, participant: RemoteParticipantLike): void {
  store().addParticipant(toVoiceParticipant(participant));
  watchParticipant(participant);
  refreshFlags(participant);
  attachAll(participant);
  void room;
}

const isScreenShareSource = (source: unknown) => source === Track.Source.ScreenShare || source === Track.Source.ScreenShareAudio;

function registerRoomEvents(room: RoomLike): void {
  const on = (event: string, listener: RoomListener) => roomListeners.push(listen(room, event, listener));
  on(RoomEvent.ParticipantConnected, (participant: RemoteParticipantLike) => {
    addRemote(room, participant);
    refreshScreenShares(room);
  });
  on(RoomEvent.ParticipantDisconnected, (participant: RemoteParticipantLike) => {
    detachAll(participant, true);
    unwatchParticipant(participant.identity);
    store().removeParticipant(participant.identity);
    refreshScreenShares(room);
  });
  on(RoomEvent.ActiveSpeakersChanged, (speakers: ParticipantLike[]) => {
    const speaking = new Set(speakers.map((p) => p.identity));
    const localId = room.localParticipant.identity;
    for (const p of store().participants) {
      // The user's own flag comes from the local monitor.
      if (p.userId === localId && runtime.disposeSpeakingMonitor) continue;
      const now = speaking.has(p.userId);
      if (p.isSpeaking !== now) store().updateParticipant(p.userId, { isSpeaking: now });
    }
  });
  const onTrackMute = (publication: TrackPublication, participant: ParticipantLike) => {
    if (publication?.source === Track.Source.Microphone && participant) refreshFlags(participant);
  };
  on(RoomEvent.TrackMuted, onTrackMute);
  on(RoomEvent.TrackUnmuted, onTrackMute);
  on(RoomEvent.TrackSubscribed, (_track: unknown, publication: TrackPublication, participant: RemoteParticipantLike) => {
    if (publication.source === Track.Source.Microphone) attachAudio(participant, Track.Source.Microphone);
    if (publication.source === Track.Source.ScreenShareAudio) attachAudio(participant, Track.Source.ScreenShareAudio);
    if (isScreenShareSource(publication.source)) refreshScreenShares(room);
  });
  on(RoomEvent.TrackUnsubscribed, (_track: unknown, publication: TrackPublication, participant: RemoteParticipantLike) => {
    if (publication.source === Track.Source.Microphone) detachAudio(participant, Track.Source.Microphone);
    if (publication.source === Track.Source.ScreenShareAudio) detachAudio(participant, Track.Source.ScreenShareAudio);
    if (isScreenShareSource(publication.source)) refreshScreenShares(room);
  });
  for (const event of [RoomEvent.LocalTrackPublished, RoomEvent.LocalTrackUnpublished, RoomEvent.TrackPublished, RoomEvent.TrackUnpublished]) {
    on(event, (publication: TrackPublication) => {
      if (isScreenShareSource(publication?.source)) refreshScreenShares(room);
    });
  }
  on(RoomEvent.ConnectionQualityChanged, (quality: unknown, participant: ParticipantLike) => {
    if (participant?.identity === room.localParticipant.identity) store().setConnectionQuality(qualityBadge(quality));
  });
  on(RoomEvent.Disconnected, () => onUnexpectedDisconnect(room));
}

function watchSettings(room: RoomLike): void {
  settingsSubscription?.();
  settingsSubscription = useSettingsStore.subscribe((now, before) => {
    if (runtime.currentRoom !== room) return;
    if (now.voiceActivationMode !== before.voiceActivationMode) {
      if (before.voiceActivationMode === 'push-to-talk' && runtime.pushToTalkPressed) {
        runtime.pushToTalkPressed = false;
        store().setPushToTalkPressed(false);
      }
      void requestMicrophoneSync();
    }
    if (now.noiseSuppressionEnabled !== before.noiseSuppressionEnabled) {
      runtime.pendingMicrophonePipelineRefresh = true;
      void refreshMicrophonePipeline();
    }
    if (now.memberVolumesByServer !== before.memberVolumesByServer || now.localMutedUsersByServer !== before.localMutedUsersByServer) {
      reapplyGains(room);
    }
  });
}

/** Drops every listener and the room itself from the runtime record. */
function forgetRoom(): void {
  for (const stop of roomListeners) stop();
  roomListeners = [];
  for (const identity of [...participantListeners.keys()]) unwatchParticipant(identity);
  settingsSubscription?.();
  settingsSubscription = null;
  runtime.currentRoom = null;
}

function stopSpeakingMonitor(): void {
  const dispose = runtime.disposeSpeakingMonitor;
  runtime.disposeSpeakingMonitor = null;
  dispose?.();
}

function startSpeaking(track: MediaStreamTrack, identity: string): void {
  stopSpeakingMonitor();
  let last: boolean | null = null;
  runtime.disposeSpeakingMonitor = voicePlatform().startSpeakingMonitor(
    track,
    (speaking) => {
      if (speaking === last) return;
      last = speaking;
      store().updateParticipant(identity, { isSpeaking: speaking });
    },
    () => store().isMuted,
  );
}

function resetMuteAndPushToTalk(): void {
  runtime.manualMutePreference = false;
  runtime.pushToTalkPressed = false;
  runtime.pendingMicrophoneEnabledSync = false;
  runtime.currentAppliedMicrophoneEnabled = 'unknown';
  store().setManualMutePreference(false);
  store().setPushToTalkPressed(false);
}

// ---- microphone state -------------------------------------------------------------------

async function microphoneSyncPass(room: RoomLike): Promise<void> {
  if (!runtime.currentPublishedAudioTrack) {
    runtime.currentAppliedMicrophoneEnabled = false;
    store().setIsMuted(true);
    markLocalSilent(true);
    return;
  }
  const wanted = wantsMicrophone();
  if (wanted === runtime.currentAppliedMicrophoneEnabled) return;
  await room.localParticipant.setMicrophoneEnabled(wanted);
  runtime.currentAppliedMicrophoneEnabled = wanted;
  store().setIsMuted(!wanted);
  const identity = room.localParticipant.identity;
  store().updateParticipant(identity, wanted ? { isMuted: false } : { isMuted: true, isSpeaking: false });
}

/** Single-flight: bursts of changes collapse into passes that apply the latest wanted state. */
export function requestMicrophoneSync(): Promise<void> {
  runtime.pendingMicrophoneEnabledSync = true;
  if (runtime.microphoneEnabledSyncPromise) return runtime.microphoneEnabledSyncPromise;
  const run = (async () => {
    try {
      while (runtime.pendingMicrophoneEnabledSync && runtime.currentRoom) {
        runtime.pendingMicrophoneEnabledSync = false;
        try {
          await microphoneSyncPass(runtime.currentRoom);
        } catch (error) {
          warn('microphone state change failed', error);
        }
      }
    } finally {
      runtime.microphoneEnabledSyncPromise = null;
    }
  })();
  runtime.microphoneEnabledSyncPromise = run;
  return run;
}

// ---- the operation queue ------------------------------------------------------------------

let queue: Promise<void> = Promise.resolve();
/** Number of the newest join or leave; an older one still running has been superseded. */
let ticket = 0;
/** The ticket whose join put `runtime.currentRoom` there. */
let roomOwner = 0;
/** Room of a join that is still connecting (disconnected at once when superseded). */
let connectingRoom: RoomLike | null = null;
let newestJoin: { scope: VoiceScope; roomId: string; promise: Promise<void> } | null = null;

function enqueue(operation: () => Promise<void>): Promise<void> {
  const next = queue.then(operation, operation);
  queue = next.catch(() => undefined);
  return next;
}

function supersede(): number {
  ticket += 1;
  const pending = connectingRoom;
  connectingRoom = null;
  if (pending) pending.disconnect().catch(() => undefined);
  return ticket;
}

async function sendLeave(scope: VoiceScope, roomId: string): Promise<void> {
  try {
    if (scope === 'channel') await channelVoiceApi.leave(roomId);
    else await conversationApi.leaveVoice(roomId);
  } catch (error) {
    warn('leave request failed', error);
  }
}

// ---- join -------------------------------------------------------------------------------

function join(scope: VoiceScope, roomId: string): Promise<void> {
  if (newestJoin && newestJoin.scope === scope && newestJoin.roomId === roomId) return newestJoin.promise;
  const mine = supersede();
  const entry = { scope, roomId, promise: Promise.resolve() };
  entry.promise = enqueue(() => runJoin(mine, scope, roomId)).finally(() => {
    if (newestJoin === entry) newestJoin = null;
  });
  newestJoin = entry;
  return entry.promise;
}

async function runJoin(mine: number, scope: VoiceScope, roomId: string): Promise<void> {
  if (mine !== ticket) return;
  const shown = store();
  const shownId = scope === 'channel' ? shown.activeChannelId : shown.activeConversationId;
  if (shown.activeScope === scope && shownId === roomId) return;
  if (runtime.currentRoom || shown.activeScope) await runLeave();

  const platform = voicePlatform();
  let room: RoomLike | null = null;
  let granted = false;
  const check = () => {
    if (mine !== ticket) throw new Superseded();
    if (room && runtime.currentRoom !== room) throw new Dropped();
  };
  store().setConnecting(true);
  store().setConnectionQuality('unknown');
  try {
    const grant: VoiceJoinGrant =
      scope === 'channel' ? await channelVoiceApi.join(roomId) : await conversationApi.joinVoice(roomId);
    granted = true;
    check();
    room = platform.createRoom();
    runtime.currentRoom = room;
    roomOwner = mine;
    store().setRoom(room);
    const canPublishMicrophone = grant.canPublishMicrophone ?? true;
    const canShareScreen = grant.canShareScreen ?? scope === 'channel';
    store().setSessionPublishCapabilities({ canPublishMicrophone, canShareScreen });
    if (scope === 'channel') {
      store().setActiveChannel(roomId);
      const serverMuted = isServerMuted();
      store().setIsServerMuted(serverMuted);
      store().setIsMuted(serverMuted);
    } else {
      store().setActiveConversation(roomId);
      store().setIsMuted(false);
    }
    if (!canPublishMicrophone) store().setIsMuted(true);
    store().setParticipants((grant.participants ?? []).map(snapshotParticipant));

    registerRoomEvents(room);
    watchSettings(room);
    connectingRoom = room;
    await connectWithin(room, grant.url, grant.token, MEDIA_CONNECT_TIMEOUT_MS);
    connectingRoom = null;
    check();
    writeVoiceResumeRecord({ scope, roomId, serverId: scope === 'channel' ? findChannelServerId(roomId) : null });

    const local = room.localParticipant;
    store().addParticipant(toVoiceParticipant(local));
    watchParticipant(local);
    refreshFlags(local);
    store().setConnectionQuality(qualityBadge(local.connectionQuality));
    refreshScreenShares(room);

    if (canPublishMicrophone) await startMicrophone(room, check);
    else {
      store().setIsMuted(true);
      markLocalSilent(true);
      toast.info(t('voice.service.joinNoSpeak'));
    }

    for (const participant of room.remoteParticipants.values()) addRemote(room, participant);
    refreshScreenShares(room);
  } catch (error) {
    connectingRoom = null;
    const superseded = error instanceof Superseded || mine !== ticket;
    if (!superseded) warn('join failed', error);
    await undoJoin(room, granted ? { scope, roomId } : null, superseded);
    if (!superseded) toast.error(t(scope === 'channel' ? 'voice.service.channelJoinFailed' : 'voice.service.conversationJoinFailed'));
  } finally {
    if (mine === ticket) store().setConnecting(false);
  }
}

async function startMicrophone(room: RoomLike, check: () => void): Promise<void> {
  const platform = voicePlatform();
  try {
    const captured = await platform.captureMicrophone(useSettingsStore.getState().micDeviceId);
    try {
      check();
    } catch (error) {
      captured.stop();
      throw error;
    }
    runtime.currentLocalAudioTrack = captured;
    await publishMicrophone(room);
    check();
    await requestMicrophoneSync();
    check();
    refreshFlags(room.localParticipant);
    startSpeaking(captured, room.localParticipant.identity);
  } catch (error) {
    if (error instanceof Superseded || error instanceof Dropped) throw error;
    warn('microphone could not be enabled', error);
    await releaseMicrophone(room);
    platform.teardownSuppressor();
    store().setIsMuted(true);
    markLocalSilent(true);
    toast.info(t('voice.service.joinMicFailed'));
  }
}

/** A join that failed or was superseded leaves nothing behind. */
async function undoJoin(room: RoomLike | null, joined: { scope: VoiceScope; roomId: string } | null, quiet: boolean): Promise<void> {
  stopSpeakingMonitor();
  const mine = runtime.currentRoom === room ? room : null;
  await releaseMicrophone(null);
  removeAllAudioElements(mine);
  if (room) {
    if (mine) forgetRoom();
    await room.disconnect().catch(() => undefined);
  }
  voicePlatform().teardownSuppressor();
  resetMuteAndPushToTalk();
  // A newer join of this same room needs the service to keep the user in it.
  const rejoining = quiet && newestJoin && joined && newestJoin.scope === joined.scope && newestJoin.roomId === joined.roomId;
  if (joined && !rejoining) await sendLeave(joined.scope, joined.roomId);
  clearVoiceResumeRecord();
  store().resetConnection();
}

// ---- leave ------------------------------------------------------------------------------

function leave(): Promise<void> {
  supersede();
  newestJoin = null;
  return enqueue(runLeave);
}

async function runLeave(): Promise<void> {
  stopSpeakingMonitor();
  const room = runtime.currentRoom;
  const voice = store();
  const scope = voice.activeScope;
  const roomId = scope === 'channel' ? voice.activeChannelId : scope === 'conversation' ? voice.activeConversationId : null;
  if (room) {
    if (screenShare) await screenShare.stopSilently(room).catch((error) => warn('stopping the screen share failed', error));
    removeAllAudioElements(room);
    await releaseMicrophone(room);
    forgetRoom();
    await room.disconnect().catch((error) => warn('disconnect failed', error));
  } else {
    removeAllAudioElements(null);
    await releaseMicrophone(null);
  }
  voicePlatform().teardownSuppressor();
  resetMuteAndPushToTalk();
  clearVoiceResumeRecord();
  if (scope && roomId) await sendLeave(scope, roomId);
  store().resetConnection();
}

// ---- unexpected disconnection -----------------------------------------------------------

function onUnexpectedDisconnect(room: RoomLike): void {
  // Leaves and superseded joins disconnect rooms on purpose.
  if (room !== runtime.currentRoom || roomOwner !== ticket) return;
  stopSpeakingMonitor();
  removeAllAudioElements(room);
  void releaseMicrophone(null);
  voicePlatform().teardownSuppressor();
  resetMuteAndPushToTalk();
  forgetRoom();
  newestJoin = null;
  store().resetConnection();
}

// ---- public operations ------------------------------------------------------------------

export function joinVoiceChannel(channelId: string): Promise<void> {
  return join('channel', channelId);
}

export function joinConversationVoice(conversationId: string): Promise<void> {
  return join('conversation', conversationId);
}

export function leaveActiveVoiceSession(): Promise<void> {
  return leave();
}

export const leaveVoiceChannel = leaveActiveVoiceSession;
export const leaveConversationVoice = leaveActiveVoiceSession;

export async function toggleMute(): Promise<void> {
  if (!runtime.currentRoom) return;
  if (isServerMuted()) {
    toast.info(t('voice.service.serverMutedBlocked'));
    return;
  }
  if (!store().canPublishMicrophone) {
    toast.info(t('voice.service.noSpeakPermission'));
    return;
  }
  runtime.manualMutePreference = !runtime.manualMutePreference;
  store().setManualMutePreference(runtime.manualMutePreference);
  await requestMicrophoneSync();
}

export async function setPushToTalkPressed(pressed: boolean): Promise<void> {
  runtime.pushToTalkPressed = pressed;
  store().setPushToTalkPressed(pressed);
  if (runtime.currentRoom) await requestMicrophoneSync();
}

export async function toggleDeafen(): Promise<void> {
  const room = runtime.currentRoom;
  if (!room) return;
  const deafened = !store().isDeafened;
  store().setIsDeafened(deafened);
  if (deafened) markLocalSilent(false);
  await requestMicrophoneSync();
  for (const participant of room.remoteParticipants.values()) {
    if (deafened) detachAll(participant);
    else attachAll(participant);
  }
}

export async function syncServerVoiceMuteState(serverId: string, muted: boolean): Promise<void> {
  if (!runtime.currentRoom || activeVoiceServerId() !== serverId) return;
  store().setIsServerMuted(muted);
  if (muted) {
    store().setIsMuted(true);
    toast.info(t('voice.service.serverMutedStillListening'));
  }
  await requestMicrophoneSync();
}

export async function refreshConversationVoiceParticipants(conversationId: string): Promise<void> {
  let list: VoiceParticipant[] = [];
  try {
    list = (await conversationApi.getVoiceParticipants(conversationId)).map(snapshotParticipant);
  } catch (error) {
    warn('call participants could not be loaded', error);
  }
  store().setConversationParticipantsSnapshot([conversationId], { [conversationId]: list });
}

export async function pingConversationVoice(conversationId: string): Promise<void> {
  await conversationApi.pingVoice(conversationId);
}

/** The call button of a conversation: join unless in it, ring the others, refresh who is there. */
export async function ringConversation(conversationId: string, isGroup: boolean): Promise<void> {
  const voice = store();
  if (!(voice.activeScope === 'conversation' && voice.activeConversationId === conversationId)) {
    // A failed join reports itself; the ring goes on.
    await joinConversationVoice(conversationId).catch(() => undefined);
  }
  try {
    await pingConversationVoice(conversationId);
    await refreshConversationVoiceParticipants(conversationId);
    toast.success(t(isGroup ? 'social.conversationCenter.groupCallSent' : 'social.conversationCenter.directCallSent'));
  } catch (error) {
    warn('ring failed', error);
    toast.error(t('social.callNotificationFailed'));
  }
}

export { refreshMicrophonePipeline };

/** The room of the session, for screen sharing and device switching. */
export function currentVoiceRoom(): RoomLike | null {
  return runtime.currentRoom;
}
