// The user's own screen share and the list of everyone's shares in the room. Plugs into the
// voice session through its hooks: the session refreshes the list on room events and stops
// the share silently when it leaves.
import { Track } from 'livekit-client';
import { t } from '../../foundation/i18n';
import { toast } from '../../foundation/shell/toastStore';
import { useVoiceStore, type ScreenShare, type ScreenSharePreferences } from '../../foundation/stores/voiceStore';
import type { ParticipantLike, RoomLike } from '../room';
import { runtime } from '../runtime';
import { registerScreenShareHooks } from '../service';
import { captureProfile, displayCapture, surfaceLabelKey, withPreferences } from './profile';

const store = () => useVoiceStore.getState();
const warn = (what: string, error: unknown) => console.warn(`[voice] ${what}`, error instanceof Error ? error.message : error);

/**
 * An engine without a source picker answers a capture at once; one that never answers (a
 * desktop session whose capture path the engine lacks) fails the start instead of hanging.
 */
export const CAPTURE_ANSWER_TIMEOUT_MS = 15_000;

class CaptureUnanswered extends Error {
  constructor() {
    super('the engine did not answer the display capture');
  }
}

interface TrackWithMedia {
  mediaStreamTrack?: MediaStreamTrack;
}

function surfaceOf(track: unknown): unknown {
  const media = (track as TrackWithMedia | null | undefined)?.mediaStreamTrack;
  const settings = media?.getSettings?.() as (MediaTrackSettings & { displaySurface?: string }) | undefined;
  return settings?.displaySurface;
}

function entryFor(participant: ParticipantLike, isLocal: boolean): ScreenShare | null {
  const video = participant.getTrackPublication(Track.Source.ScreenShare);
  if (!video) return null;
  const audio = participant.getTrackPublication(Track.Source.ScreenShareAudio);
  const surfaceLabel = t(surfaceLabelKey(surfaceOf(video.track)));
  return {
    userId: participant.identity,
    displayName: participant.name || participant.identity,
    label: t('voice.screenShare.label', { value: surfaceLabel }),
    surfaceLabel,
    isLocal,
    videoTrack: (video.track ?? null) as ScreenShare['videoTrack'],
    audioTrack: (audio?.track ?? null) as ScreenShare['audioTrack'],
  };
}

/** Rebuilds the list from the room and marks who shares among the participants. */
export function refreshScreenShares(room: RoomLike): void {
  if (runtime.currentRoom !== room) return;
  const shares: ScreenShare[] = [];
  const local = entryFor(room.localParticipant, true);
  if (local) shares.push(local);
  for (const participant of room.remoteParticipants.values()) {
    const entry = entryFor(participant, false);
    if (entry) shares.push(entry);
  }
  store().setScreenShares(shares);
  for (const participant of store().participants) {
    const share = shares.find((s) => s.userId === participant.userId);
    const fields = { isScreenSharing: !!share, screenShareLabel: share?.surfaceLabel ?? null };
    if (participant.isScreenSharing !== fields.isScreenSharing || participant.screenShareLabel !== fields.screenShareLabel) {
      store().updateParticipant(participant.userId, fields);
    }
  }
}

const isCancelled = (error: unknown) => {
  const name = (error as { name?: unknown } | null)?.name;
  return name === 'AbortError' || name === 'NotAllowedError';
};

function enableWithin(room: RoomLike, preferences: ScreenSharePreferences, wait: boolean): Promise<unknown> {
  const profile = captureProfile(preferences.resolution, preferences.frameRate);
  const enabling = room.localParticipant.setScreenShareEnabled(
    true,
    {
      audio: preferences.includeAudio,
      systemAudio: preferences.includeAudio ? 'include' : 'exclude',
      resolution: { width: profile.width, height: profile.height, frameRate: profile.frameRate },
      contentHint: preferences.contentHint as 'motion' | 'detail' | 'text',
      surfaceSwitching: 'include',
      selfBrowserSurface: 'exclude',
      video: true,
    },
    { screenShareEncoding: { maxBitrate: profile.maxBitrate, maxFramerate: profile.maxFramerate } },
  );
  if (!wait) return enabling;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let expired = false;
  const unanswered = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      expired = true;
      reject(new CaptureUnanswered());
    }, CAPTURE_ANSWER_TIMEOUT_MS);
  });
  // A capture that arrives after the start gave up is not left running.
  enabling.then(
    () => {
      if (expired) void room.localParticipant.setScreenShareEnabled(false).catch(() => undefined);
    },
    () => undefined,
  );
  return Promise.race([enabling, unanswered]).finally(() => clearTimeout(timer));
}

export async function startScreenShare(silent = false): Promise<void> {
  const room = runtime.currentRoom;
  const voice = store();
  if (!room || voice.activeScope !== 'channel' || !voice.activeChannelId) {
    toast.info(t('voice.screenShare.requireVoice'));
    return;
  }
  if (!voice.canShareScreen) {
    toast.info(t('voice.screenShare.notAllowed'));
    return;
  }
  const capture = displayCapture();
  if (!capture.available) {
    toast.error(t('voice.screenShare.unsupported'));
    return;
  }
  store().setScreenShareStarting(true);
  try {
    await enableWithin(room, store().screenSharePreferences, !capture.sourcePicker);
    if (runtime.currentRoom !== room) {
      // The user left while the engine captured: nothing of it stays on.
      await room.localParticipant.setScreenShareEnabled(false).catch(() => undefined);
      return;
    }
    refreshScreenShares(room);
    if (store().screenShares.some((share) => share.isLocal)) store().setActiveScreenShareUserId(room.localParticipant.identity);
    if (!silent) toast.success(t('voice.screenShare.started'));
  } catch (error) {
    // A refused picker, or a room the user left meanwhile, is nothing to report.
    if (isCancelled(error) || runtime.currentRoom !== room) return;
    warn('screen share could not start', error);
    toast.error(t('voice.screenShare.startFailed'));
  } finally {
    store().setScreenShareStarting(false);
  }
}

async function stopIn(room: RoomLike, silent: boolean): Promise<void> {
  const local = room.localParticipant;
  if (!local.isScreenShareEnabled && !local.getTrackPublication(Track.Source.ScreenShare)) {
    refreshScreenShares(room);
    return;
  }
  await local.setScreenShareEnabled(false).catch((error) => warn('screen share could not stop', error));
  refreshScreenShares(room);
  if (!silent) toast.info(t('voice.screenShare.stopped'));
}

export async function stopScreenShare(silent = false): Promise<void> {
  const room = runtime.currentRoom;
  if (room) await stopIn(room, silent);
}

/** Change of source, or of a preference while sharing: the engine asks for the source again. */
export async function restartScreenShare(): Promise<void> {
  await stopScreenShare(true);
  await startScreenShare(true);
}

export function isSharingScreen(): boolean {
  const me = runtime.currentRoom?.localParticipant.identity;
  return !!me && store().screenShares.some((share) => share.isLocal && share.userId === me);
}

/** Stores the change; a running share restarts with it (never while a start runs). */
export async function changeScreenSharePreferences(change: Partial<Omit<ScreenSharePreferences, 'contentHint'>>): Promise<void> {
  const voice = store();
  voice.setScreenSharePreferences(withPreferences(voice.screenSharePreferences, change));
  if (isSharingScreen() && !store().screenShareStarting) await restartScreenShare();
}

registerScreenShareHooks({
  refresh: refreshScreenShares,
  stopSilently: (room) => stopIn(room, true),
});
