// Remote audio: one output element per user for the microphone and one for screen-share
// audio, at the member's local volume.
import { Track } from 'livekit-client';
import { NORMAL_MEMBER_VOLUME, useSettingsStore } from '../foundation/settings';
import { useVoiceStore } from '../foundation/stores';
import { voicePlatform } from './platform';
import type { RemoteParticipantLike, RoomLike } from './room';
import { activeVoiceServerId, runtime } from './runtime';

type AudioSource = Track.Source.Microphone | Track.Source.ScreenShareAudio;

const elementsFor = (source: AudioSource) =>
  source === Track.Source.Microphone ? runtime.remoteAudioElements : runtime.remoteScreenShareAudioElements;

/** 0 when locally muted in the active channel's server, else that server's volume / 100; 1 in calls. */
export function memberGain(userId: string): number {
  const serverId = activeVoiceServerId();
  if (!serverId) return 1;
  const settings = useSettingsStore.getState();
  if (settings.localMutedUsersByServer[serverId]?.includes(userId)) return 0;
  return (settings.memberVolumesByServer[serverId]?.[userId] ?? NORMAL_MEMBER_VOLUME) / 100;
}

export function applyGain(participant: RemoteParticipantLike): void {
  const gain = memberGain(participant.identity);
  participant.setVolume(gain, Track.Source.Microphone);
  participant.setVolume(gain, Track.Source.ScreenShareAudio);
}

/** Attaches the participant's track of that source (not while deafened). */
export function attachAudio(participant: RemoteParticipantLike, source: AudioSource): void {
  if (useVoiceStore.getState().isDeafened) return;
  const track = participant.getTrackPublication(source)?.track;
  if (!track) return;
  const elements = elementsFor(source);
  let element = elements.get(participant.identity);
  if (!element) {
    element = voicePlatform().createAudioElement();
    elements.set(participant.identity, element);
  }
  element.autoplay = true;
  track.attach(element);
  applyGain(participant);
}

export function detachAudio(participant: RemoteParticipantLike, source: AudioSource, remove = false): void {
  const elements = elementsFor(source);
  const element = elements.get(participant.identity);
  if (!element) return;
  participant.getTrackPublication(source)?.track?.detach(element);
  if (remove) {
    element.remove();
    elements.delete(participant.identity);
  }
}

export function attachAll(participant: RemoteParticipantLike): void {
  attachAudio(participant, Track.Source.Microphone);
  attachAudio(participant, Track.Source.ScreenShareAudio);
}

export function detachAll(participant: RemoteParticipantLike, remove = false): void {
  detachAudio(participant, Track.Source.Microphone, remove);
  detachAudio(participant, Track.Source.ScreenShareAudio, remove);
}

/** Detaches what is known and removes every output element. */
export function removeAllAudioElements(room: RoomLike | null): void {
  for (const participant of room?.remoteParticipants.values() ?? []) detachAll(participant);
  for (const elements of [runtime.remoteAudioElements, runtime.remoteScreenShareAudioElements]) {
    for (const element of elements.values()) element.remove();
    elements.clear();
  }
}

/** After a change of either preference map: every element plays, every gain is current. */
export function reapplyGains(room: RoomLike): void {
  for (const elements of [runtime.remoteAudioElements, runtime.remoteScreenShareAudioElements]) {
    for (const element of elements.values()) element.autoplay = true;
  }
  for (const participant of room.remoteParticipants.values()) applyGain(participant);
}
