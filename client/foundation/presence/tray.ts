// Keeping the host's tray menu in step with the client (host only; skipped in a browser).
import { isInHost, invoke, listen, TRAY_ACTION_EVENT, type TrayActionPayload } from '../host';
import type { PresenceStatus } from '../records';
import { useAuthStore } from '../session/store';
import { isPresenceValue, usePresenceStore } from './preference';
import { setPresence } from './setPresence';
import { errorText } from '../hub/diagnostics';

export { TRAY_ACTION_EVENT, type TrayActionPayload };

/** Tells the host whether someone is signed in and which presence to check. */
export async function syncTrayMenuState(isAuthenticated: boolean, presencePreference: PresenceStatus): Promise<void> {
  if (!isInHost()) return;
  await invoke<null>('sync_tray_menu_state', { isAuthenticated, presencePreference });
}

/** Passes each tray action to the callback; resolves to the unsubscribe. */
export async function listenToTrayActions(callback: (payload: TrayActionPayload) => void): Promise<() => void> {
  if (!isInHost()) return () => undefined;
  return listen<TrayActionPayload>(TRAY_ACTION_EVENT, (payload) => {
    if (payload && typeof payload === 'object') callback(payload);
  });
}

/** What a tray action does: Log out signs out, a presence item sets the presence; anything else is ignored. */
export function handleTrayAction(payload: TrayActionPayload): Promise<void> {
  if (payload?.kind === 'logout') return useAuthStore.getState().logout();
  if (payload?.kind === 'setPresence' && isPresenceValue(payload.presence)) return setPresence(payload.presence);
  return Promise.resolve();
}

/**
 * Syncs the tray once now and again whenever the signed-in flag or the preference
 * changes. Failures are logged and ignored. Returns the unsubscribe.
 */
export function keepTrayMenuInStep(): () => void {
  if (!isInHost()) return () => undefined;
  let last: string | null = null;
  const sync = () => {
    const isAuthenticated = useAuthStore.getState().isAuthenticated;
    const preference = usePresenceStore.getState().preference;
    const key = `${isAuthenticated}:${preference}`;
    if (key === last) return;
    last = key;
    syncTrayMenuState(isAuthenticated, preference).catch((error) => console.warn('[app] tray menu sync failed', errorText(error)));
  };
  sync();
  const offAuth = useAuthStore.subscribe(sync);
  const offPresence = usePresenceStore.subscribe(sync);
  return () => {
    offAuth();
    offPresence();
  };
}
