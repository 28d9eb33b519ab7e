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
  refresh: async (token: string): Promise<AuthSession> =>
    (await api.post<AuthSession>('/auth/refresh', { token }, signIn)).data,
};

export const legalApi = {
  getCatalog: async (): Promise<{ documents: LegalDocument[] }> =>
    (await api.get<{ documents: LegalDocument[] }>('/legal/catalog')).data,
};
