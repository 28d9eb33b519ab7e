// @vitest-environment jsdom
import { AxiosError, AxiosHeaders, type AxiosResponse } from 'axios';
import { beforeAll, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../settings/store';
import { describeError } from './errors';

function answered(status: number, data: unknown): AxiosError {
  const config = { headers: new AxiosHeaders() };
  const response = { status, statusText: '', data, headers: {}, config } as AxiosResponse;
  return new AxiosError('Request failed', 'ERR_BAD_REQUEST', config, {}, response);
}

const networkFailure = new AxiosError('Network Error', 'ERR_NETWORK', { headers: new AxiosHeaders() }, {});

describe('describeError', () => {
  beforeAll(() => useSettingsStore.getState().setLocalePreference('en'));

  it.each([
    ['a known code wins over the fallback', answered(410, { code: 'invites.expired', message: 'x' }), 'login.error.generic', 'This invite has expired.'],
    ['a known code of another area', answered(401, { code: 'auth.invalid_credentials', message: 'x' }), 'login.error.generic', 'The username or password is incorrect.'],
    ['no answer at all is the network text', networkFailure, 'login.error.generic', 'The server could not be reached. Check your connection and try again.'],
    ['an unknown code falls back', answered(400, { code: 'invites.unheard_of', message: 'x' }), 'login.error.generic', 'Something went wrong.'],
    ['an answer without a body falls back', answered(500, ''), 'login.error.generic', 'Something went wrong.'],
    ['an error that is not a request falls back', new Error('boom'), 'login.error.generic', 'Something went wrong.'],
    ['the default fallback', answered(500, { message: 'no code' }), undefined, 'An unexpected error occurred.'],
  ])('%s', (_name, error, fallback, text) => {
    expect(describeError(error, fallback)).toBe(text);
  });

  it('follows the language of the moment', () => {
    useSettingsStore.getState().setLocalePreference('tr');
    expect(describeError(answered(401, { code: 'auth.invalid_credentials', message: 'x' }))).toBe('Kullanıcı adı veya şifre hatalı.');
    useSettingsStore.getState().setLocalePreference('en');
  });
});
