import axios, { AxiosError, type InternalAxiosRequestConfig } from 'axios';
import { restBaseUrl } from './base';
import { getValidAccessToken, refreshSessionOutcome, forceLogout, signOutAndReload } from './session';

declare module 'axios' {
  interface AxiosRequestConfig {
    /**
     * Sign-in calls: a 401 or a ban answer belongs to the caller (wrong password, banned
     * account) and says nothing about a stored session.
     */
    skipSessionRecovery?: boolean;
    /** Set on the one resend after a refresh. */
    sessionRetried?: boolean;
  }
}

export const api = axios.create({
  headers: { 'Content-Type': 'application/json' },
});

/** Minimum validity of the token attached to each request. */
export const REQUEST_TOKEN_MIN_VALIDITY_SECONDS = 45;

const PLATFORM_BAN_FRAGMENTS = ['platform genelinde', 'platform-wide'];

export function isPlatformBanAnswer(status: number | undefined, body: unknown): boolean {
  if (status !== 403 || !body || typeof body !== 'object') return false;
  const message = (body as { message?: unknown }).message;
  return typeof message === 'string' && PLATFORM_BAN_FRAGMENTS.some((fragment) => message.includes(fragment));
}

async function decorate(config: InternalAxiosRequestConfig): Promise<InternalAxiosRequestConfig> {
  if (!config.baseURL) config.baseURL = restBaseUrl();
  // The resend after a refresh already carries the fresh token.
  if (config.sessionRetried) return config;
  const token = await getValidAccessToken({ minValiditySeconds: REQUEST_TOKEN_MIN_VALIDITY_SECONDS });
  if (token) config.headers.set('Authorization', `Bearer ${token}`);
  return config;
}

async function recover(error: unknown): Promise<unknown> {
  if (!(error instanceof AxiosError) || !error.config) throw error;
  const config = error.config;
  const status = error.response?.status;
  if (config.skipSessionRecovery) throw error;

  if (status === 401 && !config.sessionRetried && !(config.url ?? '').includes('/auth/refresh')) {
    config.sessionRetried = true;
    const outcome = await refreshSessionOutcome({ restartRealtime: true });
    if (outcome.kind === 'session') {
      config.headers.set('Authorization', `Bearer ${outcome.session.accessToken}`);
      return api.request(config);
    }
    // The service could not answer the refresh: the session may still be good.
    if (outcome.kind === 'unavailable') throw error;
    return forceLogout();
  }

  if (isPlatformBanAnswer(status, error.response?.data)) {
    await signOutAndReload();
  }
  throw error;
}

api.interceptors.request.use(decorate);
api.interceptors.response.use(undefined, recover);
