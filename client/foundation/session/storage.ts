// Where the session is kept between starts. The keys stay those of earlier versions so a
// stored session survives an update. A platform keyring can replace the backend (for the
// refresh token, say) without anyone else changing: every read and write goes through here.
import { readItem, removeItem, writeItem } from '../browserStorage';

export const ACCESS_TOKEN_KEY = 'accessToken';
export const REFRESH_TOKEN_KEY = 'refreshToken';
export const USER_KEY = 'user';
/** Session storage: the voice room to rejoin after a reload; dropped on sign-out. */
export const VOICE_RESUME_KEY = 'parlint.voice.resume';

export type SessionKey = typeof ACCESS_TOKEN_KEY | typeof REFRESH_TOKEN_KEY | typeof USER_KEY;

/** Keeps the session's values; must never throw (a failed write keeps the session in memory). */
export interface SessionStorageBackend {
  read(key: SessionKey): string | null;
  write(key: SessionKey, value: string): void;
  remove(key: SessionKey): void;
}

export const localSessionBackend: SessionStorageBackend = {
  read: (key) => readItem('local', key),
  write: (key, value) => void writeItem('local', key, value),
  remove: (key) => removeItem('local', key),
};

let backend: SessionStorageBackend = localSessionBackend;
let pending: Promise<void> | null = null;

/** Replaces where the session is kept; null restores local storage. */
export function setSessionStorageBackend(next: SessionStorageBackend | null): void {
  backend = next ?? localSessionBackend;
  pending = null;
}

/**
 * Installs a backend that takes a while to open (a keyring asked over the bus). Until it is
 * open local storage answers, and `sessionStorageReady` lets the refresh wait for it; a backend
 * that fails to open leaves local storage in place.
 */
export function installSessionStorageBackend(opening: Promise<SessionStorageBackend>): void {
  const waiting: Promise<void> = opening.then(
    (next) => {
      if (pending === waiting) setSessionStorageBackend(next);
    },
    (error: unknown) => {
      console.warn('[session] storage backend failed to open', error);
      if (pending === waiting) pending = null;
    },
  );
  pending = waiting;
}

/** Null when the backend is open; otherwise settles once it is. */
export function sessionStorageReady(): Promise<void> | null {
  return pending;
}

export function readStorage(key: SessionKey): string | null {
  return backend.read(key);
}

export function writeStorage(key: SessionKey, value: string): void {
  backend.write(key, value);
}

export function removeStorage(key: SessionKey): void {
  backend.remove(key);
}

/** A stored token, trimmed; missing, empty and blank values read as absent. */
export function readStoredToken(key: typeof ACCESS_TOKEN_KEY | typeof REFRESH_TOKEN_KEY): string | null {
  const value = readStorage(key)?.trim();
  return value ? value : null;
}

/** The stored user record as an object, or null. */
export function readStoredUser(): Record<string, unknown> | null {
  const stored = readStorage(USER_KEY);
  if (!stored) return null;
  try {
    const parsed: unknown = JSON.parse(stored);
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function writeStoredSession(accessToken: string, refreshToken: string, user: unknown): void {
  writeStorage(ACCESS_TOKEN_KEY, accessToken);
  writeStorage(REFRESH_TOKEN_KEY, refreshToken);
  writeStorage(USER_KEY, JSON.stringify(user));
}

export function clearStoredSession(): void {
  removeStorage(ACCESS_TOKEN_KEY);
  removeStorage(REFRESH_TOKEN_KEY);
  removeStorage(USER_KEY);
  removeItem('session', VOICE_RESUME_KEY);
}
