// What the voice views call. Components never reach the service endpoints or the room.
import { useSettingsStore } from '../foundation/settings';
import { startMicrophoneTest, type MicrophoneTest } from './microphone/levelMeter';
import * as service from './service';

export const joinVoiceChannel = service.joinVoiceChannel;
export const joinConversationVoice = service.joinConversationVoice;
export const leaveActiveVoiceSession = service.leaveActiveVoiceSession;
export const leaveVoiceChannel = service.leaveVoiceChannel;
export const leaveConversationVoice = service.leaveConversationVoice;
export const toggleMute = service.toggleMute;
export const toggleDeafen = service.toggleDeafen;
export const setPushToTalkPressed = service.setPushToTalkPressed;
export const ringConversation = service.ringConversation;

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
