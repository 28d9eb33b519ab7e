// What the voice service needs from the web view and the media server, in one place so
// tests can stand in for what cannot run outside a browser (a media server above all).
import { captureMicrophone } from './microphone/capture';
import { buildSuppressor, teardownSuppressor } from './microphone/suppressor';
import { createLiveKitRoom, type RoomLike } from './room';
import { startSpeakingMonitor } from './speaking';

export interface VoicePlatform {
  createRoom(): RoomLike;
  captureMicrophone(deviceId: string | null): Promise<MediaStreamTrack>;
  /** The stream to publish: suppressed, or the input itself (bypass). */
  buildSuppressor(input: MediaStream, enabled: boolean): Promise<MediaStream>;
  teardownSuppressor(): void;
  mediaStream(tracks: MediaStreamTrack[]): MediaStream;
  startSpeakingMonitor(track: MediaStreamTrack, report: (speaking: boolean) => void, isMuted: () => boolean): () => void;
  createAudioElement(): HTMLAudioElement;
}

const browserPlatform: VoicePlatform = {
  createRoom: createLiveKitRoom,
  captureMicrophone,
  buildSuppressor,
  teardownSuppressor,
  mediaStream: (tracks) => new MediaStream(tracks),
  startSpeakingMonitor,
  createAudioElement: () => {
    const element = document.createElement('audio');
    element.autoplay = true;
    document.body.appendChild(element);
    return element;
  },
};

let platform: VoicePlatform = browserPlatform;

export function voicePlatform(): VoicePlatform {
  return platform;
}

/** Replaces parts of the platform (tests, the fake media server); returns the restore. */
export function setVoicePlatform(parts: Partial<VoicePlatform>): () => void {
  const previous = platform;
  platform = { ...platform, ...parts };
  return () => {
    platform = previous;
  };
}
