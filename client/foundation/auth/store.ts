import { create } from 'zustand';
import { clearStoredSession } from '../api/session';
import { ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, USER_KEY, readStorage, readStoredToken, writeStorage } from '../api/storage';
import type { PresenceStatus } from '../records';
import { runStoreResets } from './resetRegistry';
import type { SessionUser } from './types';

export interface AuthState {
  user: SessionUser | null;
  isAuthenticated: boolean;
  setAuth(user: SessionUser, accessToken: string, refreshToken: string): void;
  updateUser(fields: Partial<SessionUser>): void;
  initFromStorage(): void;
  logout(): Promise<void>;
}

const PRESENCE_VALUES: readonly PresenceStatus[] = ['online', 'idle', 'dnd', 'offline'];

/** A stored user with every missing or mistyped field at its default. */
export function restoreSessionUser(value: unknown): SessionUser {
  const raw = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const text = (field: string) => (typeof raw[field] === 'string' ? (raw[field] as string) : '');
  const status = raw.status;
  return {
    id: text('id'),
    username: text('username'),
    displayName: text('displayName'),
    email: text('email'),
    avatarUrl: typeof raw.avatarUrl === 'string' ? raw.avatarUrl : null,
    status: PRESENCE_VALUES.includes(status as PresenceStatus) ? (status as PresenceStatus) : 'offline',
    isPlatformAdmin: raw.isPlatformAdmin === true,
    allowDirectMessagesFromNonFriends: typeof raw.allowDirectMessagesFromNonFriends === 'boolean' ? raw.allowDirectMessagesFromNonFriends : true,
  };
}

function readStoredUser(): unknown {
  const stored = readStorage(USER_KEY);
  if (!stored) return null;
  try {
    const parsed: unknown = JSON.parse(stored);
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

let loggingOut: Promise<void> | null = null;

export const useAuthStore = create<AuthState>()((set, get) => ({
  user: null,
  isAuthenticated: false,

  setAuth: (user, accessToken, refreshToken) => {
    writeStorage(ACCESS_TOKEN_KEY, accessToken);
    writeStorage(REFRESH_TOKEN_KEY, refreshToken);
    writeStorage(USER_KEY, JSON.stringify(user));
    set({ user, isAuthenticated: true });
  },

  updateUser: (fields) => {
    const current = get().user;
    if (!current) return;
    const merged: SessionUser = { ...current, ...fields };
    writeStorage(USER_KEY, JSON.stringify(merged));
    set({ user: merged });
  },

  initFromStorage: () => {
    const stored = readStoredUser();
    if (!stored || !readStoredToken(ACCESS_TOKEN_KEY)) return;
    set({ user: restoreSessionUser(stored), isAuthenticated: true });
  },

  logout: () => {
    // Tray, button and hub may all ask at once: one sign-out serves them.
    if (!loggingOut) {
      loggingOut = (async () => {
        try {
          await runStoreResets('beforeSessionClear');
          clearStoredSession();
          await runStoreResets('afterSessionClear');
          set({ user: null, isAuthenticated: false });
        } finally {
          loggingOut = null;
        }
      })();
    }
    return loggingOut;
  },
}));
