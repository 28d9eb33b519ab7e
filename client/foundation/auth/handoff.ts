import { authApi } from '../api/auth';
import { ACCESS_TOKEN_KEY, readStoredToken } from '../session/storage';
import type { AuthSession, SessionUser } from './types';
import { useAuthStore } from '../session/store';

/** Asks the signed-in person whether the handoff may replace their account. */
export type ConfirmAccountSwitch = (current: SessionUser, next: SessionUser) => Promise<boolean>;

/**
 * Signs in with a one-time handoff code. Any web page can open a sign-in link, so while
 * someone is signed in the switch happens only when `confirmSwitch` says yes (without it,
 * never); a declined session is ended at the service. On a switch the current person is
 * signed out completely first, so nothing of their session mixes with the new one; a
 * failed exchange leaves them signed in. Resolves to null when the switch was declined.
 */
export async function exchangeHandoff(code: string, confirmSwitch?: ConfirmAccountSwitch): Promise<AuthSession | null> {
  const trimmed = code.trim();
  if (!trimmed) throw new Error('The sign-in code is empty.');
  const session = await authApi.exchangeHandoff(trimmed);
  const before = useAuthStore.getState();
  if (before.isAuthenticated && before.user) {
    const confirmed = confirmSwitch ? await confirmSwitch(before.user, session.user) : false;
    if (!confirmed) {
      authApi.endSession(session).catch((error) => console.warn('[app] ending the declined session failed', error));
      return null;
    }
  }
  const auth = useAuthStore.getState();
  if (auth.isAuthenticated || auth.user || readStoredToken(ACCESS_TOKEN_KEY)) await auth.logout();
  useAuthStore.getState().setAuth(session.user, session.accessToken, session.refreshToken);
  return session;
}
