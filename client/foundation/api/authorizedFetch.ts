import { restBaseUrl } from './base';
import { getValidAccessToken } from './session';

export interface AuthorizedFetchOptions {
  minValiditySeconds?: number;
  retryUnauthorized?: boolean;
  restartRealtimeOnRefresh?: boolean;
}

function resolveAddress(input: string): string {
  // A path such as "/users/me" is relative to the REST base.
  return input.startsWith('/') && !input.startsWith('//') ? `${restBaseUrl()}${input}` : input;
}

function withBearer(init: RequestInit | undefined, token: string): RequestInit {
  const headers = new Headers(init?.headers);
  headers.set('Authorization', `Bearer ${token}`);
  return { ...init, headers };
}

/**
 * A platform fetch with a bearer token, for the few calls made outside `api`.
 * Null when no token could be obtained; nothing is sent then.
 */
export async function authorizedFetch(
  input: string,
  init?: RequestInit,
  options: AuthorizedFetchOptions = {},
): Promise<Response | null> {
  const { minValiditySeconds = 60, retryUnauthorized = true, restartRealtimeOnRefresh = true } = options;
  const address = resolveAddress(input);
  const token = await getValidAccessToken({ minValiditySeconds });
  if (!token) return null;

  const first = await fetch(address, withBearer(init, token));
  if (first.status !== 401 || !retryUnauthorized) return first;

  const fresh = await getValidAccessToken({
    forceRefresh: true,
    minValiditySeconds: 0,
    restartRealtime: restartRealtimeOnRefresh,
  });
  if (!fresh) return first;
  return fetch(address, withBearer(init, fresh));
}
