import { catalogs } from './catalogs';
import { currentLocale } from './locale';
import type { Catalog, CatalogEntry, Locale, TranslationKey, TranslationParams } from './types';

const PLACEHOLDER = /\{(\w+)\}/g;

function fill(text: string, params?: TranslationParams): string {
  return text.replace(PLACEHOLDER, (_match, name: string) => {
    const value = params?.[name];
    return value === null || value === undefined ? '' : String(value);
  });
}

export type CatalogSet = Readonly<Record<Locale, Catalog>>;

function entryOf(catalog: Catalog | undefined, key: TranslationKey): CatalogEntry | undefined {
  return catalog && Object.prototype.hasOwnProperty.call(catalog, key) ? catalog[key] : undefined;
}

/** Lookup over an explicit pair of catalogs: `locale`, then Turkish, then the key itself. */
export function translateFrom(set: CatalogSet, locale: Locale, key: TranslationKey, params?: TranslationParams): string {
  const entry = entryOf(set[locale], key) ?? entryOf(set.tr, key);
  if (entry === undefined) return key;
  return typeof entry === 'function' ? entry(params) : fill(entry, params);
}

/** Text of `key` in `locale`, else in Turkish, else the key itself. */
export function translate(locale: Locale, key: TranslationKey, params?: TranslationParams): string {
  return translateFrom(catalogs, locale, key, params);
}

/** `translate` in the locale in effect right now; for code outside the screens. */
export function t(key: TranslationKey, params?: TranslationParams): string {
  return translate(currentLocale(), key, params);
}
