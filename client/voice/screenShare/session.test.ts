import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Track } from 'livekit-client';
import { channelVoiceApi, conversationApi, type VoiceJoinGrant } from '../../foundation/api';
import type { Channel } from '../../foundation/records';
import { restoreSessionUser, useAuthStore } from '../../foundation/session/store';
import { useSettingsStore } from '../../foundation/settings';
import { useToastStore } from '../../foundation/shell/toastStore';
import { useServerStore, useVoiceStore } from '../../foundation/stores';
import { member } from '../../testing/fixtures';
import { setVoicePlatform } from '../platform';
import { joinConversationVoice, joinVoiceChannel, leaveActiveVoiceSession, toggleDeafen } from '../service';
import { fakeDisplayCapture, fakePlatform, type FakeDisplayTrack, type FakeRoom } from '../testing/fakeRoom';
import { captureProfile, contentHintFor, displayCaptureFrom } from './profile';
import { CAPTURE_ANSWER_TIMEOUT_MS, changeScreenSharePreferences, restartScreenShare, startScreenShare, stopScreenShare } from './session';

const voice = () => useVoiceStore.getState();
const toasts = () => useToastStore.getState().toasts.map((toast) => `${toast.type}: ${toast.message}`);
const participant = (id: string) => voice().participants.find((p) => p.userId === id);
const channel = (id: string, type: Channel['type'] = 'voice'): Channel => ({ id, serverId: 's1', name: id, type, topic: null, categoryId: null, position: 0 });

// The engine as the desktop host ships it: display capture, no source picker, no display audio.
const QT_64 = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36';
function engine(userAgent: string, supported: Record<string, boolean> = {}) {
  vi.stubGlobal('navigator', { userAgent, mediaDevices: { getDisplayMedia: () => undefined, getSupportedConstraints: () => supported } });
}

let fake: ReturnType<typeof fakePlatform>;
let restorePlatform: () => void;
let canShareScreen: boolean;
const room = (): FakeRoom => fake.state.room();
const local = () => room().localParticipant;

beforeEach(() => {
  useToastStore.setState({ toasts: [] });
  useAuthStore.setState({ user: restoreSessionUser({ id: 'me', displayName: 'Me', avatarUrl: null }) });
  useServerStore.getState().reset();
  useServerStore.getState().setChannels('s1', [channel('t1', 'text'), channel('v1')]);
  useServerStore.getState().setMembers('s1', [member('me'), member('ana')]);
  useSettingsStore.setState({ localePreference: 'en', noiseSuppressionEnabled: false, voiceActivationMode: 'open-mic', memberVolumesByServer: {}, localMutedUsersByServer: {} });
  fake = fakePlatform();
  fake.state.prepareRoom = (created) => void created.seed('ana', 'Ana');
  restorePlatform = setVoicePlatform(fake.platform);
  canShareScreen = true;
  const grant = (): VoiceJoinGrant => ({ url: 'wss://media.example', token: 't', participants: [], canShareScreen });
  vi.spyOn(channelVoiceApi, 'join').mockImplementation(async () => grant());
  vi.spyOn(channelVoiceApi, 'leave').mockImplementation(async () => undefined);
  vi.spyOn(conversationApi, 'joinVoice').mockImplementation(async () => ({ ...grant(), canShareScreen: undefined }));
  vi.spyOn(conversationApi, 'leaveVoice').mockImplementation(async () => undefined);
  engine(QT_64);
});

afterEach(async () => {
  await leaveActiveVoiceSession();
  voice().resetAll();
  restorePlatform();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the capture profile', () => {
  it.each([
    // resolution, fps, size, max bitrate, hint
    ['720p', 30, [1280, 720], 2_500_000, 'text'],
    ['720p', 60, [1280, 720], 4_000_000, 'motion'],
    ['900p', 60, [1600, 900], 5_500_000, 'motion'],
    ['1080p', 30, [1920, 1080], 5_000_000, 'detail'],
    ['4k', 30, [1920, 1080], 5_000_000, 'text'],
  ] as const)('%s at %i fps', (resolution, fps, [width, height], bitrate, hint) => {
    expect(captureProfile(resolution, fps)).toEqual({ width, height, frameRate: fps, maxBitrate: bitrate, maxFramerate: fps });
    expect(contentHintFor(resolution, fps)).toBe(hint);
  });

  it.each([
    { name: 'desktop engine 6.4: whole screen, no display audio', agent: QT_64, supported: {}, picker: false, audio: false },
    { name: 'desktop engine 6.8 with display audio controls', agent: QT_64.replace('6.4.2', '6.8.1'), supported: { suppressLocalAudioPlayback: true }, picker: true, audio: true },
    { name: 'a current browser', agent: 'Mozilla/5.0 Chrome/140.0', supported: { suppressLocalAudioPlayback: true }, picker: true, audio: true },
    { name: 'a browser without display audio controls', agent: 'Mozilla/5.0 Chrome/102.0', supported: {}, picker: true, audio: false },
  ])('what the engine can capture: $name', ({ agent, supported, picker, audio }) => {
    expect(displayCaptureFrom({ getDisplayMedia: true, supportedConstraints: supported, userAgent: agent })).toEqual({ available: true, sourcePicker: picker, systemAudio: audio });
  });
});

describe('starting a share', () => {
  it('captures with the preferences, publishes at the profile, lists and focuses the own share, and says so once', async () => {
    await joinVoiceChannel('v1');
    await changeScreenSharePreferences({ resolution: '900p', frameRate: 60 });
    expect(voice().screenSharePreferences).toEqual({ resolution: '900p', frameRate: 60, includeAudio: false, contentHint: 'motion' });

    await startScreenShare();

    const [call] = local().screenShareCalls;
    expect(call.options).toMatchObject({
      audio: false,
      systemAudio: 'exclude',
      resolution: { width: 1600, height: 900, frameRate: 60 },
      contentHint: 'motion',
      selfBrowserSurface: 'exclude',
      surfaceSwitching: 'include',
    });
    expect(call.publishOptions).toEqual({ screenShareEncoding: { maxBitrate: 5_500_000, maxFramerate: 60 } });
    expect(voice().screenShares).toMatchObject([{ userId: 'me', isLocal: true, surfaceLabel: 'Full screen', label: 'Full screen share', audioTrack: null }]);
    expect(voice().activeScreenShareUserId).toBe('me');
    expect(participant('me')).toMatchObject({ isScreenSharing: true, screenShareLabel: 'Full screen' });
    expect(voice().screenShareStarting).toBe(false);
    expect(toasts()).toEqual(['success: The stream started.']);
  });

  it.each([
    { name: 'outside a room', setup: async () => undefined, toast: 'info: You need to be in a voice channel first to start a stream.' },
    { name: 'in a conversation call', setup: () => joinConversationVoice('c1'), toast: 'info: You need to be in a voice channel first to start a stream.' },
    {
      name: 'without the right to share',
      setup: async () => {
        canShareScreen = false;
        await joinVoiceChannel('v1');
      },
      toast: 'info: You do not have permission to start a screen share in this channel.',
    },
    {
      name: 'where the engine has no display capture',
      setup: async () => {
        vi.stubGlobal('navigator', { userAgent: QT_64, mediaDevices: {} });
        await joinVoiceChannel('v1');
      },
      toast: 'error: Screen sharing is not supported on this device.',
    },
  ])('is refused $name, without capturing', async ({ setup, toast }) => {
    await setup();
    useToastStore.setState({ toasts: [] });
    await startScreenShare();
    expect(fake.state.rooms.flatMap((r) => r.localParticipant.screenShareCalls)).toEqual([]);
    expect(toasts()).toEqual([toast]);
    expect(voice().screenShares).toEqual([]);
  });

  it.each([
    { name: 'a cancelled capture shows nothing', error: Object.assign(new Error('cancelled'), { name: 'NotAllowedError' }), toast: [] },
    { name: 'an aborted capture shows nothing', error: Object.assign(new Error('aborted'), { name: 'AbortError' }), toast: [] },
    { name: 'any other failure says so', error: Object.assign(new Error('no device'), { name: 'NotReadableError' }), toast: ['error: Screen sharing could not be started.'] },
  ])('$name', async ({ error, toast }) => {
    await joinVoiceChannel('v1');
    useToastStore.setState({ toasts: [] });
    local().captureDisplay = async () => Promise.reject(error);
    await startScreenShare();
    expect(toasts()).toEqual(toast);
    expect(voice()).toMatchObject({ screenShares: [], screenShareStarting: false, activeScreenShareUserId: null });
  });

  it('marks the start while the capture runs, and a capture the engine never answers fails instead of hanging', async () => {
    await joinVoiceChannel('v1');
    useToastStore.setState({ toasts: [] });
    let answer!: () => void;
    local().captureDisplay = (options) => new Promise((resolve) => (answer = () => void fakeDisplayCapture(options).then(resolve)));
    vi.useFakeTimers();
    const starting = startScreenShare();
    expect(voice().screenShareStarting).toBe(true);
    await vi.advanceTimersByTimeAsync(CAPTURE_ANSWER_TIMEOUT_MS);
    await starting;
    expect(toasts()).toEqual(['error: Screen sharing could not be started.']);
    expect(voice().screenShareStarting).toBe(false);
    // A capture arriving after the start gave up is taken down again.
    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(local().screenShareCalls.map((c) => c.enabled)).toEqual([true, false]);
    expect(local().isScreenShareEnabled).toBe(false);
  });

  it('with audio asked and offered lists the share audio; asked and not offered lists none', async () => {
    await joinVoiceChannel('v1');
    await changeScreenSharePreferences({ includeAudio: true });
    local().captureDisplay = (options) => fakeDisplayCapture(options, true);
    await startScreenShare();
    expect(local().screenShareCalls[0].options).toMatchObject({ audio: true, systemAudio: 'include' });
    expect(voice().screenShares[0].audioTrack).not.toBeNull();

    await stopScreenShare(true);
    local().captureDisplay = (options) => fakeDisplayCapture(options, false);
    await startScreenShare(true);
    expect(voice().screenShares[0].audioTrack).toBeNull();
  });
});

describe('a running share', () => {
  it('stops by the button: unpublished, the media stopped, the focus gone, and says so', async () => {
    await joinVoiceChannel('v1');
    await startScreenShare(true);
    const video = local().publications.get(Track.Source.ScreenShare)!.track as FakeDisplayTrack;
    await stopScreenShare();
    expect(video.mediaStreamTrack.readyState).toBe('ended');
    expect(voice()).toMatchObject({ screenShares: [], activeScreenShareUserId: null });
    expect(participant('me')).toMatchObject({ isScreenSharing: false, screenShareLabel: null });
    expect(toasts()).toEqual(['info: The stream ended.']);
    // Stopping with nothing shared only refreshes.
    await stopScreenShare();
    expect(local().screenShareCalls.filter((c) => !c.enabled)).toHaveLength(1);
  });

  it('ends when the captured surface ends', async () => {
    await joinVoiceChannel('v1');
    await startScreenShare(true);
    local().endScreenShare();
    expect(voice()).toMatchObject({ screenShares: [], activeScreenShareUserId: null });
    expect(participant('me')?.isScreenSharing).toBe(false);
  });

  it('restarts silently on a preference change, with the new profile', async () => {
    await joinVoiceChannel('v1');
    await startScreenShare(true);
    await changeScreenSharePreferences({ resolution: '720p' });
    expect(local().screenShareCalls.map((c) => c.enabled)).toEqual([true, false, true]);
    expect(local().screenShareCalls[2].options?.resolution).toEqual({ width: 1280, height: 720, frameRate: 30 });
    expect(local().screenShareCalls[2].options?.contentHint).toBe('text');
    expect(voice().screenShares).toHaveLength(1);
    await restartScreenShare();
    expect(local().screenShareCalls).toHaveLength(5);
    expect(toasts()).toEqual([]);
  });

  it('a leave while the capture runs ends in no share and no toast', async () => {
    await joinVoiceChannel('v1');
    useToastStore.setState({ toasts: [] });
    const joined = local();
    let answer!: () => void;
    joined.captureDisplay = (options) => new Promise((resolve) => (answer = () => void fakeDisplayCapture(options).then(resolve)));
    const starting = startScreenShare();
    await leaveActiveVoiceSession();
    answer();
    await starting;
    expect(joined.publications.has(Track.Source.ScreenShare)).toBe(false);
    expect(joined.isScreenShareEnabled).toBe(false);
    expect(voice()).toMatchObject({ room: null, screenShares: [], screenShareStarting: false, activeScreenShareUserId: null });
    expect(toasts()).toEqual([]);
  });

  it('stops silently when the user leaves the room, and the preferences return to the defaults', async () => {
    await joinVoiceChannel('v1');
    await changeScreenSharePreferences({ resolution: '720p' });
    await startScreenShare(true);
    const joined = room();
    const video = joined.localParticipant.publications.get(Track.Source.ScreenShare)!.track as FakeDisplayTrack;
    await leaveActiveVoiceSession();
    expect(joined.localParticipant.screenShareCalls.map((c) => c.enabled)).toEqual([true, false]);
    expect(video.mediaStreamTrack.readyState).toBe('ended');
    expect(voice()).toMatchObject({ screenShares: [], activeScreenShareUserId: null });
    expect(voice().screenSharePreferences.resolution).toBe('1080p');
    expect(toasts()).toEqual([]);
  });
});

describe('shares of others in the room', () => {
  it('a second share is listed beside the own one; focus moves, and a sharer who leaves takes the focus along', async () => {
    await joinVoiceChannel('v1');
    await startScreenShare(true);
    room().startRemoteShare('ana', true);
    expect(voice().screenShares.map((s) => [s.userId, s.isLocal, s.surfaceLabel, !!s.audioTrack])).toEqual([
      ['me', true, 'Full screen', false],
      ['ana', false, 'Window', true],
    ]);
    expect(participant('ana')).toMatchObject({ isScreenSharing: true, screenShareLabel: 'Window' });
    // The remote share's audio plays at Ana's volume.
    useSettingsStore.getState().setMemberVolume('s1', 'ana', 150);
    const ana = room().remoteParticipants.get('ana')!;
    expect(ana.track(Track.Source.ScreenShareAudio)?.attached.size).toBe(1);
    expect(ana.volumes[Track.Source.ScreenShareAudio]).toBe(1.5);

    voice().setActiveScreenShareUserId('ana');
    room().stopRemoteShare('ana');
    expect(voice().screenShares.map((s) => s.userId)).toEqual(['me']);
    expect(voice().activeScreenShareUserId).toBeNull();

    room().startRemoteShare('ana');
    voice().setActiveScreenShareUserId('ana');
    room().leave('ana');
    expect(voice().screenShares.map((s) => s.userId)).toEqual(['me']);
    expect(voice().activeScreenShareUserId).toBeNull();
  });

  it('deafening detaches remote share audio too, and undeafening brings it back', async () => {
    await joinVoiceChannel('v1');
    room().startRemoteShare('ana', true);
    const audio = room().remoteParticipants.get('ana')!.track(Track.Source.ScreenShareAudio)!;
    await toggleDeafen();
    expect(audio.attached.size).toBe(0);
    await toggleDeafen();
    expect(audio.attached.size).toBe(1);
  });
});
