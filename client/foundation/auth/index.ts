export { useAuthStore, restoreSessionUser, type AuthState } from './store';
export { registerStoreReset, runStoreResets, RESET_ORDER, type StoreReset } from './resetRegistry';
export { exchangeHandoff } from './handoff';
export { LoginScreen } from './LoginScreen';
export type { AuthSession, LegalDocument, LegalDocumentSection, SessionUser } from './types';
