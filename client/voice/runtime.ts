// The voice service's runtime record (one per client, outside the store) and the rule that
// decides whether the microphone should be on.
import { useAuthStore } from '../foundation/session/store';
import { useSettingsStore } from '../foundation/settings';
import { findChannelServerId, useServerStore, useVoiceStore } from '../foundation/stores';
import type { LocalAudioTrackLike, RoomLike } from './room';

export interface VoiceRuntime {
  currentRoom: RoomLike | null;
  disposeSpeakingMonitor: (() => void) | null;
  /** The captured microphone. */
  currentLocalAudioTrack: MediaStreamTrack | null;
  /** The published track; its media is the captured track or the suppressor's output. */
  currentPublishedAudioTrack: LocalAudioTrackLike | null;
  currentProcessedAudioTrack: MediaStreamTrack | null;
  currentPublishedNoiseSuppressionPreference: boolean | null;
  pendingMicrophonePipelineRefresh: boolean;
  microphonePipelineRefreshPromise: Promise<void> | null;
  pendingMicrophoneEnabledSync: boolean;
  microphoneEnabledSyncPromise: Promise<void> | null;
  currentAppliedMicrophoneEnabled: boolean | 'unknown';
  manualMutePreference: boolean;
  pushToTalkPressed: boolean;
  remoteAudioElements: Map<string, HTMLAudioElement>;
  remoteScreenShareAudioElements: Map<string, HTMLAudioElement>;
}

export const runtime: VoiceRuntime = {
  currentRoom: null,
  disposeSpeakingMonitor: null,
  currentLocalAudioTrack: null,
  currentPublishedAudioTrack: null,
  currentProcessedAudioTrack: null,
  currentPublishedNoiseSuppressionPreference: null,
  pendingMicrophonePipelineRefresh: false,
  microphonePipelineRefreshPromise: null,
  pendingMicrophoneEnabledSync: false,
  microphoneEnabledSyncPromise: null,
  currentAppliedMicrophoneEnabled: 'unknown',
  manualMutePreference: false,
  pushToTalkPressed: false,
  remoteAudioElements: new Map(),
  remoteScreenShareAudioElements: new Map(),
};

export function ownUserId(): string | null {
  return useAuthStore.getState().user?.id || null;
}

/** The server owning the active voice channel, or null (conversation calls, no room). */
export function activeVoiceServerId(): string | null {
  const voice = useVoiceStore.getState();
  if (voice.activeScope !== 'channel' || !voice.activeChannelId) return null;
  return findChannelServerId(voice.activeChannelId);
}

/** The user's own member record in that server says voice-muted (never in conversations). */
export function isServerMuted(serverId: string | null = activeVoiceServerId()): boolean {
  const userId = ownUserId();
  if (!serverId || !userId) return false;
  const members = useServerStore.getState().members[serverId] ?? [];
  return members.some((member) => member.userId === userId && member.isMuted);
}

export function wantsMicrophone(): boolean {
  const voice = useVoiceStore.getState();
  if (voice.isDeafened || runtime.manualMutePreference || isServerMuted()) return false;
  return useSettingsStore.getState().voiceActivationMode === 'open-mic' || runtime.pushToTalkPressed;
}
