// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createKeyringSessionBackend, type PlatformCall } from './keyring';
import { installSessionStorageBackend, readStorage, REFRESH_TOKEN_KEY, sessionStorageReady, setSessionStorageBackend, writeStorage } from './storage';

/** A keyring that answers (or not) and records what it was asked. */
function fakeKeyring(initial: string | null, answers = true) {
  const state = { token: initial, answers, calls: [] as string[] };
  const call: PlatformCall = async <T>(operation: string, args?: Record<string, unknown>) => {
    state.calls.push(operation);
    await Promise.resolve();
    if (!state.answers) throw new Error('Anahtar zinciri kullanılamıyor.');
    if (operation === 'secret:load_refresh_token') return state.token as T;
    if (operation === 'secret:store_refresh_token') state.token = String(args?.token);
    if (operation === 'secret:clear_refresh_token') state.token = null;
    return null as T;
  };
  return { state, call };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  setSessionStorageBackend(null);
  vi.restoreAllMocks();
});

describe('the refresh token at rest', () => {
  it.each([
    // name, keyring token, keyring answers, local token, expected read, keyring after, local after
    ['the keyring holds it: local storage is emptied', 'rt-k', true, 'rt-old', 'rt-k', 'rt-k', null],
    ['an earlier run left it in local storage: it moves into the keyring', null, true, 'rt-l', 'rt-l', 'rt-l', null],
    ['no keyring answers: local storage keeps it', null, false, 'rt-l', 'rt-l', null, 'rt-l'],
    ['nothing anywhere', null, true, null, null, null, null],
  ] as const)('%s', async (_name, keyringToken, answers, localToken, read, keyringAfter, localAfter) => {
    const keyring = fakeKeyring(keyringToken, answers);
    if (localToken) localStorage.setItem(REFRESH_TOKEN_KEY, localToken);
    const backend = await createKeyringSessionBackend(keyring.call);
    await settle();
    expect(backend.read(REFRESH_TOKEN_KEY)).toBe(read);
    expect(keyring.state.token).toBe(keyringAfter);
    expect(localStorage.getItem(REFRESH_TOKEN_KEY)).toBe(localAfter);
  });

  it('keeps a rotated token in memory at once, in the keyring in order, and never in local storage', async () => {
    const keyring = fakeKeyring('rt-1');
    const backend = await createKeyringSessionBackend(keyring.call);
    backend.write(REFRESH_TOKEN_KEY, 'rt-2');
    backend.write(REFRESH_TOKEN_KEY, 'rt-3');
    expect(backend.read(REFRESH_TOKEN_KEY)).toBe('rt-3');
    await settle();
    expect(keyring.state.token).toBe('rt-3');
    expect(localStorage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    backend.write('user', '{"id":"u1"}');
    expect(localStorage.getItem('user')).toBe('{"id":"u1"}');
  });

  it('falls back to local storage when the keyring goes away mid-session, and sign-out clears both', async () => {
    const keyring = fakeKeyring('rt-1');
    const backend = await createKeyringSessionBackend(keyring.call);
    keyring.state.answers = false;
    backend.write(REFRESH_TOKEN_KEY, 'rt-2');
    await settle();
    expect(localStorage.getItem(REFRESH_TOKEN_KEY)).toBe('rt-2');
    expect(backend.read(REFRESH_TOKEN_KEY)).toBe('rt-2');
    keyring.state.answers = true;
    backend.remove(REFRESH_TOKEN_KEY);
    await settle();
    expect(backend.read(REFRESH_TOKEN_KEY)).toBeNull();
    expect(localStorage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    expect(keyring.state.token).toBeNull();
  });

  it('answers from local storage until the keyring opens, then from the keyring', async () => {
    let open!: () => void;
    const keyring = fakeKeyring('rt-k');
    installSessionStorageBackend(
      new Promise((resolve) => {
        open = () => resolve(createKeyringSessionBackend(keyring.call));
      }),
    );
    const ready = sessionStorageReady();
    expect(ready).not.toBeNull();
    writeStorage('accessToken', 'a');
    expect(readStorage(REFRESH_TOKEN_KEY)).toBeNull();
    open();
    await ready;
    expect(sessionStorageReady()).toBeNull();
    expect(readStorage(REFRESH_TOKEN_KEY)).toBe('rt-k');
    expect(localStorage.getItem('accessToken')).toBe('a');
  });
});
