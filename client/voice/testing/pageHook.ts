// End-to-end tests drive voice through this window hook (local and test builds only): the
// media server is replaced at the room seam, optionally with the browser's media faked too.
import { RoomEvent, Track } from 'livekit-client';
import { useAuthStore } from '../../foundation/session/store';
import { suppressorCounts } from '../microphone/suppressor';
import { setVoicePlatform, voicePlatform } from '../platform';
import { runtime } from '../runtime';
import { fakePlatform, realDisplayCapture, type FakeRoom } from './fakeRoom';

export interface SeededParticipant {
  identity: string;
  name: string;
  muted?: boolean;
}

export interface VoiceTestHook {
  /**
   * `fake` media: no capture at all; `real`: the browser's microphone and suppressor, fake room.
   * The display capture follows `media` unless `display` says otherwise.
   */
  install(options: { media: 'fake' | 'real'; display?: 'fake' | 'real'; seed?: SeededParticipant[] }): void;
  /** The media server reports these participants as speaking. */
  speak(identities: string[]): void;
  /** The local speaking monitor's verdict (fake media only). */
  speakSelf(speaking: boolean): void;
  /** The media connection drops. */
  drop(): void;
  report(): Promise<VoiceTestReport>;
  /** The user's own screen share as the room holds it (the last one when it has ended). */
  share(): ScreenShareReport | null;
  /** A signature of the share's current picture: mean brightness of 24 columns of a band. */
  sampleShare(band: { top: number; bottom: number }): Promise<number[] | null>;
  /** The captured surface goes away (as when the shared screen or window is closed). */
  endShareSurface(): void;
  /** Suppressor measurements (bench/rnnoise); loaded on first use. */
  bench(): Promise<typeof import('./benchHook')>;
}

export interface ScreenShareReport {
  published: boolean;
  settings: MediaTrackSettings & { displaySurface?: string };
  contentHint: string;
  readyState: string;
  audio: boolean;
  publishOptions: unknown;
}

export interface VoiceTestReport {
  captures: number;
  publications: number;
  replacements: number;
  sentIsCaptured: boolean;
  sentIsProcessed: boolean;
  sentReadyState: string | null;
  microphoneEnabled: boolean | null;
  suppressor: Awaited<ReturnType<typeof suppressorCounts>>;
}

interface ShareTrack {
  mediaStreamTrack: MediaStreamTrack;
}

export function installVoiceTestHook(target: Window): void {
  let rooms: FakeRoom[] = [];
  let fakeState: ReturnType<typeof fakePlatform>['state'] | null = null;
  let captures = 0;
  let lastShare: { track: ShareTrack; publishOptions: unknown } | null = null;
  const room = () => rooms[rooms.length - 1];
  const hook: VoiceTestHook = {
    install({ media, display = media, seed = [] }) {
      const fake = fakePlatform();
      fakeState = fake.state;
      rooms = fake.state.rooms;
      fake.state.prepareRoom = (created) => {
        const user = useAuthStore.getState().user;
        created.becomes(user?.id ?? 'me', user?.displayName ?? 'Me');
        if (display === 'real') created.localParticipant.captureDisplay = realDisplayCapture(created.localParticipant);
        for (const p of seed) {
          const participant = created.seed(p.identity, p.name);
          if (p.muted) participant.publications.get(Track.Source.Microphone)!.isMuted = true;
        }
      };
      const real = voicePlatform();
      const base = media === 'fake' ? fake.platform : { ...real, createRoom: fake.platform.createRoom };
      setVoicePlatform({
        ...base,
        captureMicrophone: async (deviceId) => {
          captures++;
          return base.captureMicrophone(deviceId);
        },
      });
    },
    speak(identities) {
      const current = room();
      const all = [current.localParticipant, ...current.remoteParticipants.values()];
      current.emit(RoomEvent.ActiveSpeakersChanged, all.filter((p) => identities.includes(p.identity)));
    },
    speakSelf(speaking) {
      fakeState?.speaking?.(speaking);
    },
    drop() {
      room()?.drop();
    },
    bench: () => import('./benchHook'),
    share() {
      const local = room()?.localParticipant;
      const publication = local?.publications.get(Track.Source.ScreenShare);
      if (publication) lastShare = { track: publication.track as ShareTrack, publishOptions: publication.publishOptions };
      if (!lastShare) return null;
      const media = lastShare.track.mediaStreamTrack;
      return {
        published: !!publication,
        settings: media.getSettings(),
        contentHint: media.contentHint,
        readyState: media.readyState,
        audio: !!local?.publications.get(Track.Source.ScreenShareAudio),
        publishOptions: lastShare.publishOptions ?? null,
      };
    },
    async sampleShare({ top, bottom }) {
      const track = room()?.localParticipant.publications.get(Track.Source.ScreenShare)?.track as ShareTrack | undefined;
      if (!track) return null;
      const video = document.createElement('video');
      video.muted = true;
      video.srcObject = new MediaStream([track.mediaStreamTrack]);
      await video.play();
      const canvas = document.createElement('canvas');
      canvas.width = video.videoWidth;
      canvas.height = video.videoHeight;
      const context = canvas.getContext('2d')!;
      context.drawImage(video, 0, 0);
      video.srcObject = null;
      const y0 = Math.floor(canvas.height * top);
      const rows = Math.max(1, Math.floor(canvas.height * bottom) - y0);
      const pixels = context.getImageData(0, y0, canvas.width, rows).data;
      const columns = 24;
      const sums = new Array<number>(columns).fill(0);
      const counts = new Array<number>(columns).fill(0);
      for (let i = 0; i < pixels.length; i += 4) {
        const column = Math.min(columns - 1, Math.floor((((i / 4) % canvas.width) / canvas.width) * columns));
        sums[column] += pixels[i] + pixels[i + 1] + pixels[i + 2];
        counts[column] += 3;
      }
      return sums.map((sum, i) => Math.round(sum / Math.max(1, counts[i])));
    },
    endShareSurface() {
      const track = room()?.localParticipant.publications.get(Track.Source.ScreenShare)?.track as ShareTrack | undefined;
      // Stopping the media from outside fires no event in the page; the capture's end does.
      track?.mediaStreamTrack.stop();
      track?.mediaStreamTrack.dispatchEvent(new Event('ended'));
    },
    async report() {
      const local = room()?.localParticipant;
      const sent = local?.sentMedia ?? null;
      const publication = local?.publications.get(Track.Source.Microphone);
      const published = publication?.track as { replaced?: number } | undefined;
      return {
        captures,
        publications: local?.published.length ?? 0,
        replacements: published?.replaced ?? 0,
        sentIsCaptured: !!sent && sent === runtime.currentLocalAudioTrack,
        sentIsProcessed: !!sent && sent === runtime.currentProcessedAudioTrack,
        sentReadyState: sent ? (sent as MediaStreamTrack).readyState ?? null : null,
        microphoneEnabled: publication ? !publication.isMuted : null,
        suppressor: await suppressorCounts(),
      };
    },
  };
  (target as unknown as { __parlintVoiceTesting: VoiceTestHook }).__parlintVoiceTesting = hook;
}
