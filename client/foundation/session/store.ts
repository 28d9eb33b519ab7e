import { create } from 'zustand';
// The one owner of the session: who is signed in, what is stored for it, and sign-out.
// Everything else asks here instead of reading storage or the store on its own.
import { stopRealtime } from '../api/realtime';
import type { AuthSession, SessionUser } from '../auth/types';
import type { PresenceStatus } from '../records';
import { runStoreResets } from './resetRegistry';
import {
  ACCESS_TOKEN_KEY,
  USER_KEY,
  clearStoredSession,
  readStoredToken,
  readStoredUser,
  writeStorage,
  writeStoredSession,
} from './storage';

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

let loggingOut: Promise<void> | null = null;

export const useAuthStore = create<AuthState>()((set, get) => ({
  user: null,
  isAuthenticated: false,

  setAuth: (user, accessToken, refreshToken) => {
    writeStoredSession(accessToken, refreshToken, user);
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

/** Keeps a session answered by the service (sign-in, refresh) and shows it as signed in. */
export function storeSession(session: AuthSession): void {
  writeStoredSession(session.accessToken, session.refreshToken, session.user);
  try {
    useAuthStore.setState({ user: session.user, isAuthenticated: true });
  } catch {
    // The stored session is what counts; the store catches up on the next start.
  }
}

/**
 * The signed-in user's id, or null. Before the store has been filled from storage (early
 * start-up) the stored session answers.
 */
export function currentUserId(): string | null {
  const id = useAuthStore.getState().user?.id ?? readStoredUser()?.id;
  return typeof id === 'string' && id !== '' ? id : null;
}

/** The signed-in user's id for a component. */
export function useCurrentUserId(): string | null {
  return useAuthStore((s) => s.user?.id || null);
}

/** True while a session token is stored, whatever the store shows yet. */
export function hasStoredSession(): boolean {
  return readStoredToken(ACCESS_TOKEN_KEY) !== null;
}

const reloadInBrowser = (): void => {
  window.location.reload();
};
let reloadPage: () => void = reloadInBrowser;
let signingOut: Promise<void> | null = null;

/** Replaces the page reload of a forced sign-out (tests observe it); null restores the browser's. */
export function setPageReloader(reload: (() => void) | null): void {
  reloadPage = reload ?? reloadInBrowser;
  signingOut = null;
}

/** Stops the hub, clears the stored session and reloads the page, once per page. */
export function signOutAndReload(): Promise<void> {
  if (!signingOut) {
    signingOut = (async () => {
      await stopRealtime();
      clearStoredSession();
      reloadPage();
    })();
  }
  return signingOut;
}

/** The session cannot be recovered: start the client afresh on the login screen. Never completes. */
export async function forceLogout(): Promise<never> {
  await signOutAndReload();
  return new Promise<never>(() => undefined);
}
