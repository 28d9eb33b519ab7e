export type { Catalog, CatalogEntry, Locale, LocalePreference, TextFunction, TranslationKey, TranslationParams } from './types';
export { textFn } from './types';
export { currentLocale, localeTag, platformLanguage, resolveLocale } from './locale';
export { t, translate } from './translate';
export { useLocale, type LocaleBinding } from './useLocale';
export { followPageLanguage } from './pageLanguage';
export {
  compareText,
  formatDate,
  formatDateTime,
  formatNumber,
  formatRelativeTime,
  formatTime,
  lowerCaseText,
  type DateInput,
} from './format';
export { catalogs } from './catalogs';
