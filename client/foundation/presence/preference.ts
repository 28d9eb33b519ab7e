// The user's chosen presence, remembered on this machine and published to the service.
import { create } from 'zustand';
import { userApi } from '../api';
import { browserStorage } from '../browserStorage';
import { registerStoreReset } from '../session/resetRegistry';
import { currentUserId } from '../session/store';
import type { PresenceStatus } from '../records';
import { useServerStore } from '../stores/serverStore';

export const PRESENCE_VALUES: readonly PresenceStatus[] = ['online', 'idle', 'dnd', 'offline'];
export const PRESENCE_STORAGE_KEY = 'presencePreference';

export function isPresenceValue(value: unknown): value is PresenceStatus {
  return typeof value === 'string' && (PRESENCE_VALUES as readonly string[]).includes(value);
}

/** A presence received from the service; anything unknown counts as offline. */
export function normalizePresence(value: unknown): PresenceStatus {
  return isPresenceValue(value) ? value : 'offline';
}

const storage = () => browserStorage('local');

/** The stored preference; anything unknown (or no storage at all) counts as online. */
export function readPresencePreference(): PresenceStatus {
  let stored: string | null;
  try {
    stored = storage()?.getItem(PRESENCE_STORAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  return isPresenceValue(stored) ? stored : 'online';
}

export interface PresenceState {
  preference: PresenceStatus;
  setPreference(value: PresenceStatus): void;
  reset(): void;
}

export const usePresenceStore = create<PresenceState>()((set) => ({
  preference: readPresencePreference(),
  setPreference: (value) => {
    const preference = isPresenceValue(value) ? value : 'online';
    try {
      storage()?.setItem(PRESENCE_STORAGE_KEY, preference);
    } catch {
      // The choice still holds for this session.
    }
    set((s) => (s.preference === preference ? s : { ...s, preference }));
  },
  reset: () => {
    try {
      storage()?.removeItem(PRESENCE_STORAGE_KEY);
    } catch {
      // Nothing stored to forget.
    }
    set((s) => (s.preference === 'online' ? s : { ...s, preference: 'online' }));
  },
}));

/** The remembered choice as held now (storage may be unavailable; the store is not). */
export function currentPreference(): PresenceStatus {
  return usePresenceStore.getState().preference;
}

registerStoreReset('presence', () => usePresenceStore.getState().reset());

/** Tells the service the remembered choice after a (re)connection; failures are ignored. */
export async function publishStoredPresence(): Promise<void> {
  const preference = currentPreference();
  try {
    await userApi.updateMe({ status: preference });
  } catch {
    // Published again on the next connection.
  }
  const ownId = currentUserId();
  if (ownId) useServerStore.getState().updateMemberStatus(ownId, preference);
}
