// Session keys in local storage. Storage may be unavailable (private modes, tests):
// reads then see nothing and writes are dropped.

export const ACCESS_TOKEN_KEY = 'accessToken';
export const REFRESH_TOKEN_KEY = 'refreshToken';
export const USER_KEY = 'user';
export const VOICE_RESUME_KEY = 'parlint.voice.resume';

function local(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function session(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

export function readStorage(key: string): string | null {
  try {
    return local()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    local()?.setItem(key, value);
  } catch {
    // Quota or disabled storage: the session lives in memory only.
  }
}

export function removeStorage(key: string): void {
  try {
    local()?.removeItem(key);
  } catch {
    // Nothing stored that could be removed.
  }
}

export function removeSessionStorage(key: string): void {
  try {
    session()?.removeItem(key);
  } catch {
    // Nothing stored that could be removed.
  }
}

/** A stored token, trimmed; missing, empty and blank values read as absent. */
export function readStoredToken(key: typeof ACCESS_TOKEN_KEY | typeof REFRESH_TOKEN_KEY): string | null {
  const value = readStorage(key)?.trim();
  return value ? value : null;
}
