// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../settings/store';
import { useLocale } from './useLocale';

function setPlatformLanguage(language: string) {
  Object.defineProperty(window.navigator, 'language', { value: language, configurable: true });
  window.dispatchEvent(new Event('languagechange'));
}

afterEach(() => {
  act(() => useSettingsStore.getState().setLocalePreference('system'));
  setPlatformLanguage('en-US');
});

describe('useLocale', () => {
  it('re-resolves on preference changes and on platform language changes', () => {
    setPlatformLanguage('en-GB');
    const { result } = renderHook(() => useLocale());
    expect(result.current.locale).toBe('en');
    expect(result.current.t('common.close')).toBe('Close');

    act(() => result.current.setLocalePreference('tr'));
    expect(result.current).toMatchObject({ locale: 'tr', localePreference: 'tr' });
    expect(result.current.t('common.close')).toBe('Kapat');

    act(() => result.current.setLocalePreference('system'));
    expect(result.current.locale).toBe('en');
    act(() => setPlatformLanguage('de-DE'));
    expect(result.current.locale).toBe('tr');
    act(() => setPlatformLanguage('en'));
    expect(result.current.t('typing.one', { name: 'Ada' })).toBe('Ada is typing...');
  });
});
