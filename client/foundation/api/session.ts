import axios from 'axios';
import type { AuthSession } from '../auth/types';
import { forceLogout, signOutAndReload, storeSession } from '../session/store';
import { ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, readStoredToken, sessionStorageReady } from '../session/storage';
import { restBaseUrl } from './base';
import { requestRealtimeRestart } from './realtime';
import { isTokenExpiring } from './token';

export { forceLogout, signOutAndReload };

/** How a refresh ended; only `rejected` (a 4xx answer) means the session is over. */
export type RefreshOutcome =
  | { kind: 'session'; session: AuthSession }
  | { kind: 'missing' }
  | { kind: 'rejected'; error: unknown }
  | { kind: 'unavailable'; error: unknown };

// A bare client: the refresh call must not be decorated or recover from its own 401.
const refreshClient = axios.create({ headers: { 'Content-Type': 'application/json' } });

let inFlight: Promise<RefreshOutcome> | null = null;
let restartAfterRefresh = false;

function isAuthSession(value: unknown): value is AuthSession {
  if (!value || typeof value !== 'object') return false;
  const candidate = value as Partial<AuthSession>;
  return (
    typeof candidate.accessToken === 'string' &&
    candidate.accessToken.trim() !== '' &&
    typeof candidate.refreshToken === 'string' &&
    candidate.refreshToken.trim() !== '' &&
    !!candidate.user &&
    typeof candidate.user === 'object'
  );
}

/**
 * The single-flight refresh with its outcome. Every concurrent caller shares one POST so the
 * stored refresh token is spent once.
 */
export function refreshSessionOutcome(options: { restartRealtime?: boolean } = {}): Promise<RefreshOutcome> {
  // The keyring holding the refresh token may still be opening at start-up.
  const opening = sessionStorageReady();
  if (opening) return opening.then(() => refreshSessionOutcome(options));
  const refreshToken = readStoredToken(REFRESH_TOKEN_KEY);
  if (!refreshToken) return Promise.resolve({ kind: 'missing' });
  // Sticky: a caller that joins someone else's refresh still gets its hub restart.
  if (options.restartRealtime) restartAfterRefresh = true;
  if (inFlight) return inFlight;

  const run = async (): Promise<RefreshOutcome> => {
    try {
      const response = await refreshClient.post<unknown>(`${restBaseUrl()}/auth/refresh`, { token: refreshToken });
      if (!isAuthSession(response.data)) {
        throw new Error('The refresh answer holds no session.');
      }
      // Signed out (or in as someone else) while the refresh ran: its answer belongs to a
      // session that is gone and must not come back.
      if (readStoredToken(REFRESH_TOKEN_KEY) !== refreshToken) {
        return { kind: 'unavailable', error: new Error('The session changed during the refresh.') };
      }
      storeSession(response.data);
      if (restartAfterRefresh) {
        restartAfterRefresh = false;
        requestRealtimeRestart();
      }
      return { kind: 'session', session: response.data };
    } catch (error) {
      restartAfterRefresh = false;
      const status = axios.isAxiosError(error) ? error.response?.status : undefined;
      if (status !== undefined && status >= 400 && status < 500) return { kind: 'rejected', error };
      // Network failures and service faults say nothing about the session: keep it.
      return { kind: 'unavailable', error };
    } finally {
      inFlight = null;
    }
  };
  inFlight = run();
  return inFlight;
}

export async function refreshSession(options: { restartRealtime?: boolean } = {}): Promise<AuthSession | null> {
  const outcome = await refreshSessionOutcome(options);
  return outcome.kind === 'session' ? outcome.session : null;
}

export interface AccessTokenOptions {
  forceRefresh?: boolean;
  minValiditySeconds?: number;
  restartRealtime?: boolean;
}

export async function getValidAccessToken(options: AccessTokenOptions = {}): Promise<string | null> {
  const { forceRefresh = false, minValiditySeconds = 60, restartRealtime = false } = options;
  const token = readStoredToken(ACCESS_TOKEN_KEY);
  if (!token) return null;
  if (!forceRefresh && !isTokenExpiring(token, minValiditySeconds)) return token;

  const outcome = await refreshSessionOutcome({ restartRealtime });
  if (outcome.kind === 'session') return outcome.session.accessToken;
  // The service could not be asked: a token that has not run out yet still serves.
  if (outcome.kind === 'unavailable' && !forceRefresh && !isTokenExpiring(token, 0)) return token;
  return null;
}
