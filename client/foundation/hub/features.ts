// Later features (voice, desktop notifications, toasts) plug in here, so the hub
// module reaches them without importing them.
import type { ClientNotification } from '../records';
import { createRegistry } from '../registry';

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

const features = createRegistry<HubFeatures>();

/** Fills in (or replaces) feature entry points; returns a function removing exactly these. */
export function registerHubFeatures(entries: Partial<HubFeatures>): () => void {
  return features.register(entries);
}

export function hubFeature<K extends keyof HubFeatures>(key: K): HubFeatures[K] | undefined {
  return features.get(key);
}

/** A hub event's handler; the payload is always an object (empty when the event had none). */
export type HubEventHandler = (payload: Record<string, unknown>) => void;

const eventHandlers = createRegistry<Record<string, HubEventHandler>>();

/**
 * Handlers of hub events that belong to a feature (voice rooms, say). Registered before the
 * hub starts; they join the foundation's own handlers on every new connection.
 */
export function registerHubHandlers(entries: Record<string, HubEventHandler>): () => void {
  return eventHandlers.register(entries);
}

export function featureHubHandlers(): Record<string, HubEventHandler> {
  return Object.fromEntries(eventHandlers.entries());
}

/** Shows a toast through the registered sink; without one the text goes to the console. */
export function showToast(kind: ToastKind, text: string): void {
  const toast = features.get('toast');
  if (toast) toast(kind, text);
  else console.info(`[signalr] ${text}`);
}
