export type Locale = 'en' | 'tr';
export type LocalePreference = 'system' | Locale;

/** Catalog keys are plain dotted strings, area first (`notifications.center.title`). */
export type TranslationKey = string;

export type TranslationParamValue = string | number | boolean | null | undefined;
export type TranslationParams = Record<string, TranslationParamValue>;

export interface TextFunction {
  (params?: TranslationParams): string;
  /** Declared parameter names, used to keep both languages in step. */
  readonly params: readonly string[];
}

export type CatalogEntry = string | TextFunction;
export type Catalog = Readonly<Record<string, CatalogEntry>>;

type ParamKind = 'number' | 'text';

// Numbers stay numbers (so plural choices work); text that is already formatted
// for the locale ("1.234") passes through; anything missing counts as 0.
function numberParam(raw: TranslationParamValue): number {
  if (typeof raw === 'number') return Number.isFinite(raw) ? raw : 0;
  if (typeof raw === 'string' && raw.trim() !== '') {
    const n = Number(raw.trim());
    return (Number.isFinite(n) ? n : raw) as number;
  }
  return 0;
}

/**
 * Builds a function entry. A missing text parameter arrives as '' and a missing
 * (or non-numeric) number parameter as 0, so no entry ever renders "undefined" or "NaN".
 */
export function textFn<T extends Record<string, ParamKind>>(
  kinds: T,
  render: (p: { [P in keyof T]: T[P] extends 'number' ? number : string }) => string,
): TextFunction {
  const names = Object.keys(kinds);
  const fn = (params?: TranslationParams): string => {
    const filled: Record<string, string | number> = {};
    for (const name of names) {
      const raw = params?.[name];
      if (kinds[name] === 'number') {
        filled[name] = numberParam(raw);
      } else {
        filled[name] = raw === null || raw === undefined ? '' : String(raw);
      }
    }
    return render(filled as { [P in keyof T]: T[P] extends 'number' ? number : string });
  };
  return Object.assign(fn, { params: names as readonly string[] });
}
