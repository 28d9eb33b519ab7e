// A media-server room for tests: the surface of the real room the voice service uses,
// with handles to play the server's part (participants arriving, speaking, dropping).
import { ConnectionQuality, ParticipantEvent, RoomEvent, Track, createLocalScreenTracks } from 'livekit-client';
import type { ScreenShareCaptureOptions, TrackPublishOptions } from 'livekit-client';
import type { VoicePlatform } from '../platform';
import type { RoomListener } from '../room';

class Emitter {
  private readonly listeners = new Map<string, Set<RoomListener>>();
  on(event: string, listener: RoomListener): this {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(listener);
    return this;
  }
  off(event: string, listener: RoomListener): this {
    this.listeners.get(event)?.delete(listener);
    return this;
  }
  emit(event: string, ...args: unknown[]): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(...args);
  }
  listenerCount(): number {
    return [...this.listeners.values()].reduce((n, set) => n + set.size, 0);
  }
}

let nextTrackId = 0;

export class FakeMediaTrack {
  readonly id = `track-${++nextTrackId}`;
  readonly kind = 'audio';
  stopped = false;
  constructor(readonly label: string) {}
  stop(): void {
    this.stopped = true;
  }
}

export class FakeRemoteTrack {
  readonly attached = new Set<unknown>();
  constructor(readonly mediaStreamTrack?: unknown) {}
  attach(element: unknown) {
    this.attached.add(element);
    return element;
  }
  detach(element: unknown) {
    this.attached.delete(element);
    return element;
  }
}

interface Publication {
  source: Track.Source;
  track: unknown;
  isMuted: boolean;
  publishOptions?: TrackPublishOptions;
}

export class FakeParticipant extends Emitter {
  isSpeaking = false;
  connectionQuality: ConnectionQuality = ConnectionQuality.Unknown;
  readonly publications = new Map<Track.Source, Publication>();
  constructor(
    readonly identity: string,
    readonly name?: string,
  ) {
    super();
  }
  get isMicrophoneEnabled(): boolean {
    const publication = this.publications.get(Track.Source.Microphone);
    return !!publication && !publication.isMuted;
  }
  getTrackPublication(source: Track.Source) {
    return this.publications.get(source) as never;
  }
}

export class FakeRemoteParticipant extends FakeParticipant {
  readonly volumes: Partial<Record<Track.Source, number>> = {};
  setVolume(volume: number, source: Track.Source = Track.Source.Microphone): void {
    this.volumes[source] = volume;
  }
  /** Publishes a track of that source, as the server would announce it. */
  publish(source: Track.Source, muted = false, media?: unknown): FakeRemoteTrack {
    const track = new FakeRemoteTrack(media);
    this.publications.set(source, { source, track, isMuted: muted });
    return track;
  }
  track(source: Track.Source): FakeRemoteTrack | undefined {
    return this.publications.get(source)?.track as FakeRemoteTrack | undefined;
  }
  setMicMuted(muted: boolean, room: FakeRoom): void {
    const publication = this.publications.get(Track.Source.Microphone)!;
    publication.isMuted = muted;
    this.emit(muted ? ParticipantEvent.TrackMuted : ParticipantEvent.TrackUnmuted, publication);
    room.emit(muted ? RoomEvent.TrackMuted : RoomEvent.TrackUnmuted, publication, this);
  }
}

export class FakeLocalAudioTrack {
  stopped = false;
  replaced = 0;
  constructor(public mediaStreamTrack: MediaStreamTrack) {}
  async replaceTrack(track: MediaStreamTrack): Promise<this> {
    this.mediaStreamTrack = track;
    this.replaced++;
    return this;
  }
  stop(): void {
    this.stopped = true;
  }
}

/** A captured display: the media the engine would hand over, with its settings. */
export class FakeDisplayTrack extends FakeRemoteTrack {
  declare readonly mediaStreamTrack: { readyState: string; contentHint: string; getSettings(): Record<string, unknown>; stop(): void };
  constructor(kind: 'video' | 'audio', settings: Record<string, unknown>) {
    const media = {
      kind,
      readyState: 'live',
      contentHint: '',
      getSettings: () => settings,
      stop: () => void (media.readyState = 'ended'),
    };
    super(media);
  }
  stop(): void {
    this.mediaStreamTrack.stop();
  }
}

export interface DisplayCaptureResult {
  video: { mediaStreamTrack: { stop(): void }; stop(): void };
  audio?: { mediaStreamTrack: { stop(): void }; stop(): void } | null;
}

/** The engine's display capture in tests: a screen of the asked size, audio only when asked and offered. */
export async function fakeDisplayCapture(options: ScreenShareCaptureOptions = {}, offersAudio = false): Promise<DisplayCaptureResult> {
  const size = options.resolution ?? { width: 1920, height: 1080, frameRate: 30 };
  const video = new FakeDisplayTrack('video', { displaySurface: 'monitor', width: size.width, height: size.height, frameRate: size.frameRate });
  if (options.contentHint) video.mediaStreamTrack.contentHint = options.contentHint;
  const audio = options.audio && offersAudio ? new FakeDisplayTrack('audio', {}) : null;
  return { video, audio };
}

/**
 * The engine's real display capture through the media client's own capture code; only the
 * server is missing. Like the media client, a surface that ends unpublishes the share.
 */
export function realDisplayCapture(participant: FakeLocalParticipant) {
  return async (options: ScreenShareCaptureOptions): Promise<DisplayCaptureResult> => {
    const tracks = await createLocalScreenTracks({ ...options });
    const video = tracks.find((track) => track.source === Track.Source.ScreenShare)!;
    const audio = tracks.find((track) => track.source === Track.Source.ScreenShareAudio) ?? null;
    if (options.contentHint) video.mediaStreamTrack.contentHint = options.contentHint;
    video.mediaStreamTrack.addEventListener('ended', () => {
      if (participant.publications.get(Track.Source.ScreenShare)?.track === video) participant.endScreenShare(true);
    });
    return { video, audio };
  };
}

export class FakeLocalParticipant extends FakeParticipant {
  /** The room that announces this participant's publications. */
  room: FakeRoom | null = null;
  /** Stands in for the engine's capture; tests swap it to refuse, fail or hold. */
  captureDisplay: (options: ScreenShareCaptureOptions) => Promise<DisplayCaptureResult> = (options) => fakeDisplayCapture(options);
  readonly screenShareCalls: { enabled: boolean; options?: ScreenShareCaptureOptions; publishOptions?: TrackPublishOptions }[] = [];
  isScreenShareEnabled = false;
  readonly published: { media: MediaStreamTrack; options?: TrackPublishOptions }[] = [];
  readonly microphoneCalls: boolean[] = [];
  readonly unpublished: unknown[] = [];
  async publishTrack(media: MediaStreamTrack, options?: TrackPublishOptions) {
    this.published.push({ media, options });
    const track = new FakeLocalAudioTrack(media);
    this.publications.set(Track.Source.Microphone, { source: Track.Source.Microphone, track, isMuted: false });
    return { track };
  }
  async unpublishTrack(track: unknown) {
    this.unpublished.push(track);
    this.publications.delete(Track.Source.Microphone);
    return undefined;
  }
  async setMicrophoneEnabled(enabled: boolean) {
    this.microphoneCalls.push(enabled);
    const publication = this.publications.get(Track.Source.Microphone);
    if (publication) publication.isMuted = !enabled;
    return undefined;
  }
  async setScreenShareEnabled(enabled: boolean, options?: ScreenShareCaptureOptions, publishOptions?: TrackPublishOptions) {
    this.screenShareCalls.push({ enabled, options, publishOptions });
    if (!enabled) {
      this.endScreenShare(true);
      return undefined;
    }
    if (this.isScreenShareEnabled) return undefined;
    const { video, audio } = await this.captureDisplay(options ?? {});
    this.isScreenShareEnabled = true;
    const add = (source: Track.Source, track: unknown) => {
      const publication = { source, track, isMuted: false, publishOptions };
      this.publications.set(source, publication);
      this.room?.emit(RoomEvent.LocalTrackPublished, publication, this);
    };
    add(Track.Source.ScreenShare, video);
    if (audio) add(Track.Source.ScreenShareAudio, audio);
    return undefined;
  }
  /** Unpublishes the share, as the media client does when it is disabled or its surface ends. */
  endScreenShare(stop = false): void {
    this.isScreenShareEnabled = false;
    for (const source of [Track.Source.ScreenShare, Track.Source.ScreenShareAudio]) {
      const publication = this.publications.get(source);
      if (!publication) continue;
      if (stop) (publication.track as { stop(): void }).stop();
      this.publications.delete(source);
      this.room?.emit(RoomEvent.LocalTrackUnpublished, publication, this);
    }
  }
  /** The track the room sends now, or null when nothing is published. */
  get sentMedia(): MediaStreamTrack | null {
    return (this.publications.get(Track.Source.Microphone)?.track as FakeLocalAudioTrack | undefined)?.mediaStreamTrack ?? null;
  }
}

export class FakeRoom extends Emitter {
  localParticipant = this.own(new FakeLocalParticipant('me', 'Me'));
  readonly remoteParticipants = new Map<string, FakeRemoteParticipant>();
  connectedWith: { url: string; token: string } | null = null;
  disconnected = false;
  private pendingConnect: { resolve: () => void; reject: (error: Error) => void } | null = null;
  /** When set, connecting waits for `finishConnect` (or fails with this error). */
  holdConnect = false;
  failConnect: Error | null = null;

  async connect(url: string, token: string): Promise<void> {
    if (this.failConnect) throw this.failConnect;
    this.connectedWith = { url, token };
    if (!this.holdConnect) return;
    await new Promise<void>((resolve, reject) => (this.pendingConnect = { resolve, reject }));
  }
  finishConnect(): void {
    this.pendingConnect?.resolve();
    this.pendingConnect = null;
  }
  async disconnect(): Promise<void> {
    if (this.disconnected) return;
    this.disconnected = true;
    this.pendingConnect?.reject(new Error('Client initiated disconnect'));
    this.pendingConnect = null;
    this.emit(RoomEvent.Disconnected);
  }
  leave(identity: string): void {
    const participant = this.remoteParticipants.get(identity);
    if (!participant) return;
    this.remoteParticipants.delete(identity);
    this.emit(RoomEvent.ParticipantDisconnected, participant);
  }
  /** The media connection is lost (not asked for by the client). */
  drop(): void {
    this.disconnected = true;
    this.emit(RoomEvent.Disconnected);
  }
  /** The signed-in user as the media server names them (before connecting). */
  becomes(identity: string, name: string): void {
    this.localParticipant = this.own(new FakeLocalParticipant(identity, name));
  }
  private own(participant: FakeLocalParticipant): FakeLocalParticipant {
    participant.room = this;
    return participant;
  }
  /** A remote participant starts sharing (video, and audio when given); the room announces it. */
  startRemoteShare(identity: string, withAudio = false): FakeRemoteParticipant {
    const participant = this.remoteParticipants.get(identity)!;
    const sources = withAudio ? [Track.Source.ScreenShare, Track.Source.ScreenShareAudio] : [Track.Source.ScreenShare];
    for (const source of sources) {
      participant.publish(source, false, source === Track.Source.ScreenShare ? { getSettings: () => ({ displaySurface: 'window' }) } : undefined);
      const publication = participant.publications.get(source)!;
      this.emit(RoomEvent.TrackPublished, publication, participant);
      this.emit(RoomEvent.TrackSubscribed, publication.track, publication, participant);
    }
    return participant;
  }
  stopRemoteShare(identity: string): void {
    const participant = this.remoteParticipants.get(identity)!;
    for (const source of [Track.Source.ScreenShare, Track.Source.ScreenShareAudio]) {
      const publication = participant.publications.get(source);
      if (!publication) continue;
      participant.publications.delete(source);
      this.emit(RoomEvent.TrackUnsubscribed, publication.track, publication, participant);
      this.emit(RoomEvent.TrackUnpublished, publication, participant);
    }
  }
  /** A participant already in the room before the join. */
  seed(identity: string, name?: string): FakeRemoteParticipant {
    const participant = new FakeRemoteParticipant(identity, name);
    participant.publish(Track.Source.Microphone);
    this.remoteParticipants.set(identity, participant);
    return participant;
  }
  arrive(identity: string, name?: string): FakeRemoteParticipant {
    const participant = this.seed(identity, name);
    this.emit(RoomEvent.ParticipantConnected, participant);
    return participant;
  }
}

export interface FakeAudioElement {
  autoplay: boolean;
  removed: boolean;
  remove(): void;
}

/** The platform with everything a browser or media server would provide replaced. */
export function fakePlatform() {
  const rooms: FakeRoom[] = [];
  const captured: FakeMediaTrack[] = [];
  const processed: FakeMediaTrack[] = [];
  const elements: FakeAudioElement[] = [];
  const state = {
    rooms,
    captured,
    processed,
    elements,
    suppressorBuilds: 0,
    suppressorTeardowns: 0,
    captureError: null as Error | null,
    speaking: null as ((speaking: boolean) => void) | null,
    monitorStops: 0,
    room: () => rooms[rooms.length - 1],
    /** Called with each new room before the service uses it. */
    prepareRoom: (room: FakeRoom) => void room,
  };
  const platform: VoicePlatform = {
    createRoom: () => {
      const room = new FakeRoom();
      rooms.push(room);
      state.prepareRoom(room);
      return room as never;
    },
    captureMicrophone: async () => {
      if (state.captureError) throw state.captureError;
      const track = new FakeMediaTrack('microphone');
      captured.push(track);
      return track as never;
    },
    buildSuppressor: async (input, enabled) => {
      if (!enabled) return input;
      state.suppressorBuilds++;
      const track = new FakeMediaTrack('suppressed');
      processed.push(track);
      return { getAudioTracks: () => [track] } as never;
    },
    teardownSuppressor: () => void state.suppressorTeardowns++,
    mediaStream: (tracks) => ({ getAudioTracks: () => tracks }) as never,
    startSpeakingMonitor: (_track, report) => {
      state.speaking = report;
      return () => {
        state.monitorStops++;
        state.speaking = null;
        report(false);
      };
    },
    createAudioElement: () => {
      const element: FakeAudioElement = { autoplay: false, removed: false, remove: () => void (element.removed = true) };
      elements.push(element);
      return element as never;
    },
  };
  return { platform, state };
}
