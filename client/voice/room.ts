// The part of the media-server client the voice service uses. The real `Room` fills it;
// tests drive a fake one through the same surface.
import { ConnectionQuality, Room, Track, type ScreenShareCaptureOptions, type TrackPublishOptions } from 'livekit-client';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type RoomListener = (...args: any[]) => void;

export interface EventSource {
  on(event: string, listener: RoomListener): unknown;
  off(event: string, listener: RoomListener): unknown;
}

/** A remote track the service plays through an output element. */
export interface RemoteTrackLike {
  attach(element: HTMLMediaElement): unknown;
  detach(element: HTMLMediaElement): unknown;
}

export interface PublicationLike {
  source: Track.Source;
  track?: RemoteTrackLike | null;
}

/** A published video or audio track with its media (screen shares). */
export interface MediaTrackLike extends RemoteTrackLike {
  readonly mediaStreamTrack: MediaStreamTrack;
}

export interface ParticipantLike extends EventSource {
  identity: string;
  name?: string;
  isSpeaking: boolean;
  isMicrophoneEnabled: boolean;
  connectionQuality: ConnectionQuality;
  getTrackPublication(source: Track.Source): PublicationLike | undefined;
}

export interface RemoteParticipantLike extends ParticipantLike {
  setVolume(volume: number, source?: Track.Source.Microphone | Track.Source.ScreenShareAudio): void;
}

/** The published microphone: its media can be swapped without a new publication. */
export interface LocalAudioTrackLike {
  readonly mediaStreamTrack: MediaStreamTrack;
  replaceTrack(track: MediaStreamTrack, userProvidedTrack?: boolean): Promise<unknown>;
  stop(): void;
}

export interface LocalParticipantLike extends ParticipantLike {
  publishTrack(track: MediaStreamTrack, options?: TrackPublishOptions): Promise<{ track?: LocalAudioTrackLike | unknown }>;
  unpublishTrack(track: LocalAudioTrackLike | MediaStreamTrack, stopOnUnpublish?: boolean): Promise<unknown>;
  setMicrophoneEnabled(enabled: boolean): Promise<unknown>;
  readonly isScreenShareEnabled: boolean;
  /** Captures the display (the engine asks for the source) and publishes it, or unpublishes and stops it. */
  setScreenShareEnabled(enabled: boolean, options?: ScreenShareCaptureOptions, publishOptions?: TrackPublishOptions): Promise<unknown>;
}

export interface RoomLike extends EventSource {
  readonly localParticipant: LocalParticipantLike;
  readonly remoteParticipants: ReadonlyMap<string, RemoteParticipantLike>;
  connect(url: string, token: string): Promise<void>;
  disconnect(stopTracks?: boolean): Promise<void>;
}

/** Dynacast on; web-audio mixing on, so member volumes above 100 % are real gains. */
export function createLiveKitRoom(): RoomLike {
  return new Room({ dynacast: true, webAudioMix: true }) as unknown as RoomLike;
}

export function qualityBadge(quality: unknown): 'excellent' | 'good' | 'poor' | 'lost' | 'unknown' {
  switch (quality) {
    case ConnectionQuality.Excellent:
      return 'excellent';
    case ConnectionQuality.Good:
      return 'good';
    case ConnectionQuality.Poor:
      return 'poor';
    case ConnectionQuality.Lost:
      return 'lost';
    default:
      return 'unknown';
  }
}

/**
 * Output-device switching of a web-audio-mixed room calls `AudioContext.setSinkId`, which
 * Chromium 102 lacks; there it would throw, so the switch is skipped. True when applied.
 */
export async function switchOutputDevice(room: RoomLike, deviceId: string): Promise<boolean> {
  const context = globalThis.AudioContext as (typeof AudioContext & { prototype: { setSinkId?: unknown } }) | undefined;
  if (!context || typeof context.prototype.setSinkId !== 'function') return false;
  const switcher = (room as unknown as { switchActiveDevice?: (kind: MediaDeviceKind, id: string) => Promise<unknown> })
    .switchActiveDevice;
  if (!switcher) return false;
  try {
    await switcher.call(room, 'audiooutput', deviceId);
    return true;
  } catch (error) {
    console.warn('[voice] output device switch failed', error instanceof Error ? error.message : error);
    return false;
  }
}
