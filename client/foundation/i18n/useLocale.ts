import { useCallback, useEffect, useMemo, useState } from 'react';
import { useSettingsStore } from '../settings/store';
import { platformLanguage, resolveLocale } from './locale';
import { translate } from './translate';
import type { Locale, LocalePreference, TranslationKey, TranslationParams } from './types';

export interface LocaleBinding {
  locale: Locale;
  localePreference: LocalePreference;
  setLocalePreference: (preference: LocalePreference) => void;
  t: (key: TranslationKey, params?: TranslationParams) => string;
}

/** Resolved language for screens; follows the stored preference and the platform's language changes. */
export function useLocale(): LocaleBinding {
  const localePreference = useSettingsStore((s) => s.localePreference);
  const setLocalePreference = useSettingsStore((s) => s.setLocalePreference);
  const [language, setLanguage] = useState(platformLanguage);

  useEffect(() => {
    if (typeof window === 'undefined') return undefined;
    const update = () => setLanguage(platformLanguage());
    window.addEventListener('languagechange', update);
    update();
    return () => window.removeEventListener('languagechange', update);
  }, []);

  const locale = resolveLocale(localePreference, language);
  const t = useCallback((key: TranslationKey, params?: TranslationParams) => translate(locale, key, params), [locale]);
  return useMemo(() => ({ locale, localePreference, setLocalePreference, t }), [locale, localePreference, setLocalePreference, t]);
}
