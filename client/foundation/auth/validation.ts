import type { AcceptedLegalDocument, RegisterRequest } from '../api/types';
import type { LegalDocument } from './types';

export type AuthMode = 'login' | 'register';

export interface AuthFormValues {
  username: string;
  displayName: string;
  email: string;
  identifier: string;
  password: string;
}

export type AuthField = keyof AuthFormValues;

export const USERNAME_MIN_LENGTH = 3;
export const USERNAME_MAX_LENGTH = 32;
export const DISPLAY_NAME_MAX_LENGTH = 64;
export const PASSWORD_MIN_LENGTH = 8;

// Letters a-z and digits, runs joined by single '.', '_' or '-'. Written without nested
// optional repetition so a long invalid name cannot make the matcher backtrack for ages.
export const USERNAME_PATTERN_SOURCE = '[a-z0-9]+([._\\-][a-z0-9]+)*';
const USERNAME_PATTERN = new RegExp(`^(?:${USERNAME_PATTERN_SOURCE})$`);

// The address check of an e-mail input.
const EMAIL_PATTERN =
  /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

export const emptyAuthForm = (): AuthFormValues => ({ username: '', displayName: '', email: '', identifier: '', password: '' });

/** Usernames are lower case; typing converts at once. */
export function normalizeUsername(value: string): string {
  return value.toLowerCase();
}

export function isValidUsername(value: string): boolean {
  return value.length >= USERNAME_MIN_LENGTH && value.length <= USERNAME_MAX_LENGTH && USERNAME_PATTERN.test(value);
}

export function isValidEmail(value: string): boolean {
  return EMAIL_PATTERN.test(value);
}

/** The first field the form must not be sent with, in the order the fields are shown. */
export function findInvalidField(mode: AuthMode, values: AuthFormValues): AuthField | null {
  if (mode === 'register') {
    if (!isValidUsername(values.username)) return 'username';
    if (values.displayName.length > DISPLAY_NAME_MAX_LENGTH) return 'displayName';
    if (!isValidEmail(values.email)) return 'email';
  } else if (values.identifier === '') {
    return 'identifier';
  }
  if (values.password.length < PASSWORD_MIN_LENGTH) return 'password';
  return null;
}

export function requiredDocuments(documents: readonly LegalDocument[]): LegalDocument[] {
  return documents.filter((document) => document.requiredForRegistration);
}

/** A document counts as accepted only at the version it has now. */
export function isAccepted(document: LegalDocument, accepted: Readonly<Record<string, string>>): boolean {
  return accepted[document.slug] === document.version;
}

export function buildRegisterRequest(
  values: AuthFormValues,
  documents: readonly LegalDocument[],
): RegisterRequest {
  const displayName = values.displayName.trim();
  const acceptedLegalDocuments: AcceptedLegalDocument[] = requiredDocuments(documents).map(({ slug, version }) => ({
    slug,
    version,
  }));
  return {
    username: values.username,
    ...(displayName ? { displayName } : {}),
    email: values.email,
    password: values.password,
    acceptedLegalDocuments,
  };
}
