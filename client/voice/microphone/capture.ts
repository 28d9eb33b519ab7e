// Microphone capture and the publish options of the call's microphone.
import { Track, type TrackPublishOptions } from 'livekit-client';

export const MICROPHONE_TRACK_NAME = 'microphone';

/** One mono track; the platform's own suppression stays off, RNNoise does that job. */
export function captureConstraints(deviceId: string | null): MediaTrackConstraints {
  return {
    autoGainControl: false,
    sampleRate: 48000,
    channelCount: 1,
    ...(deviceId ? { deviceId } : {}),
    echoCancellation: true,
    noiseSuppression: false,
    ...({ voiceIsolation: false } as MediaTrackConstraints),
  };
}

export const MICROPHONE_PUBLISH_OPTIONS: TrackPublishOptions = {
  dtx: true,
  name: MICROPHONE_TRACK_NAME,
  source: Track.Source.Microphone,
  stopMicTrackOnMute: true,
};

export async function captureMicrophone(deviceId: string | null): Promise<MediaStreamTrack> {
  const stream = await navigator.mediaDevices.getUserMedia({ audio: captureConstraints(deviceId) });
  const [track, ...rest] = stream.getAudioTracks();
  for (const extra of [...rest, ...stream.getVideoTracks()]) extra.stop();
  if (!track) throw new Error('no microphone track');
  return track;
}
