export {
  currentUserId,
  forceLogout,
  hasStoredSession,
  restoreSessionUser,
  setPageReloader,
  signOutAndReload,
  storeSession,
  useAuthStore,
  useCurrentUserId,
  type AuthState,
} from './store';
export { registerStoreReset, runStoreResets, RESET_ORDER, BEFORE_SESSION_CLEAR, type StoreReset } from './resetRegistry';
export {
  ACCESS_TOKEN_KEY,
  REFRESH_TOKEN_KEY,
  USER_KEY,
  VOICE_RESUME_KEY,
  clearStoredSession,
  localSessionBackend,
  readStoredToken,
  installSessionStorageBackend,
  sessionStorageReady,
  setSessionStorageBackend,
  type SessionKey,
  type SessionStorageBackend,
} from './storage';
export { createKeyringSessionBackend } from './keyring';
