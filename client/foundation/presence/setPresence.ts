import { userApi } from '../api';
import { useAuthStore } from '../session/store';
import { showToast } from '../hub/features';
import { t } from '../i18n';
import type { PresenceStatus } from '../records';
import { useHubStatusStore } from '../stores/hubStatusStore';
import { useServerStore } from '../stores/serverStore';
import { effectivePresence } from './appearance';
import { isPresenceValue, usePresenceStore } from './preference';
import { errorText } from '../hub/diagnostics';

/**
 * The user picks a presence (user panel or tray). The choice is remembered first, so it
 * survives any failure below; while the hub is down the service is told "offline".
 */
export async function setPresence(value: PresenceStatus): Promise<void> {
  if (!isPresenceValue(value)) return;
  usePresenceStore.getState().setPreference(value);
  const auth = useAuthStore.getState();
  const user = auth.user;
  if (!auth.isAuthenticated || !user) return;
  const status = effectivePresence(useHubStatusStore.getState().status, value);
  auth.updateUser({ status });
  if (user.id) useServerStore.getState().updateMemberStatus(user.id, status);
  try {
    await userApi.updateMe({ status });
  } catch (error) {
    console.warn('[presence] update failed', errorText(error));
    showToast('error', t('presence.error.updateFailed'));
  }
}
