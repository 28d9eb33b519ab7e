// What the voice views call. Components never reach the service endpoints or the room.
import { useSettingsStore } from '../foundation/settings';
import { useVoiceStore } from '../foundation/stores/voiceStore';
import { startMicrophoneTest, type MicrophoneTest } from './microphone/levelMeter';

// The session service (and the media libraries behind it) loads on the first call, with the
// screen share that plugs into it.
const service = () => Promise.all([import('./service'), import('./screenShare/session')]).then(([session]) => session);
const sharing = () => service().then(() => import('./screenShare/session'));

export const joinVoiceChannel = async (channelId: string) => (await service()).joinVoiceChannel(channelId);
export const joinConversationVoice = async (conversationId: string) => (await service()).joinConversationVoice(conversationId);
export const leaveActiveVoiceSession = async () => (await service()).leaveActiveVoiceSession();
export const leaveVoiceChannel = async () => (await service()).leaveVoiceChannel();
export const leaveConversationVoice = async () => (await service()).leaveConversationVoice();
export const toggleMute = async () => (await service()).toggleMute();
export const toggleDeafen = async () => (await service()).toggleDeafen();
export const setPushToTalkPressed = async (pressed: boolean) => (await service()).setPushToTalkPressed(pressed);
export const ringConversation = async (conversationId: string, isGroup: boolean) => (await service()).ringConversation(conversationId, isGroup);
export const syncServerVoiceMuteState = async (serverId: string, isMuted: boolean) => (await service()).syncServerVoiceMuteState(serverId, isMuted);
export const refreshConversationVoiceParticipants = async (conversationId: string) =>
  (await service()).refreshConversationVoiceParticipants(conversationId);

export const startScreenShare = async () => (await sharing()).startScreenShare();
export const stopScreenShare = async () => (await sharing()).stopScreenShare();
export const restartScreenShare = async () => (await sharing()).restartScreenShare();
export const changeScreenSharePreferences = async (change: Parameters<typeof import('./screenShare/session').changeScreenSharePreferences>[0]) =>
  (await sharing()).changeScreenSharePreferences(change);

export function openScreenShareDialog(open = true): void {
  useVoiceStore.getState().setScreenShareModalOpen(open);
}

/** The live badge and the stream view: focus a share, or let it go. */
export function focusScreenShare(userId: string | null): void {
  useVoiceStore.getState().setActiveScreenShareUserId(userId);
}

export function toggleScreenShareFocus(userId: string): void {
  focusScreenShare(useVoiceStore.getState().activeScreenShareUserId === userId ? null : userId);
}

/** Local volume of a member in a server, 0–200 %; an unreadable value counts as 100. */
export function setMemberVolume(serverId: string, userId: string, volume: number): void {
  useSettingsStore.getState().setMemberVolume(serverId, userId, volume);
}

export function toggleMemberLocalMute(serverId: string, userId: string): void {
  const muted = useSettingsStore.getState().localMutedUsersByServer[serverId]?.includes(userId) ?? false;
  useSettingsStore.getState().setMemberLocallyMuted(serverId, userId, !muted);
}

/** Switching during a call republishes the microphone in place. */
export function setNoiseSuppressionEnabled(enabled: boolean): void {
  useSettingsStore.getState().setNoiseSuppressionEnabled(enabled);
}

export function testMicrophone(report: (level: number) => void): MicrophoneTest {
  return startMicrophoneTest(useSettingsStore.getState().micDeviceId, report);
}

export interface AudioDevices {
  inputs: MediaDeviceInfo[];
  outputs: MediaDeviceInfo[];
}

/** The system's audio devices; a preference naming a device no longer listed falls back to the default. */
export async function readAudioDevices(): Promise<AudioDevices> {
  const all = await navigator.mediaDevices.enumerateDevices();
  const inputs = all.filter((d) => d.kind === 'audioinput');
  const outputs = all.filter((d) => d.kind === 'audiooutput');
  const settings = useSettingsStore.getState();
  if (settings.micDeviceId && !inputs.some((d) => d.deviceId === settings.micDeviceId)) settings.setMicDeviceId(null);
  if (settings.outputDeviceId && !outputs.some((d) => d.deviceId === settings.outputDeviceId)) settings.setOutputDeviceId(null);
  return { inputs, outputs };
}

/** Asks for the microphone once so the device labels become readable; the tracks stop at once. */
export async function requestMicrophoneAccess(): Promise<void> {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  stream.getTracks().forEach((track) => track.stop());
}

export function watchAudioDevices(onChange: () => void): () => void {
  const devices = navigator.mediaDevices;
  if (!devices?.addEventListener) return () => undefined;
  devices.addEventListener('devicechange', onChange);
  return () => devices.removeEventListener('devicechange', onChange);
}
