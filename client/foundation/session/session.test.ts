// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authApi } from '../api/auth';
import { exchangeHandoff } from '../auth/handoff';
import { registerStoreReset } from './resetRegistry';
import { useAuthStore } from './store';
import type { AuthSession, SessionUser } from '../auth/types';

const owl: SessionUser = {
  id: 'u1',
  username: 'night.owl',
  displayName: 'Night Owl',
  email: 'owl@example.test',
  avatarUrl: null,
  status: 'dnd',
  isPlatformAdmin: false,
  allowDirectMessagesFromNonFriends: false,
};

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  useAuthStore.setState({ user: null, isAuthenticated: false });
});
afterEach(() => vi.restoreAllMocks());

describe('initFromStorage', () => {
  it.each<[string, Record<string, string>, Partial<SessionUser> | null]>([
    ['a stored user without an access token stays signed out', { user: JSON.stringify(owl) }, null],
    ['a blank access token counts as absent', { user: JSON.stringify(owl), accessToken: '   ' }, null],
    ['a user that is not JSON counts as absent', { user: '{not json', accessToken: 'a' }, null],
    ['a complete user is restored as stored', { user: JSON.stringify(owl), accessToken: 'a' }, owl],
    [
      'missing fields take their defaults',
      { user: JSON.stringify({ id: 'u2', username: 'lark' }), accessToken: 'a' },
      { id: 'u2', username: 'lark', displayName: '', email: '', avatarUrl: null, status: 'offline', isPlatformAdmin: false, allowDirectMessagesFromNonFriends: true },
    ],
  ])('%s', (_name, stored, expected) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    useAuthStore.getState().initFromStorage();
    const state = useAuthStore.getState();
    expect(state.isAuthenticated).toBe(expected !== null);
    if (expected) expect(state.user).toEqual(expected);
  });

  it('updateUser merges, rewrites the stored user, and does nothing when signed out', () => {
    useAuthStore.getState().updateUser({ status: 'online' });
    expect(localStorage.getItem('user')).toBeNull();

    useAuthStore.getState().setAuth(owl, 'a', 'r');
    useAuthStore.getState().updateUser({ status: 'idle', displayName: 'Owl' });
    expect(useAuthStore.getState().user).toMatchObject({ status: 'idle', displayName: 'Owl', username: 'night.owl' });
    expect(JSON.parse(localStorage.getItem('user')!)).toMatchObject({ status: 'idle', displayName: 'Owl' });
  });
});

describe('logout', () => {
  it('leaves voice and stops the hub while the session is stored, then clears it and every store in order', async () => {
    const steps: string[] = [];
    const sessionStored = () => (localStorage.getItem('accessToken') ? 'stored' : 'cleared');
    const unregister = [
      // Registered out of order on purpose: the sign-out order is fixed, not the import order.
      registerStoreReset('servers', () => void steps.push(`servers:${sessionStored()}`)),
      registerStoreReset('hub', async () => void steps.push(`hub:${sessionStored()}`)),
      registerStoreReset('voiceSession', async () => void steps.push(`voiceSession:${sessionStored()}`)),
      registerStoreReset('presence', () => void steps.push(`presence:${sessionStored()}`)),
      registerStoreReset('channelMessages', () => {
        steps.push('channelMessages');
        throw new Error('broken store');
      }),
      registerStoreReset('laterFeature', () => void steps.push('laterFeature')),
    ];
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    useAuthStore.getState().setAuth(owl, 'a', 'r');
    sessionStorage.setItem('parlint.voice.resume', '{}');

    await Promise.all([useAuthStore.getState().logout(), useAuthStore.getState().logout()]);
    unregister.forEach((remove) => remove());

    expect(steps).toEqual([
      'voiceSession:stored',
      'hub:stored',
      'presence:cleared',
      'channelMessages',
      'servers:cleared',
      'laterFeature',
    ]);
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false });
    expect(['accessToken', 'refreshToken', 'user'].map((key) => localStorage.getItem(key))).toEqual([null, null, null]);
    expect(sessionStorage.getItem('parlint.voice.resume')).toBeNull();
  });
});

describe('sign-in handoff', () => {
  const lark: AuthSession = {
    user: { ...owl, id: 'u2', username: 'lark' },
    accessToken: 'lark-access',
    refreshToken: 'lark-refresh',
  };

  it('asks, naming both accounts, then signs the current user out completely before storing the new session', async () => {
    const seen: (string | null)[] = [];
    const remove = registerStoreReset('servers', () => void seen.push(localStorage.getItem('accessToken')));
    useAuthStore.getState().setAuth(owl, 'owl-access', 'owl-refresh');
    vi.spyOn(authApi, 'exchangeHandoff').mockResolvedValue(lark);
    const confirm = vi.fn(async () => {
      // Nothing changes while the question is open.
      expect(localStorage.getItem('accessToken')).toBe('owl-access');
      return true;
    });

    await exchangeHandoff(' one-time ', confirm);
    remove();

    expect(authApi.exchangeHandoff).toHaveBeenCalledWith('one-time');
    expect(confirm).toHaveBeenCalledWith(expect.objectContaining({ id: 'u1' }), expect.objectContaining({ id: 'u2' }));
    expect(seen).toEqual([null]);
    expect(useAuthStore.getState().user?.id).toBe('u2');
    expect(localStorage.getItem('accessToken')).toBe('lark-access');
  });

  it.each([
    ['declined', async () => false],
    ['nobody to ask', undefined],
  ] as const)('a switch that is %s keeps the current user and ends the other session', async (_name, confirm) => {
    useAuthStore.getState().setAuth(owl, 'owl-access', 'owl-refresh');
    vi.spyOn(authApi, 'exchangeHandoff').mockResolvedValue(lark);
    const end = vi.spyOn(authApi, 'endSession').mockResolvedValue();

    expect(await exchangeHandoff('one-time', confirm)).toBeNull();

    expect(useAuthStore.getState().user?.id).toBe('u1');
    expect(localStorage.getItem('accessToken')).toBe('owl-access');
    expect(end).toHaveBeenCalledWith(lark);
  });

  it('signed out, the handoff signs in without asking', async () => {
    vi.spyOn(authApi, 'exchangeHandoff').mockResolvedValue(lark);
    const confirm = vi.fn(async () => false);

    expect(await exchangeHandoff('one-time', confirm)).toEqual(lark);

    expect(confirm).not.toHaveBeenCalled();
    expect(useAuthStore.getState().user?.id).toBe('u2');
  });

  it('a failed exchange leaves the current user signed in', async () => {
    useAuthStore.getState().setAuth(owl, 'owl-access', 'owl-refresh');
    vi.spyOn(authApi, 'exchangeHandoff').mockRejectedValue(new Error('auth.handoff_code_invalid'));

    await expect(exchangeHandoff('used-code')).rejects.toThrow();

    expect(useAuthStore.getState().user?.id).toBe('u1');
    expect(localStorage.getItem('accessToken')).toBe('owl-access');
  });
});
