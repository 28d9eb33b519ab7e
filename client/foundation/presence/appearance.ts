import { t, type TranslationKey } from '../i18n';
import type { PresenceStatus } from '../records';
import type { ConnectionStatus } from '../stores/hubStatusStore';
import { normalizePresence } from './preference';

export interface PresenceAppearance {
  value: PresenceStatus;
  labelKey: TranslationKey;
  color: string;
}

export const PRESENCE_APPEARANCE: Readonly<Record<PresenceStatus, PresenceAppearance>> = Object.freeze({
  online: { value: 'online', labelKey: 'presence.online', color: '#7bd3ff' },
  idle: { value: 'idle', labelKey: 'presence.idle', color: '#f6c760' },
  dnd: { value: 'dnd', labelKey: 'presence.dnd', color: '#ff8f8f' },
  offline: { value: 'offline', labelKey: 'presence.offline', color: '#8e97ab' },
});

/** Fixed labels of the presence picker (the same in both languages). */
export const PRESENCE_MENU_LABELS: Readonly<Record<PresenceStatus, string>> = Object.freeze({
  online: 'Çevrim içi',
  idle: 'Dışarıda',
  dnd: 'Meşgul',
  offline: 'Çevrim dışı',
});

/** Colour and label of any presence value; unknown values look offline. */
export function presenceAppearance(value: unknown): PresenceAppearance {
  return PRESENCE_APPEARANCE[normalizePresence(value)];
}

export function presenceLabel(value: unknown): string {
  return t(presenceAppearance(value).labelKey);
}

export function presenceColor(value: unknown): string {
  return presenceAppearance(value).color;
}

/** How the user's own presence shows: offline while the hub is down, else the preference. */
export function effectivePresence(connectionStatus: ConnectionStatus, preference: PresenceStatus): PresenceStatus {
  return connectionStatus === 'disconnected' || connectionStatus === 'error' ? 'offline' : preference;
}
