export { exchangeHandoff } from './handoff';
export { LoginScreen } from './LoginScreen';
export type { AuthSession, LegalDocument, LegalDocumentSection, SessionUser } from './types';
