// Signing in over REST, shared by the tests and the benchmarks.
import type { Page } from '@playwright/test';
import { api, type RegisteredUser } from './service';

/** Signs in with a user name (or e-mail) and password; throws with the service's answer on failure. */
export async function signIn(origin: string, identifier: string, password: string): Promise<RegisteredUser> {
  const res = await api(origin)<RegisteredUser>('POST', '/auth/login', { identifier, password });
  if (res.status !== 200) throw new Error(`sign-in of ${identifier} failed: ${res.status} ${JSON.stringify(res.body)}`);
  return res.body;
}

export interface StoredSession {
  accessToken: string;
  refreshToken: string;
  user: unknown;
}

/**
 * Every page of `target` (a context or one page) opens signed in as `session` in `locale`,
 * as the client finds a stored session; a page that has a session already keeps it.
 */
export async function startSignedIn(
  target: { addInitScript: Page['addInitScript'] },
  session: StoredSession,
  locale: 'en' | 'tr' = 'en',
): Promise<void> {
  await target.addInitScript(
    ({ s, l }) => {
      if (localStorage.getItem('accessToken')) return;
      localStorage.setItem('accessToken', s.accessToken);
      localStorage.setItem('refreshToken', s.refreshToken);
      localStorage.setItem('user', JSON.stringify(s.user));
      localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: l }, version: 0 }));
    },
    { s: session, l: locale },
  );
}

/** Signs in every account of the service's demo seed: sessions by user name. */
export async function signInDemoAccounts<T = RegisteredUser>(service: {
  origin: string;
  demoAccounts: { username: string; password: string }[];
}): Promise<Record<string, T>> {
  const sessions: Record<string, T> = {};
  for (const account of service.demoAccounts) sessions[account.username] = (await signIn(service.origin, account.username, account.password)) as T;
  return sessions;
}
