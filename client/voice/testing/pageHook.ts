// End-to-end tests drive voice through this window hook (local and test builds only): the
// media server is replaced at the room seam, optionally with the browser's media faked too.
import { RoomEvent, Track } from 'livekit-client';
import { useAuthStore } from '../../foundation/session/store';
import { suppressorCounts } from '../microphone/suppressor';
import { setVoicePlatform, voicePlatform } from '../platform';
import { runtime } from '../runtime';
import { fakePlatform, type FakeRoom } from './fakeRoom';

export interface SeededParticipant {
  identity: string;
  name: string;
  muted?: boolean;
}

export interface VoiceTestHook {
  /** `fake` media: no capture at all; `real`: the browser's microphone and suppressor, fake room. */
  install(options: { media: 'fake' | 'real'; seed?: SeededParticipant[] }): void;
  /** The media server reports these participants as speaking. */
  speak(identities: string[]): void;
  /** The local speaking monitor's verdict (fake media only). */
  speakSelf(speaking: boolean): void;
  /** The media connection drops. */
  drop(): void;
  report(): Promise<VoiceTestReport>;
  /** Suppressor measurements (bench/rnnoise); loaded on first use. */
  bench(): Promise<typeof import('./benchHook')>;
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

export function installVoiceTestHook(target: Window): void {
  let rooms: FakeRoom[] = [];
  let fakeState: ReturnType<typeof fakePlatform>['state'] | null = null;
  let captures = 0;
  const room = () => rooms[rooms.length - 1];
  const hook: VoiceTestHook = {
    install({ media, seed = [] }) {
      const fake = fakePlatform();
      fakeState = fake.state;
      rooms = fake.state.rooms;
      fake.state.prepareRoom = (created) => {
        const user = useAuthStore.getState().user;
        created.becomes(user?.id ?? 'me', user?.displayName ?? 'Me');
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
