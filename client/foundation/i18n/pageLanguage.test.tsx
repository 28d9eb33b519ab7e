// @vitest-environment jsdom
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../settings/store';
import type { LocalePreference } from './types';
import { followPageLanguage } from './pageLanguage';
import { useLocale } from './useLocale';

function setPlatformLanguage(language: string) {
  Object.defineProperty(window.navigator, 'language', { value: language, configurable: true });
  window.dispatchEvent(new Event('languagechange'));
}

let stop: () => void = () => {};
beforeEach(() => {
  setPlatformLanguage('en-US');
  useSettingsStore.getState().setLocalePreference('system');
  document.documentElement.lang = 'en';
});
afterEach(() => {
  stop();
  setPlatformLanguage('en-US');
  useSettingsStore.getState().setLocalePreference('system');
});

// Each row is one switch, applied after the rows before it.
const SWITCHES: [string, LocalePreference | null, string | null, string][] = [
  ['Turkish chosen', 'tr', null, 'tr'],
  ['back to English', 'en', null, 'en'],
  ['Turkish again', 'tr', null, 'tr'],
  ['system, platform English', 'system', null, 'en'],
  ['platform turns German', null, 'de-DE', 'tr'],
  ['platform back to English', null, 'en-GB', 'en'],
  ['English chosen while the platform is Turkish', 'en', 'tr-TR', 'en'],
];

describe('page language', () => {
  it('starts on the stored language', () => {
    useSettingsStore.getState().setLocalePreference('tr');
    stop = followPageLanguage();
    expect(document.documentElement.lang).toBe('tr');
  });

  it('follows every switch, and screens already render under the new language', () => {
    stop = followPageLanguage();
    const seenAtRender: string[] = [];
    function Heading() {
      const { locale } = useLocale();
      seenAtRender.push(`${locale}:${document.documentElement.lang}`);
      return null;
    }
    render(<Heading />);
    for (const [name, preference, platform, lang] of SWITCHES) {
      seenAtRender.length = 0;
      act(() => {
        if (platform) setPlatformLanguage(platform);
        if (preference) useSettingsStore.getState().setLocalePreference(preference);
      });
      expect(document.documentElement.lang, name).toBe(lang);
      for (const seen of seenAtRender) expect(seen.split(':')[0] === seen.split(':')[1], `${name}: ${seen}`).toBe(true);
    }
  });
});
