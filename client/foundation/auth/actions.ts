// What the login screen does: read the agreements, sign in, register. Each signs the user in
// through the session owner on success.
import { authApi, legalApi } from '../api/auth';
import type { LoginRequest, RegisterRequest } from '../api/types';
import { useAuthStore } from '../session/store';
import type { AuthSession, LegalDocument } from './types';

function signIn(session: AuthSession): void {
  useAuthStore.getState().setAuth(session.user, session.accessToken, session.refreshToken);
}

export async function loadLegalDocuments(): Promise<LegalDocument[]> {
  const catalog = await legalApi.getCatalog();
  return Array.isArray(catalog?.documents) ? catalog.documents : [];
}

export async function login(body: LoginRequest): Promise<void> {
  signIn(await authApi.login(body));
}

export async function register(body: RegisterRequest): Promise<void> {
  signIn(await authApi.register(body));
}
