// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { AxiosError, AxiosHeaders, type AxiosResponse } from 'axios';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { authApi, legalApi } from '../api/auth';
import { useSettingsStore } from '../settings/store';
import { LoginScreen } from './LoginScreen';
import { useAuthStore } from '../session/store';
import type { AuthSession, LegalDocument } from './types';
import { findInvalidField, emptyAuthForm, type AuthFormValues } from './validation';

const documents: LegalDocument[] = [
  { slug: 'terms', version: '3', title: 'Terms of use', summary: 'Rules.', eyebrow: 'Legal', updatedAt: 'March 2026', requiredForRegistration: true, sections: [{ title: 'Scope', paragraphs: ['All of it.'], bullets: ['Be kind'] }] },
  { slug: 'cookies', version: '1', title: 'Cookie note', summary: 'Optional.', eyebrow: 'Legal', updatedAt: 'Jan 2026', requiredForRegistration: false, sections: [] },
  { slug: 'privacy', version: '7', title: 'Privacy notice', summary: 'Data.', eyebrow: 'Legal', updatedAt: 'April 2026', requiredForRegistration: true, sections: [] },
];

const session: AuthSession = {
  user: { id: 'u1', username: 'night.owl', displayName: 'Night Owl', email: 'owl@example.test', avatarUrl: null, status: 'online', isPlatformAdmin: false, allowDirectMessagesFromNonFriends: true },
  accessToken: 'access',
  refreshToken: 'refresh',
};

function apiError(status: number, data: unknown): AxiosError {
  const config = { headers: new AxiosHeaders() };
  return new AxiosError('Request failed', 'ERR_BAD_REQUEST', config, {}, { status, statusText: '', data, headers: {}, config } as AxiosResponse);
}

const input = (name: string) => document.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
const type = (name: string, value: string) => fireEvent.change(input(name), { target: { value } });
const submit = () => fireEvent.submit(document.querySelector('form')!);

async function openRegistration() {
  render(<LoginScreen />);
  fireEvent.click(screen.getByRole('button', { name: 'Create one' }));
  await screen.findByText('Terms of use');
}

function acceptAll() {
  fireEvent.click(screen.getByLabelText(/Terms of use/));
  fireEvent.click(screen.getByLabelText(/Privacy notice/));
}

beforeAll(() => useSettingsStore.getState().setLocalePreference('en'));
beforeEach(() => {
  localStorage.clear();
  useAuthStore.setState({ user: null, isAuthenticated: false });
  vi.spyOn(legalApi, 'getCatalog').mockResolvedValue({ documents });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('registration form rules', () => {
  const valid: AuthFormValues = { ...emptyAuthForm(), username: 'night.owl', email: 'owl@example.test', password: '12345678' };

  it.each<[string, Partial<AuthFormValues>, keyof AuthFormValues | null]>([
    ['a valid form', {}, null],
    ['separators inside', { username: 'a.b_c-d9' }, null],
    ['three characters', { username: 'abc' }, null],
    ['32 characters', { username: 'a'.repeat(32) }, null],
    ['two characters', { username: 'ab' }, 'username'],
    ['33 characters', { username: 'a'.repeat(33) }, 'username'],
    ['a double separator', { username: 'night..owl' }, 'username'],
    ['a leading separator', { username: '.night' }, 'username'],
    ['a trailing separator', { username: 'night-' }, 'username'],
    ['upper case', { username: 'Night' }, 'username'],
    ['letters outside a-z', { username: 'gece.kuşu' }, 'username'],
    ['a long name that is not valid (no runaway matching)', { username: `${'a'.repeat(31)}!` }, 'username'],
    ['a display name of 65 characters', { displayName: 'x'.repeat(65) }, 'displayName'],
    ['no e-mail', { email: '' }, 'email'],
    ['an e-mail without a domain', { email: 'owl@' }, 'email'],
    ['a password of 7 characters', { password: '1234567' }, 'password'],
  ])('%s', (_name, change, invalid) => {
    expect(findInvalidField('register', { ...valid, ...change })).toBe(invalid);
  });

  it('lower-cases the username while typing and sends nothing for an invalid one', async () => {
    const register = vi.spyOn(authApi, 'register').mockResolvedValue(session);
    await openRegistration();
    type('username', 'Night.Owl');
    expect(input('username').value).toBe('night.owl');

    for (const username of ['night..owl', '.night', 'ab']) {
      type('username', username);
      type('email', 'owl@example.test');
      type('password', '12345678');
      acceptAll();
      submit();
      expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Use lowercase English letters, numbers, and .-_ only.');
      fireEvent.click(screen.getByLabelText(/Terms of use/));
      fireEvent.click(screen.getByLabelText(/Privacy notice/));
    }
    expect(register).not.toHaveBeenCalled();
  });

  it('sends a trimmed display name, leaves a blank one out and lists the required agreements in catalog order', async () => {
    const register = vi.spyOn(authApi, 'register').mockResolvedValue(session);
    await openRegistration();
    type('username', 'night.owl');
    type('email', 'owl@example.test');
    type('password', '12345678');
    type('displayName', '   ');
    acceptAll();
    submit();
    await waitFor(() => expect(useAuthStore.getState().isAuthenticated).toBe(true));

    expect(register).toHaveBeenCalledWith({
      username: 'night.owl',
      email: 'owl@example.test',
      password: '12345678',
      acceptedLegalDocuments: [
        { slug: 'terms', version: '3' },
        { slug: 'privacy', version: '7' },
      ],
    });
    expect(localStorage.getItem('accessToken')).toBe('access');
    expect(legalApi.getCatalog).toHaveBeenCalledTimes(1);
  });

  it('refuses to register until every required agreement is accepted', async () => {
    const register = vi.spyOn(authApi, 'register').mockResolvedValue(session);
    await openRegistration();
    type('username', 'night.owl');
    type('email', 'owl@example.test');
    type('password', '12345678');
    fireEvent.click(screen.getByLabelText(/Terms of use/));
    submit();
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'You must accept every current agreement to complete registration.',
    );
    expect(register).not.toHaveBeenCalled();
  });

  it('cannot register while the agreements are unavailable; switching back retries the load', async () => {
    vi.mocked(legalApi.getCatalog).mockRejectedValueOnce(new AxiosError('Network Error', 'ERR_NETWORK', { headers: new AxiosHeaders() }, {}));
    render(<LoginScreen />);
    fireEvent.click(screen.getByRole('button', { name: 'Create one' }));
    expect(await screen.findByText('The server could not be reached. Check your connection and try again.')).toBeTruthy();
    type('username', 'night.owl');
    type('email', 'owl@example.test');
    type('password', '12345678');
    submit();
    expect(await screen.findByText('Please try again while the agreements are loading.')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    fireEvent.click(screen.getByRole('button', { name: 'Create one' }));
    expect(await screen.findByText('Terms of use')).toBeTruthy();
    expect(legalApi.getCatalog).toHaveBeenCalledTimes(2);
  });
});

describe('login', () => {
  it('after typing a username in registration, switching to login keeps it as the identifier', async () => {
    await openRegistration();
    type('username', 'Night.Owl');
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(input('identifier').value).toBe('night.owl');
  });

  it('shows a service error in the card in the user language and keeps the values', async () => {
    vi.spyOn(authApi, 'login').mockRejectedValue(apiError(401, { code: 'auth.invalid_credentials', message: 'Wrong.' }));
    render(<LoginScreen />);
    type('identifier', 'night.owl');
    type('password', 'wrong-password');
    submit();

    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'The username or password is incorrect.');
    expect(input('identifier').value).toBe('night.owl');
    expect(screen.getByRole('button', { name: 'Sign in' })).toHaveProperty('disabled', false);
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  });

  it('opens an agreement in the reader and closes it from the backdrop', async () => {
    await openRegistration();
    fireEvent.click(screen.getAllByRole('button', { name: 'Read' })[0]);
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Version: March 2026');
    expect(dialog.querySelector('li')?.textContent).toBe('Be kind');
    await act(async () => {
      fireEvent.click(document.querySelector('.legal-reader-backdrop')!);
    });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
