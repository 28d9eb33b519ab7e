import { useSettingsStore } from '../settings/store';
import type { Locale, LocalePreference } from './types';

/** `system` follows the platform: English when its language starts with "en", Turkish otherwise. */
export function resolveLocale(preference: LocalePreference | string | null | undefined, platformLanguage?: string | null): Locale {
  if (preference === 'en' || preference === 'tr') return preference;
  const language = typeof platformLanguage === 'string' ? platformLanguage.trim().toLowerCase() : '';
  return language.startsWith('en') ? 'en' : 'tr';
}

export function platformLanguage(): string | undefined {
  return typeof navigator !== 'undefined' && typeof navigator.language === 'string' ? navigator.language : undefined;
}

export function currentLocale(): Locale {
  return resolveLocale(useSettingsStore.getState().localePreference, platformLanguage());
}

/** Tag handed to Intl: tr-TR for Turkish, en-US for English. */
export function localeTag(locale: Locale): string {
  return locale === 'tr' ? 'tr-TR' : 'en-US';
}
