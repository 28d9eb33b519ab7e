// Later features (voice, desktop notifications, toasts) plug in here, so the hub
// module reaches them without importing them.
import type { ClientNotification } from '../records';

export type ToastKind = 'info' | 'success' | 'error';

export interface HubFeatures {
  /** Moves the user's voice session to another channel. */
  joinVoiceChannel(channelId: string): Promise<unknown>;
  leaveVoiceChannel(): unknown;
  syncServerVoiceMuteState(serverId: string, isMuted: boolean): unknown;
  refreshConversationVoiceParticipants(conversationId: string): unknown;
  /** The desktop notification bridge decides whether to raise a native notification. */
  notifyDesktop(notification: ClientNotification): unknown;
  toast(kind: ToastKind, text: string): void;
}

const features: Partial<HubFeatures> = {};

/** Fills in (or replaces) feature entry points; returns a function removing exactly these. */
export function registerHubFeatures(entries: Partial<HubFeatures>): () => void {
  Object.assign(features, entries);
  return () => {
    for (const key of Object.keys(entries) as (keyof HubFeatures)[]) {
      if (features[key] === entries[key]) delete features[key];
    }
  };
}

export function hubFeature<K extends keyof HubFeatures>(key: K): HubFeatures[K] | undefined {
  return features[key];
}

/** Shows a toast through the registered sink; without one the text goes to the console. */
export function showToast(kind: ToastKind, text: string): void {
  const toast = features.toast;
  if (toast) toast(kind, text);
  else console.info(`[signalr] ${text}`);
}
