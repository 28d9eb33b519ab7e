// The refresh token at rest. Inside the desktop host it lives in the desktop keyring (the
// Secret Service, through the host's `secret:*` operations); when no keyring answers
// (headless desktop, locked or missing keyring) and in a browser tab it stays in local
// storage, as before. Whichever place holds it, the other one is emptied, so the token is
// never kept in clear next to a keyring copy.
//
// The keyring is asked on every call rather than once: one locked at start-up may be
// unlocked later. A failed call costs one quick bus round trip.
import { callPlatform, isInHost } from '../host';
import { REFRESH_TOKEN_KEY, readStoredToken, removeStorage, writeStorage } from '../api/storage';

/** Where the session keeps its refresh token. Every operation settles; none throws. */
export interface RefreshTokenStorage {
  load(): Promise<string | null>;
  store(token: string): Promise<void>;
  clear(): Promise<void>;
}

/** Local storage only: browser tabs and tests. */
export const localRefreshTokenStorage: RefreshTokenStorage = {
  load: async () => readStoredToken(REFRESH_TOKEN_KEY),
  store: async (token) => writeStorage(REFRESH_TOKEN_KEY, token),
  clear: async () => removeStorage(REFRESH_TOKEN_KEY),
};

type KeyringAnswer<T> = { ok: true; value: T } | { ok: false };

async function keyring<T>(operation: string, args?: Record<string, unknown>): Promise<KeyringAnswer<T>> {
  try {
    return { ok: true, value: await callPlatform<T>(operation, args) };
  } catch (error) {
    // The host's text says why (unavailable, locked); never the token.
    console.warn(`[auth] keyring ${operation} failed: ${(error as Error).message}`);
    return { ok: false };
  }
}

/** The keyring through the host, local storage when it does not answer. */
export const keyringRefreshTokenStorage: RefreshTokenStorage = {
  async load() {
    const stored = await keyring<string | null>('secret:load_refresh_token');
    if (!stored.ok) return readStoredToken(REFRESH_TOKEN_KEY);
    if (stored.value) {
      removeStorage(REFRESH_TOKEN_KEY);
      return stored.value;
    }
    // A token an earlier run left in local storage moves into the keyring.
    const local = readStoredToken(REFRESH_TOKEN_KEY);
    if (local && (await keyring<null>('secret:store_refresh_token', { token: local })).ok) removeStorage(REFRESH_TOKEN_KEY);
    return local;
  },
  async store(token) {
    if ((await keyring<null>('secret:store_refresh_token', { token })).ok) removeStorage(REFRESH_TOKEN_KEY);
    else writeStorage(REFRESH_TOKEN_KEY, token);
  },
  async clear() {
    removeStorage(REFRESH_TOKEN_KEY);
    await keyring<null>('secret:clear_refresh_token');
  },
};

/** The storage for this page: the keyring inside the host, local storage in a browser tab. */
export function refreshTokenStorage(): RefreshTokenStorage {
  return isInHost() ? keyringRefreshTokenStorage : localRefreshTokenStorage;
}
