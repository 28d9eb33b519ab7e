// Publishing the call's microphone: the captured track itself or the suppressor's output,
// swapped in place (same publication) when the suppression switch changes during a call.
import { useSettingsStore } from '../../foundation/settings';
import { useVoiceStore } from '../../foundation/stores';
import { voicePlatform } from '../platform';
import type { LocalAudioTrackLike, RoomLike } from '../room';
import { runtime, wantsMicrophone } from '../runtime';
import { MICROPHONE_PUBLISH_OPTIONS } from './capture';

function stopTrack(track: { stop(): void } | null | undefined): void {
  try {
    track?.stop();
  } catch {
    // An ended track has nothing left to stop.
  }
}

function isLocalAudioTrack(value: unknown): value is LocalAudioTrackLike {
  return !!value && typeof (value as LocalAudioTrackLike).replaceTrack === 'function';
}

/** Publishes (or republishes in place) the microphone for the current preference. */
export async function publishMicrophone(room: RoomLike): Promise<void> {
  const captured = runtime.currentLocalAudioTrack;
  if (!captured || room !== runtime.currentRoom) {
    runtime.pendingMicrophonePipelineRefresh = true;
    return;
  }
  const platform = voicePlatform();
  const previousPublished = runtime.currentPublishedAudioTrack;
  const previousProcessed = runtime.currentProcessedAudioTrack;
  const previousPreference = runtime.currentPublishedNoiseSuppressionPreference;
  const previousMedia = previousPublished?.mediaStreamTrack ?? null;
  const wasMuted = useVoiceStore.getState().isMuted;
  const preference = useSettingsStore.getState().noiseSuppressionEnabled;
  let processed: MediaStreamTrack | null = null;
  let media = captured;
  let replaced = false;
  try {
    if (preference) {
      const output = await platform.buildSuppressor(platform.mediaStream([captured]), true);
      const first = output.getAudioTracks()[0];
      if (first && first !== captured) processed = media = first;
    }
    if (previousPublished) {
      await previousPublished.replaceTrack(media, true);
      replaced = true;
    } else {
      const publication = await room.localParticipant.publishTrack(media, MICROPHONE_PUBLISH_OPTIONS);
      if (!isLocalAudioTrack(publication.track)) throw new Error('the microphone publication holds no track');
      runtime.currentPublishedAudioTrack = publication.track;
    }
    runtime.currentProcessedAudioTrack = processed;
    runtime.currentPublishedNoiseSuppressionPreference = preference;
    if (wasMuted || !wantsMicrophone()) {
      await room.localParticipant.setMicrophoneEnabled(false);
      runtime.currentAppliedMicrophoneEnabled = false;
    }
    if (previousProcessed && previousProcessed !== processed && previousProcessed !== captured && previousProcessed !== media) {
      stopTrack(previousProcessed);
    }
    if (!processed) platform.teardownSuppressor();
  } catch (error) {
    runtime.currentPublishedAudioTrack = previousPublished;
    runtime.currentProcessedAudioTrack = previousProcessed;
    runtime.currentPublishedNoiseSuppressionPreference = previousPreference;
    if (processed && processed !== previousProcessed && processed !== captured && processed !== previousMedia) stopTrack(processed);
    if (replaced && previousPublished && previousMedia) {
      try {
        await previousPublished.replaceTrack(previousMedia, true);
        if (wasMuted) await room.localParticipant.setMicrophoneEnabled(false);
      } catch {
        // The repair is best effort; the refresh reports the original failure.
      }
    }
    throw error;
  }
}

/** Brings the published track in line with the suppression preference; single-flight. */
export async function refreshMicrophonePipeline(): Promise<void> {
  if (!runtime.currentRoom) return;
  if (!useVoiceStore.getState().canPublishMicrophone) {
    runtime.pendingMicrophonePipelineRefresh = false;
    return;
  }
  if (!runtime.currentLocalAudioTrack || !runtime.currentPublishedAudioTrack) {
    runtime.pendingMicrophonePipelineRefresh = true;
    return;
  }
  const differs = () => runtime.currentPublishedNoiseSuppressionPreference !== useSettingsStore.getState().noiseSuppressionEnabled;
  if (!runtime.pendingMicrophonePipelineRefresh && !differs()) return;
  if (runtime.microphonePipelineRefreshPromise) {
    runtime.pendingMicrophonePipelineRefresh = true;
    return runtime.microphonePipelineRefreshPromise;
  }
  const run = (async () => {
    try {
      do {
        const room = runtime.currentRoom;
        if (!room) break;
        runtime.pendingMicrophonePipelineRefresh = false;
        await publishMicrophone(room);
      } while (runtime.currentRoom && (runtime.pendingMicrophonePipelineRefresh || differs()));
    } catch (error) {
      console.warn('[voice] microphone republish failed', error instanceof Error ? error.message : error);
    } finally {
      runtime.microphonePipelineRefreshPromise = null;
    }
  })();
  runtime.microphonePipelineRefreshPromise = run;
  return run;
}

/** Unpublishes and stops every microphone track and clears the pipeline fields. */
export async function releaseMicrophone(room: RoomLike | null): Promise<void> {
  const published = runtime.currentPublishedAudioTrack;
  const captured = runtime.currentLocalAudioTrack;
  const processed = runtime.currentProcessedAudioTrack;
  runtime.currentPublishedAudioTrack = null;
  runtime.currentLocalAudioTrack = null;
  runtime.currentProcessedAudioTrack = null;
  runtime.currentPublishedNoiseSuppressionPreference = null;
  runtime.pendingMicrophonePipelineRefresh = false;
  runtime.pendingMicrophoneEnabledSync = false;
  runtime.currentAppliedMicrophoneEnabled = 'unknown';
  const publishedMedia = published?.mediaStreamTrack ?? null;
  if (room && published) {
    try {
      await room.localParticipant.unpublishTrack(published, true);
    } catch {
      // The room may already be gone.
    }
  }
  stopTrack(published);
  stopTrack(publishedMedia);
  if (processed && processed !== publishedMedia && processed !== captured) stopTrack(processed);
  stopTrack(captured);
}
