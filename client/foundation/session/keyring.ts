// The refresh token at rest inside the desktop app: the desktop keyring (the host's `secret:*`
// operations) while one answers, local storage otherwise (headless desktop, locked or missing
// keyring). The token is read once at start-up and kept in memory; writes reach the keyring in
// order. Whichever place holds the token, the other is emptied, so it never lies in clear next
// to a keyring copy.
import { callPlatform } from '../host';
import { localSessionBackend, REFRESH_TOKEN_KEY, type SessionStorageBackend } from './storage';

export type PlatformCall = <T>(operation: string, args?: Record<string, unknown>) => Promise<T>;

type Answer<T> = { ok: true; value: T } | { ok: false };

export async function createKeyringSessionBackend(call: PlatformCall = callPlatform): Promise<SessionStorageBackend> {
  const ask = async <T>(operation: string, args?: Record<string, unknown>): Promise<Answer<T>> => {
    try {
      return { ok: true, value: await call<T>(operation, args) };
    } catch (error) {
      // The host's text says why (unavailable, locked); never the token.
      console.warn(`[session] keyring ${operation} failed: ${error instanceof Error ? error.message : String(error)}`);
      return { ok: false };
    }
  };

  const loaded = await ask<string | null>('secret:load_refresh_token');
  let inKeyring = loaded.ok;
  let token: string | null = loaded.ok && typeof loaded.value === 'string' && loaded.value.trim() !== '' ? loaded.value : null;
  let queue: Promise<void> = Promise.resolve();

  const store = (value: string): void => {
    token = value;
    queue = queue.then(async () => {
      const saved = await ask<null>('secret:store_refresh_token', { token: value });
      if (token !== value) return; // a later write or a sign-out decides
      if (saved.ok) {
        localSessionBackend.remove(REFRESH_TOKEN_KEY);
      } else {
        // The keyring went away: keep the token where the next start finds it.
        inKeyring = false;
        localSessionBackend.write(REFRESH_TOKEN_KEY, value);
      }
    });
  };

  if (inKeyring) {
    const local = localSessionBackend.read(REFRESH_TOKEN_KEY);
    // A token an earlier run kept in local storage moves into the keyring.
    if (!token && local) store(local);
    else if (local) localSessionBackend.remove(REFRESH_TOKEN_KEY);
    await queue;
  }

  return {
    read(key) {
      return key === REFRESH_TOKEN_KEY && inKeyring ? token : localSessionBackend.read(key);
    },
    write(key, value) {
      if (key === REFRESH_TOKEN_KEY && inKeyring) store(value);
      else localSessionBackend.write(key, value);
    },
    remove(key) {
      localSessionBackend.remove(key);
      if (key !== REFRESH_TOKEN_KEY) return;
      token = null;
      queue = queue.then(async () => {
        await ask<null>('secret:clear_refresh_token');
      });
    },
  };
}
