import type { PresenceStatus } from '../records';

/** The signed-in user as kept in the auth store and under the storage key `user`. */
export interface SessionUser {
  id: string;
  username: string;
  displayName: string;
  email: string;
  avatarUrl: string | null;
  status: PresenceStatus;
  isPlatformAdmin: boolean;
  allowDirectMessagesFromNonFriends: boolean;
}

/** Answer of register, login, handoff exchange and refresh. */
export interface AuthSession {
  user: SessionUser;
  accessToken: string;
  refreshToken: string;
}

export interface LegalDocumentSection {
  title: string;
  paragraphs?: string[];
  bullets?: string[];
}

export interface LegalDocument {
  slug: string;
  version: string;
  title: string;
  summary: string;
  eyebrow: string;
  /** Display text of the version date. */
  updatedAt: string;
  requiredForRegistration: boolean;
  sections: LegalDocumentSection[];
}
