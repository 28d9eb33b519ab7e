// @vitest-environment jsdom
// @vitest-environment-options {"jsdom":{"console":true}}
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { AxiosError } from 'axios';
import { useAuthStore } from '../session/store';
import type { AuthSession } from '../auth/types';
import { authApi } from './auth';
import { authorizedFetch } from './authorizedFetch';
import { setRestBaseUrl } from './base';
import { friendsApi } from './friends';
import { api } from './http';
import { inviteApi } from './invites';
import { messageApi } from './messages';
import { bindRealtimeControl } from './realtime';
import { serverApi } from './servers';
import { getValidAccessToken } from './session';
import { installSessionStorageBackend, localSessionBackend, setSessionStorageBackend } from '../session/storage';
import { setPageReloader } from '../session/store';
import { makeToken, startLocalService, type LocalService, type RecordedRequest } from '../../testing/localService';

let service: LocalService;
let reload: Mock<() => void>;
let restart: Mock<() => void>;

const user = {
  id: 'u1',
  username: 'night.owl',
  displayName: 'Night Owl',
  email: 'owl@example.test',
  avatarUrl: null,
  status: 'online' as const,
  isPlatformAdmin: false,
  allowDirectMessagesFromNonFriends: true,
};

function sessionWith(accessToken: string, refreshToken = 'refresh-2'): AuthSession {
  return { user, accessToken, refreshToken };
}

function signIn(accessToken: string, refreshToken: string | null = 'refresh-1') {
  localStorage.setItem('accessToken', accessToken);
  if (refreshToken !== null) localStorage.setItem('refreshToken', refreshToken);
  localStorage.setItem('user', JSON.stringify(user));
  sessionStorage.setItem('parlint.voice.resume', '{"scope":"channel","roomId":"c1","serverId":"s1"}');
}

const bearer = (token: string) => `Bearer ${token}`;
const refreshCalls = () => service.hits('/auth/refresh');

/** Servers list: only the `valid` token is accepted. */
function acceptOnly(valid: string, refresh: (r: RecordedRequest) => { status: number; body?: unknown } | 'drop') {
  service.handle((r) => {
    if (r.url === '/api/auth/refresh') return refresh(r);
    return r.authorization === bearer(valid)
      ? { status: 200, body: [] }
      : { status: 401, body: { code: 'auth.authentication_required', message: 'Sign in.' } };
  });
}

beforeAll(async () => {
  // jsdom reports the deliberately dropped connections on the console.
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  service = await startLocalService();
  setRestBaseUrl(`${service.origin}/api`);
});
afterAll(async () => {
  bindRealtimeControl(null);
  vi.restoreAllMocks();
  await service.close();
});

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  service.requests.length = 0;
  useAuthStore.setState({ user: null, isAuthenticated: false });
  reload = vi.fn<() => void>();
  setPageReloader(reload);
  restart = vi.fn<() => void>();
  bindRealtimeControl({ stop: vi.fn(), restart });
});

describe('token lifecycle', () => {
  it('refreshes once for ten concurrent requests with a token expiring in 30 s, and all carry the new token', async () => {
    const fresh = makeToken(3600, 'fresh');
    signIn(makeToken(30));
    acceptOnly(fresh, () => ({ status: 200, body: sessionWith(fresh) }));

    await Promise.all(Array.from({ length: 10 }, () => serverApi.getAll()));

    expect(refreshCalls()).toHaveLength(1);
    expect(refreshCalls()[0].body).toEqual({ token: 'refresh-1' });
    const served = service.hits('/servers');
    expect(served).toHaveLength(10);
    expect(served.every((r) => r.authorization === bearer(fresh))).toBe(true);
    expect(localStorage.getItem('accessToken')).toBe(fresh);
    expect(localStorage.getItem('refreshToken')).toBe('refresh-2');
    expect(useAuthStore.getState()).toMatchObject({ isAuthenticated: true, user: { id: 'u1' } });
    // A proactive refresh does not restart the hub.
    expect(restart).not.toHaveBeenCalled();
  });

  it('a refresh asked while the keyring is still opening waits for it and spends the keyring token', async () => {
    const fresh = makeToken(3600, 'fresh');
    signIn(makeToken(30), null);
    acceptOnly(fresh, () => ({ status: 200, body: sessionWith(fresh) }));
    let open!: () => void;
    const keyringToken = 'refresh-in-keyring';
    installSessionStorageBackend(
      new Promise((resolve) => {
        open = () =>
          resolve({ ...localSessionBackend, read: (key) => (key === 'refreshToken' ? keyringToken : localSessionBackend.read(key)) });
      }),
    );
    try {
      const answered = serverApi.getAll();
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(refreshCalls()).toHaveLength(0);
      open();
      await answered;
      expect(refreshCalls().map((r) => r.body)).toEqual([{ token: keyringToken }]);
    } finally {
      setSessionStorageBackend(null);
    }
  });

  it('uses a token without exp as it is; the first 401 refreshes, resends once and restarts the hub once', async () => {
    const stale = makeToken(null, 'stale');
    const fresh = makeToken(null, 'fresh');
    signIn(stale);
    acceptOnly(fresh, () => ({ status: 200, body: sessionWith(fresh) }));

    await Promise.all([serverApi.getAll(), serverApi.getAll(), friendsApi.getOverview()]);

    const served = service.requests.filter((r) => r.url !== '/api/auth/refresh');
    expect(served.filter((r) => r.authorization === bearer(stale))).toHaveLength(3);
    expect(served.filter((r) => r.authorization === bearer(fresh))).toHaveLength(3);
    expect(refreshCalls()).toHaveLength(1);
    await vi.waitFor(() => expect(restart).toHaveBeenCalledTimes(1));
  });

  it('a 401 from the refresh call itself signs out without another refresh', async () => {
    signIn(makeToken(null));
    acceptOnly('never', () => ({ status: 401, body: { code: 'auth.refresh_token_invalid', message: 'invalid' } }));

    void serverApi.getAll();

    await vi.waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(refreshCalls()).toHaveLength(1);
    expect(localStorage.getItem('accessToken')).toBeNull();
    expect(localStorage.getItem('refreshToken')).toBeNull();
    expect(localStorage.getItem('user')).toBeNull();
    expect(sessionStorage.getItem('parlint.voice.resume')).toBeNull();
  });

  it('a second 401 after a refresh rejects to the caller without a third attempt and without signing out', async () => {
    const fresh = makeToken(null, 'fresh');
    signIn(makeToken(null));
    acceptOnly('never', () => ({ status: 200, body: sessionWith(fresh) }));

    const error = await serverApi.getAll().catch((e: unknown) => e);

    expect((error as AxiosError).response?.status).toBe(401);
    expect(service.hits('/servers')).toHaveLength(2);
    expect(refreshCalls()).toHaveLength(1);
    expect(reload).not.toHaveBeenCalled();
    expect(localStorage.getItem('accessToken')).toBe(fresh);
  });

  it('with no refresh token the first 401 clears the session and reloads the page', async () => {
    signIn(makeToken(null), null);
    acceptOnly('never', () => ({ status: 500 }));

    void serverApi.getAll();

    await vi.waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(refreshCalls()).toHaveLength(0);
    expect(localStorage.getItem('accessToken')).toBeNull();
  });

  it.each([
    ['a 5xx answer', { status: 503, body: { code: 'service.unavailable', message: 'busy' } }],
    ['a network failure', 'drop'],
  ] as const)('%s of the refresh rejects the waiting requests with their error and keeps the session', async (_name, refreshAnswer) => {
    const stale = makeToken(null, 'stale');
    signIn(stale);
    acceptOnly('never', () => refreshAnswer);

    const errors = await Promise.all([serverApi.getAll(), serverApi.getAll()].map((p) => p.catch((e: unknown) => e)));

    for (const error of errors) {
      expect((error as AxiosError).response?.status).toBe(401);
      expect((error as AxiosError).config?.url).toBe('/servers');
    }
    expect(refreshCalls()).toHaveLength(1);
    expect(reload).not.toHaveBeenCalled();
    expect(localStorage.getItem('accessToken')).toBe(stale);
    expect(localStorage.getItem('refreshToken')).toBe('refresh-1');
  });

  it('a refresh that ends after sign-out does not bring the session back', async () => {
    signIn(makeToken(null));
    let answerRefresh: () => void = () => undefined;
    const refreshArrived = new Promise<void>((arrived) => {
      service.handle((r) => {
        if (r.url !== '/api/auth/refresh') return { status: 401, body: { code: 'auth.authentication_required', message: 'x' } };
        arrived();
        return new Promise((answer) => {
          answerRefresh = () => answer({ status: 200, body: sessionWith(makeToken(null, 'late')) });
        });
      });
    });

    const request = serverApi.getAll().catch((e: unknown) => e);
    await refreshArrived;
    await useAuthStore.getState().logout();
    answerRefresh();

    expect(((await request) as AxiosError).response?.status).toBe(401);
    expect(localStorage.getItem('accessToken')).toBeNull();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    expect(reload).not.toHaveBeenCalled();
  });

  it('keeps sending a token that has not run out when the refresh cannot reach the service', async () => {
    const expiring = makeToken(30, 'expiring');
    signIn(expiring);
    acceptOnly(expiring, () => 'drop');

    await serverApi.getAll();

    expect(service.hits('/servers')[0].authorization).toBe(bearer(expiring));
    expect(reload).not.toHaveBeenCalled();
  });

  it('without a stored access token sends no Authorization and does not refresh', async () => {
    localStorage.setItem('refreshToken', 'refresh-1');
    expect(await getValidAccessToken()).toBeNull();
    service.handle(() => ({ status: 200, body: { documents: [] } }));
    await api.get('/legal/catalog');
    expect(service.requests.map((r) => [r.url, r.authorization])).toEqual([['/api/legal/catalog', null]]);
  });
});

describe('platform-wide ban', () => {
  it.each([
    ['platform-wide', 'This account is restricted platform-wide.', true],
    ['platform genelinde', 'Hesabın platform genelinde kısıtlanmış.', true],
    ['another 403', 'You lack the ManageRoles permission.', false],
  ])('%s', async (_name, message, signsOut) => {
    signIn(makeToken(null));
    service.handle(() => ({ status: 403, body: { code: 'auth.platform_banned', message } }));

    const error = await serverApi.getAll().catch((e: unknown) => e);

    expect((error as AxiosError).response?.status).toBe(403);
    expect(reload).toHaveBeenCalledTimes(signsOut ? 1 : 0);
    expect(localStorage.getItem('accessToken') === null).toBe(signsOut);
  });
});

describe('sign-in calls', () => {
  it.each([
    ['login', () => authApi.login({ identifier: 'night.owl', password: 'wrong-password' })],
    ['register', () => authApi.register({ username: 'owl', email: 'o@example.test', password: '12345678', acceptedLegalDocuments: [] })],
    ['exchangeHandoff', () => authApi.exchangeHandoff('one-time')],
  ])('a 401 from %s goes to the caller, not into session recovery', async (_name, call) => {
    signIn(makeToken(null));
    service.handle((r) =>
      r.url === '/api/auth/refresh'
        ? { status: 200, body: sessionWith(makeToken(null, 'fresh')) }
        : { status: 401, body: { code: 'auth.invalid_credentials', message: 'Wrong.' } },
    );

    const error = await call().catch((e: unknown) => e);

    expect((error as AxiosError).response?.data).toMatchObject({ code: 'auth.invalid_credentials' });
    expect(refreshCalls()).toHaveLength(0);
    expect(reload).not.toHaveBeenCalled();
  });

  it('ending a declined session sends that session\'s own token, not the signed-in one', async () => {
    const current = makeToken(3600, 'current');
    const declined = makeToken(3600, 'declined');
    signIn(current);
    service.handle(() => ({ status: 204 }));

    await authApi.endSession({ accessToken: declined, refreshToken: 'declined-refresh' });

    expect(service.requests.map((r) => [r.method, r.url, r.authorization])).toEqual([['POST', '/api/auth/logout', bearer(declined)]]);
    expect(localStorage.getItem('accessToken')).toBe(current);
  });
});

describe('path parameters', () => {
  const hostile = '../friends/requests/x/accept?y=';
  const encoded = '..%2Ffriends%2Frequests%2Fx%2Faccept%3Fy%3D';

  it.each([
    ['serverApi.deleteInvite', () => serverApi.deleteInvite('s1', hostile), 'DELETE', `/api/servers/s1/invites/${encoded}`],
    ['friendsApi.rejectRequest', () => friendsApi.rejectRequest(hostile), 'POST', `/api/friends/requests/${encoded}/reject`],
    [
      'messageApi.getMessages',
      () => messageApi.getMessages('c#1', { before: 'm&1' }),
      'GET',
      '/api/channels/c%231/messages?before=m%261&limit=50',
    ],
  ])('%s keeps each value inside its own segment', async (_name, call, method, url) => {
    service.handle(() => ({ status: 200, body: {} }));
    await call();
    expect(service.requests.map((r) => [r.method, r.url])).toEqual([[method, url]]);
  });

  it.each(['..', '.', ''])('refuses the value %j without sending anything', async (value) => {
    await expect(serverApi.kickMember('s1', value)).rejects.toThrow(/Invalid path parameter/);
    expect(service.requests).toHaveLength(0);
  });

  it.each(['..', '.', '', hostile, 'ab cd', 'x'.repeat(65), 'çay'])('sends no invite request for the code %j', async (code) => {
    await expect(inviteApi.join(code)).rejects.toThrow('The invite code is invalid.');
    await expect(inviteApi.get(code)).rejects.toThrow('The invite code is invalid.');
    expect(service.requests).toHaveLength(0);
  });
});

describe('authorizedFetch', () => {
  it('resends once after a forced refresh and returns null without a token', async () => {
    const stale = makeToken(3600, 'stale');
    const fresh = makeToken(3600, 'fresh');
    expect(await authorizedFetch('/users/me', { method: 'PATCH', body: '{}' })).toBeNull();
    expect(service.requests).toHaveLength(0);

    signIn(stale);
    acceptOnly(fresh, () => ({ status: 200, body: sessionWith(fresh) }));
    const response = await authorizedFetch('/users/me', { method: 'PATCH', headers: { 'Content-Type': 'application/json' }, body: '{}' });

    expect(response?.status).toBe(200);
    expect(service.requests.map((r) => [r.url, r.authorization])).toEqual([
      ['/api/users/me', bearer(stale)],
      ['/api/auth/refresh', null],
      ['/api/users/me', bearer(fresh)],
    ]);
    await vi.waitFor(() => expect(restart).toHaveBeenCalledTimes(1));
  });
});
