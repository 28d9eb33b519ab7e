import type { AuthSession, LegalDocument } from '../auth/types';
import { api } from './http';
import type { LoginRequest, RegisterRequest } from './types';

// Sign-in calls answer wrong passwords and banned accounts themselves: those answers go to the form.
const signIn = { skipSessionRecovery: true } as const;

export const authApi = {
  register: async (body: RegisterRequest): Promise<AuthSession> =>
    (await api.post<AuthSession>('/auth/register', body, signIn)).data,
  login: async (body: LoginRequest): Promise<AuthSession> => (await api.post<AuthSession>('/auth/login', body, signIn)).data,
  exchangeHandoff: async (code: string): Promise<AuthSession> =>
    (await api.post<AuthSession>('/auth/handoff/exchange', { code }, signIn)).data,
  /**
   * Ends a session this client received but will not use (a declined account switch). Sent
   * with that session's own token, never the signed-in one's.
   */
  endSession: async (session: Pick<AuthSession, 'accessToken' | 'refreshToken'>): Promise<void> => {
    await api.post('/auth/logout', { token: session.refreshToken }, {
      ...signIn,
      sessionRetried: true,
      headers: { Authorization: `Bearer ${session.accessToken}` },
    });
  },
  refresh: async (token: string): Promise<AuthSession> =>
    (await api.post<AuthSession>('/auth/refresh', { token }, signIn)).data,
};

export const legalApi = {
  getCatalog: async (): Promise<{ documents: LegalDocument[] }> =>
    (await api.get<{ documents: LegalDocument[] }>('/legal/catalog')).data,
};
