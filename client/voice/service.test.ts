import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConnectionQuality, RoomEvent, Track } from 'livekit-client';
import { channelVoiceApi, conversationApi, type VoiceJoinGrant } from '../foundation/api';
import { restoreSessionUser, useAuthStore } from '../foundation/session/store';
import type { Channel, ConversationSummary } from '../foundation/records';
import { useSettingsStore } from '../foundation/settings';
import { VOICE_RESUME_KEY } from '../foundation/session/storage';
import { readVoiceResumeRecord, resumeVoiceSession } from '../foundation/shell/selection';
import { useToastStore } from '../foundation/shell/toastStore';
import { useServerStore, useVoiceStore } from '../foundation/stores';
import { member } from '../testing/fixtures';
import { setVoicePlatform } from './platform';
import {
  joinConversationVoice,
  joinVoiceChannel,
  leaveActiveVoiceSession,
  MEDIA_CONNECT_TIMEOUT_MS,
  setPushToTalkPressed,
  syncServerVoiceMuteState,
  toggleDeafen,
  toggleMute,
} from './service';
import { fakePlatform, type FakeRoom } from './testing/fakeRoom';

// Session storage as the browser keeps it across a reload of the page.
const sessionItems = new Map<string, string>();
Object.assign(globalThis, {
  sessionStorage: {
    getItem: (key: string) => sessionItems.get(key) ?? null,
    setItem: (key: string, value: string) => void sessionItems.set(key, String(value)),
    removeItem: (key: string) => void sessionItems.delete(key),
  },
});

const voice = () => useVoiceStore.getState();
const toasts = () => useToastStore.getState().toasts.map((toast) => `${toast.type}: ${toast.message}`);
const me = (id = 'me') => voice().participants.find((p) => p.userId === id);

function channel(id: string, type: Channel['type'] = 'voice'): Channel {
  return { id, serverId: 's1', name: id, type, topic: null, categoryId: null, position: 0 };
}

const grant = (extra: Partial<VoiceJoinGrant> = {}): VoiceJoinGrant => ({
  url: 'wss://media.example',
  token: 'token-1',
  participants: [{ userId: 'ana', displayName: 'Ana', avatarUrl: 'https://cdn/ana.png' }],
  ...extra,
});

/** A promise settled from outside: the test decides when the service answers. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

let fake: ReturnType<typeof fakePlatform>;
let restorePlatform: () => void;
let calls: string[];

beforeEach(() => {
  sessionItems.clear();
  useToastStore.setState({ toasts: [] });
  useAuthStore.setState({ user: restoreSessionUser({ id: 'me', displayName: 'Me', avatarUrl: 'https://cdn/me.png' }) });
  useServerStore.getState().reset();
  useServerStore.getState().setChannels('s1', [channel('t1', 'text'), channel('v1'), channel('v2')]);
  useServerStore.getState().setMembers('s1', [member('me'), member('ana')]);
  useSettingsStore.setState({
    localePreference: 'en',
    noiseSuppressionEnabled: true,
    voiceActivationMode: 'open-mic',
    memberVolumesByServer: {},
    localMutedUsersByServer: {},
  });
  fake = fakePlatform();
  fake.state.prepareRoom = (room) => void room.seed('ana', 'Ana');
  restorePlatform = setVoicePlatform(fake.platform);
  calls = [];
  vi.spyOn(channelVoiceApi, 'join').mockImplementation(async (id) => (calls.push(`join ${id}`), grant()));
  vi.spyOn(channelVoiceApi, 'leave').mockImplementation(async (id) => void calls.push(`leave ${id}`));
  vi.spyOn(conversationApi, 'joinVoice').mockImplementation(async (id) => (calls.push(`join ${id}`), grant()));
  vi.spyOn(conversationApi, 'leaveVoice').mockImplementation(async (id) => void calls.push(`leave ${id}`));
});

afterEach(async () => {
  await leaveActiveVoiceSession();
  voice().resetAll();
  restorePlatform();
  vi.restoreAllMocks();
});

describe('joining a voice channel', () => {
  it('connects with the grant, lists everyone, publishes the suppressed microphone and remembers the room', async () => {
    await joinVoiceChannel('v1');
    const room = fake.state.room();

    expect(room.connectedWith).toEqual({ url: 'wss://media.example', token: 'token-1' });
    expect(voice()).toMatchObject({ activeScope: 'channel', activeChannelId: 'v1', connecting: false, isMuted: false });
    expect(voice().room).toBe(room);
    expect(voice().participants.map((p) => p.userId).sort()).toEqual(['ana', 'me']);
    // Avatars come from what was stored: the grant for others, the signed-in user for oneself.
    expect(voice().participants.find((p) => p.userId === 'ana')?.avatarUrl).toBe('https://cdn/ana.png');
    expect(me()?.avatarUrl).toBe('https://cdn/me.png');
    expect(voice().channelParticipants.v1?.map((p) => p.userId).sort()).toEqual(['ana', 'me']);

    const [published] = room.localParticipant.published;
    expect(room.localParticipant.published).toHaveLength(1);
    expect(published.options).toMatchObject({ name: 'microphone', source: Track.Source.Microphone, dtx: true, stopMicTrackOnMute: true });
    expect(published.media).toBe(fake.state.processed[0]);
    expect(readVoiceResumeRecord()).toEqual({ scope: 'channel', roomId: 'v1', serverId: 's1' });
    // The existing member's microphone plays at normal volume.
    const ana = room.remoteParticipants.get('ana')!;
    expect(ana.track(Track.Source.Microphone)?.attached.size).toBe(1);
    expect(ana.volumes[Track.Source.Microphone]).toBe(1);
  });

  it('does nothing for the room it is in, and leaves the first room before joining another', async () => {
    await joinVoiceChannel('v1');
    await joinVoiceChannel('v1');
    await joinVoiceChannel('v2');
    expect(calls).toEqual(['join v1', 'leave v1', 'join v2']);
    expect(fake.state.rooms.map((room) => room.disconnected)).toEqual([true, false]);
    expect(fake.state.captured[0].stopped).toBe(true);
    expect(voice().activeChannelId).toBe('v2');
  });

  it.each([
    [
      'the join request',
      () => vi.mocked(channelVoiceApi.join).mockImplementationOnce(async (id) => (calls.push(`join ${id}`), Promise.reject(new Error('503')))),
      ['join v1'],
    ],
    ['the media connection', () => (fake.state.prepareRoom = (room) => void (room.failConnect = new Error('unreachable'))), ['join v1', 'leave v1']],
  ])('a failure of %s leaves no room behind and says so', async (_name, breakIt, expectedCalls) => {
    breakIt();
    await joinVoiceChannel('v1');
    expect(calls).toEqual(expectedCalls);
    expect(voice()).toMatchObject({ activeScope: null, room: null, connecting: false, participants: [] });
    expect(sessionItems.has(VOICE_RESUME_KEY)).toBe(false);
    expect(toasts()).toEqual(['error: The voice channel could not be joined.']);
    // The controls work again: the next join goes through.
    fake.state.prepareRoom = () => undefined;
    await joinVoiceChannel('v1');
    expect(voice().activeChannelId).toBe('v1');
  });

  it('a media server that never answers ends the join after the bounded wait, with the failure shown', async () => {
    vi.useFakeTimers();
    try {
      fake.state.prepareRoom = (room) => void (room.holdConnect = true);
      const joining = joinVoiceChannel('v1');
      await vi.advanceTimersByTimeAsync(MEDIA_CONNECT_TIMEOUT_MS - 1);
      expect(voice().connecting).toBe(true);
      await vi.advanceTimersByTimeAsync(1);
      await joining;
    } finally {
      vi.useRealTimers();
    }
    expect(voice()).toMatchObject({ activeScope: null, room: null, connecting: false });
    expect(fake.state.room().disconnected).toBe(true);
    expect(calls).toEqual(['join v1', 'leave v1']);
    expect(toasts()).toEqual(['error: The voice channel could not be joined.']);
  });

  it('stays in the room muted when the microphone cannot be captured', async () => {
    fake.state.captureError = new Error('NotAllowedError');
    await joinVoiceChannel('v1');
    expect(voice()).toMatchObject({ activeChannelId: 'v1', isMuted: true });
    expect(me()).toMatchObject({ isMuted: true, isSpeaking: false });
    expect(toasts()).toEqual([
      'info: You joined the voice channel, but the microphone could not be enabled. Check browser permission.',
    ]);
  });

  it('joins listen-only without the right to speak, and refuses an unmute', async () => {
    vi.mocked(channelVoiceApi.join).mockResolvedValueOnce(grant({ canPublishMicrophone: false }));
    await joinVoiceChannel('v1');
    await toggleMute();
    expect(fake.state.captured).toEqual([]);
    expect(voice()).toMatchObject({ isMuted: true, canPublishMicrophone: false, canShareScreen: true });
    expect(toasts()).toEqual([
      'info: You joined the voice channel. You do not have permission to speak in this channel.',
      'info: You do not have permission to speak in this channel. You can remain in listen-only mode.',
    ]);
  });
});

describe('microphone state', () => {
  const micOn = (room: FakeRoom) => room.localParticipant.isMicrophoneEnabled;

  it('mute, deafen and undeafen: deafening silences everyone and keeps the mute choice', async () => {
    await joinVoiceChannel('v1');
    const room = fake.state.room();
    const ana = room.remoteParticipants.get('ana')!;

    await toggleMute();
    expect([micOn(room), voice().isMuted, me()?.isMuted]).toEqual([false, true, true]);
    await toggleDeafen();
    expect(voice().isDeafened).toBe(true);
    expect(ana.track(Track.Source.Microphone)?.attached.size).toBe(0);
    // Audio of someone arriving while deafened is not played either.
    const bo = room.arrive('bo', 'Bo');
    expect(bo.track(Track.Source.Microphone)?.attached.size).toBe(0);
    await toggleDeafen();
    expect(ana.track(Track.Source.Microphone)?.attached.size).toBe(1);
    expect(bo.track(Track.Source.Microphone)?.attached.size).toBe(1);
    // Still muted by choice.
    expect([micOn(room), voice().isMuted]).toEqual([false, true]);
    await toggleMute();
    expect([micOn(room), voice().isMuted, me()?.isMuted]).toEqual([true, false, false]);
  });

  it('push-to-talk: on only while the key is held, never while deafened; open mic takes over a held key', async () => {
    useSettingsStore.setState({ voiceActivationMode: 'push-to-talk' });
    await joinVoiceChannel('v1');
    const room = fake.state.room();
    expect(micOn(room)).toBe(false);
    await setPushToTalkPressed(true);
    expect(micOn(room)).toBe(true);
    await setPushToTalkPressed(false);
    expect(micOn(room)).toBe(false);

    await toggleDeafen();
    await setPushToTalkPressed(true);
    expect(micOn(room)).toBe(false);
    await toggleDeafen();
    expect(micOn(room)).toBe(true);

    useSettingsStore.getState().setVoiceActivationMode('open-mic');
    await vi.waitFor(() => expect(voice().pushToTalkPressed).toBe(false));
    expect(micOn(room)).toBe(true);
  });

  it('a burst of changes collapses into passes that end in the latest wanted state', async () => {
    await joinVoiceChannel('v1');
    const room = fake.state.room();
    const before = room.localParticipant.microphoneCalls.length;
    await Promise.all([toggleMute(), toggleMute(), toggleMute()]);
    expect(micOn(room)).toBe(false);
    expect(room.localParticipant.microphoneCalls.length - before).toBeLessThanOrEqual(2);
  });

  it('server mute turns the microphone off with a notice, blocks unmuting, and lifting it restores the microphone', async () => {
    await joinVoiceChannel('v1');
    const room = fake.state.room();
    useServerStore.getState().updateMemberMute('s1', 'me', true);
    await syncServerVoiceMuteState('s1', true);
    expect([micOn(room), voice().isMuted]).toEqual([false, true]);
    await toggleMute();
    expect(voice().manualMutePreference).toBe(false);
    // Another server's change is not this room's business.
    await syncServerVoiceMuteState('s2', false);
    expect(micOn(room)).toBe(false);

    useServerStore.getState().updateMemberMute('s1', 'me', false);
    await syncServerVoiceMuteState('s1', false);
    expect([micOn(room), voice().isMuted]).toEqual([true, false]);
    expect(toasts()).toEqual([
      'info: You are server-muted in this server. You can keep listening.',
      'info: You are server-muted in this server. You can listen, but you cannot turn on the microphone.',
    ]);
  });

  it('joins already muted when server-muted', async () => {
    useServerStore.getState().updateMemberMute('s1', 'me', true);
    await joinVoiceChannel('v1');
    expect([micOn(fake.state.room()), voice().isMuted, voice().isServerMuted]).toEqual([false, true, true]);
  });
});

describe('speaking and connection quality', () => {
  it('follows the active speakers, remote mutes and the local microphone monitor', async () => {
    await joinVoiceChannel('v1');
    const room = fake.state.room();
    const ana = room.remoteParticipants.get('ana')!;

    room.emit(RoomEvent.ActiveSpeakersChanged, [ana]);
    expect(voice().participants.find((p) => p.userId === 'ana')?.isSpeaking).toBe(true);
    room.emit(RoomEvent.ActiveSpeakersChanged, []);
    expect(voice().participants.find((p) => p.userId === 'ana')?.isSpeaking).toBe(false);
    ana.setMicMuted(true, room);
    expect(voice().participants.find((p) => p.userId === 'ana')?.isMuted).toBe(true);

    fake.state.speaking!(true);
    expect(me()?.isSpeaking).toBe(true);
    // Muting silences the user at once.
    await toggleMute();
    expect(me()?.isSpeaking).toBe(false);

    room.emit(RoomEvent.ConnectionQualityChanged, ConnectionQuality.Poor, room.localParticipant);
    expect(voice().connectionQuality).toBe('poor');
    room.emit(RoomEvent.ConnectionQualityChanged, ConnectionQuality.Excellent, ana);
    expect(voice().connectionQuality).toBe('poor');
  });
});

describe('member volume', () => {
  it('plays a member at the stored volume on voice and stream audio, zero when locally muted, 1.0 in calls', async () => {
    useSettingsStore.getState().setMemberVolume('s1', 'ana', 150);
    await joinVoiceChannel('v1');
    const ana = fake.state.room().remoteParticipants.get('ana')!;
    expect(ana.volumes).toEqual({ [Track.Source.Microphone]: 1.5, [Track.Source.ScreenShareAudio]: 1.5 });
    useSettingsStore.getState().setMemberLocallyMuted('s1', 'ana', true);
    expect(ana.volumes).toEqual({ [Track.Source.Microphone]: 0, [Track.Source.ScreenShareAudio]: 0 });

    await joinConversationVoice('c1');
    const inCall = fake.state.room().remoteParticipants.get('ana')!;
    expect(inCall.volumes[Track.Source.Microphone]).toBe(1);
  });
});

describe('suppression switch during a call', () => {
  it('swaps the media of the same publication and keeps a muted microphone off', async () => {
    await joinVoiceChannel('v1');
    const room = fake.state.room();
    const [captured] = fake.state.captured;
    await toggleMute();

    useSettingsStore.getState().setNoiseSuppressionEnabled(false);
    await vi.waitFor(() => expect(fake.state.suppressorTeardowns).toBe(1));
    expect(room.localParticipant.sentMedia).toBe(captured);
    expect(fake.state.processed[0].stopped).toBe(true);

    const microphoneCalls = room.localParticipant.microphoneCalls.length;
    useSettingsStore.getState().setNoiseSuppressionEnabled(true);
    // The swap ends by turning the muted microphone off again.
    await vi.waitFor(() => expect(room.localParticipant.microphoneCalls).toHaveLength(microphoneCalls + 1));
    expect(room.localParticipant.sentMedia).toBe(fake.state.processed[1]);
    expect(room.localParticipant.published).toHaveLength(1);
    expect(fake.state.captured).toHaveLength(1);
    expect(room.localParticipant.isMicrophoneEnabled).toBe(false);
  });
});

describe('media drop and resume', () => {
  it('a dropped connection ends in no room with the controls usable, and keeps the room to resume', async () => {
    await joinVoiceChannel('v1');
    const room = fake.state.room();
    room.drop();

    expect(voice()).toMatchObject({ activeScope: null, room: null, connecting: false, isMuted: false });
    expect(fake.state.captured[0].stopped).toBe(true);
    expect(fake.state.elements.every((element) => element.removed)).toBe(true);
    expect(calls).toEqual(['join v1']);
    expect(readVoiceResumeRecord()).toEqual({ scope: 'channel', roomId: 'v1', serverId: 's1' });

    await joinVoiceChannel('v1');
    expect(voice().activeChannelId).toBe('v1');
    expect(fake.state.rooms).toHaveLength(2);
  });

  it('after a reload during a call the shell rejoins it from the stored record', async () => {
    await joinConversationVoice('c1');
    expect(readVoiceResumeRecord()).toEqual({ scope: 'conversation', roomId: 'c1', serverId: null });
    // The reload: the page's state is gone, session storage is not.
    fake.state.room().drop();
    voice().resetAll();
    const conversations = [{ id: 'c1' } as ConversationSummary];

    const resumed = await resumeVoiceSession(readVoiceResumeRecord(), conversations, [], joinConversationVoice);
    expect(resumed).toBe(true);
    await vi.waitFor(() => expect(voice()).toMatchObject({ activeScope: 'conversation', activeConversationId: 'c1', connecting: false }));
    expect(calls).toEqual(['join c1', 'join c1']);
  });

  it('leaving removes the record and tells the service', async () => {
    await joinConversationVoice('c1');
    await leaveActiveVoiceSession();
    expect(calls).toEqual(['join c1', 'leave c1']);
    expect(sessionItems.has(VOICE_RESUME_KEY)).toBe(false);
    expect(fake.state.room().disconnected).toBe(true);
    expect(fake.state.room().listenerCount()).toBe(0);
  });
});

describe('join and leave races', () => {
  it('two clicks in a row on two rooms ask only for the second', async () => {
    await Promise.all([joinVoiceChannel('v1'), joinVoiceChannel('v2')]);
    expect(voice()).toMatchObject({ activeChannelId: 'v2', connecting: false });
    expect(calls).toEqual(['join v2']);
    expect(fake.state.rooms).toHaveLength(1);
  });

  it('a click on another room while the first grant is on its way ends in the second only', async () => {
    const first = deferred<VoiceJoinGrant>();
    vi.mocked(channelVoiceApi.join).mockImplementationOnce(async (id) => (calls.push(`join ${id}`), first.promise));
    const a = joinVoiceChannel('v1');
    await vi.waitFor(() => expect(calls).toEqual(['join v1']));
    const b = joinVoiceChannel('v2');
    first.resolve(grant());
    await Promise.all([a, b]);

    expect(voice()).toMatchObject({ activeChannelId: 'v2', connecting: false });
    expect(calls).toEqual(['join v1', 'leave v1', 'join v2']);
    // Only the second room was ever connected.
    expect(fake.state.rooms).toHaveLength(1);
    expect(fake.state.room().disconnected).toBe(false);
    expect(readVoiceResumeRecord()?.roomId).toBe('v2');
    expect(toasts()).toEqual([]);
  });

  it('a click on another room while the first is connecting disconnects the first', async () => {
    fake.state.prepareRoom = (room) => {
      room.seed('ana', 'Ana');
      room.holdConnect = fake.state.rooms.length === 1;
    };
    const a = joinVoiceChannel('v1');
    await vi.waitFor(() => expect(fake.state.room()?.connectedWith).toBeTruthy());
    const b = joinVoiceChannel('v2');
    await Promise.all([a, b]);
    expect(fake.state.rooms.map((room) => room.disconnected)).toEqual([true, false]);
    expect(voice().activeChannelId).toBe('v2');
    expect(calls).toEqual(['join v1', 'leave v1', 'join v2']);
    expect(toasts()).toEqual([]);
  });

  it.each([
    ['while the grant is on its way', 'grant'],
    ['while the media connection is being made', 'connect'],
    ['while the microphone is being captured', 'capture'],
  ])('a leave %s ends in no room', async (_name, stage) => {
    const gate = deferred<VoiceJoinGrant>();
    if (stage === 'grant') vi.mocked(channelVoiceApi.join).mockImplementationOnce(async (id) => (calls.push(`join ${id}`), gate.promise));
    if (stage === 'connect') fake.state.prepareRoom = (room) => void (room.holdConnect = true);
    const capture = deferred<MediaStreamTrack>();
    const captured: { stop: ReturnType<typeof vi.fn> } = { stop: vi.fn() };
    const capturing = vi.fn(() => capture.promise);
    if (stage === 'capture') setVoicePlatform({ captureMicrophone: capturing });

    const joining = joinVoiceChannel('v1');
    await vi.waitFor(() => expect(calls).toEqual(['join v1']));
    if (stage === 'connect') await vi.waitFor(() => expect(fake.state.room()?.connectedWith).toBeTruthy());
    if (stage === 'capture') await vi.waitFor(() => expect(capturing).toHaveBeenCalled());
    const leaving = leaveActiveVoiceSession();
    gate.resolve(grant());
    capture.resolve(captured as unknown as MediaStreamTrack);
    await Promise.all([joining, leaving]);

    expect(voice()).toMatchObject({ activeScope: null, room: null, connecting: false, participants: [] });
    expect(calls).toEqual(['join v1', 'leave v1']);
    expect(fake.state.rooms.every((room) => room.disconnected)).toBe(true);
    expect(sessionItems.has(VOICE_RESUME_KEY)).toBe(false);
    if (stage === 'capture') expect(captured.stop).toHaveBeenCalled();
    expect(toasts()).toEqual([]);
  });

  it('a join, another, and the first again ends in the first without leaving it on the service', async () => {
    const first = deferred<VoiceJoinGrant>();
    vi.mocked(channelVoiceApi.join).mockImplementationOnce(async (id) => (calls.push(`join ${id}`), first.promise));
    const joins = [joinVoiceChannel('v1')];
    await vi.waitFor(() => expect(calls).toEqual(['join v1']));
    joins.push(joinVoiceChannel('v2'), joinVoiceChannel('v1'));
    first.resolve(grant());
    await Promise.all(joins);
    expect(voice().activeChannelId).toBe('v1');
    expect(calls).toEqual(['join v1', 'join v1']);
  });
});
