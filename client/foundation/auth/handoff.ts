import { authApi } from '../api/auth';
import { ACCESS_TOKEN_KEY, readStoredToken } from '../session/storage';
import type { AuthSession } from './types';
import { useAuthStore } from '../session/store';

/**
 * Signs in with a one-time handoff code. Someone already signed in is signed out
 * completely first, so nothing of their session mixes with the new one; a failed
 * exchange leaves them signed in.
 */
export async function exchangeHandoff(code: string): Promise<AuthSession> {
  const trimmed = code.trim();
  if (!trimmed) throw new Error('The sign-in code is empty.');
  const session = await authApi.exchangeHandoff(trimmed);
  const auth = useAuthStore.getState();
  if (auth.isAuthenticated || auth.user || readStoredToken(ACCESS_TOKEN_KEY)) await auth.logout();
  useAuthStore.getState().setAuth(session.user, session.accessToken, session.refreshToken);
  return session;
}
