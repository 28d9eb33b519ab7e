import { catalogs } from './catalogs';
import { currentLocale, localeTag } from './locale';
import { translateFrom } from './translate';
import type { Locale } from './types';

export type DateInput = Date | string | number;

const dateFormats = new Map<string, Intl.DateTimeFormat>();
const numberFormats = new Map<string, Intl.NumberFormat>();
const relativeFormats = new Map<string, Intl.RelativeTimeFormat>();
const collators = new Map<string, Intl.Collator>();

function cached<F, O>(cache: Map<string, F>, locale: Locale, options: O, build: (tag: string, options: O) => F): F {
  const tag = localeTag(locale);
  const key = `${tag}|${JSON.stringify(options ?? {})}`;
  let formatter = cache.get(key);
  if (!formatter) {
    formatter = build(tag, options);
    cache.set(key, formatter);
  }
  return formatter;
}

function toDate(value: DateInput): Date | null {
  const date = value instanceof Date ? value : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

function formatWith(value: DateInput, options: Intl.DateTimeFormatOptions, locale: Locale): string {
  const date = toDate(value);
  if (!date) return String(value);
  return cached(dateFormats, locale, options, (tag, o) => new Intl.DateTimeFormat(tag, o)).format(date);
}

const DATE_DEFAULT: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'long', year: 'numeric' };
const TIME_DEFAULT: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };
const DATE_TIME_DEFAULT: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' };
const SHORT_DATE: Intl.DateTimeFormatOptions = { day: '2-digit', month: 'short' };

/** Date text; an invalid date comes back unchanged as text. Options replace the defaults. */
export function formatDate(value: DateInput, options?: Intl.DateTimeFormatOptions, locale: Locale = currentLocale()): string {
  return formatWith(value, options ?? DATE_DEFAULT, locale);
}

export function formatTime(value: DateInput, options?: Intl.DateTimeFormatOptions, locale: Locale = currentLocale()): string {
  return formatWith(value, options ?? TIME_DEFAULT, locale);
}

export function formatDateTime(value: DateInput, options?: Intl.DateTimeFormatOptions, locale: Locale = currentLocale()): string {
  return formatWith(value, options ?? DATE_TIME_DEFAULT, locale);
}

export function formatNumber(value: number, options?: Intl.NumberFormatOptions, locale: Locale = currentLocale()): string {
  return cached(numberFormats, locale, options, (tag, o) => new Intl.NumberFormat(tag, o)).format(value);
}

/**
 * "Just now" under a minute, then minutes, hours and days (numeric: auto, so
 * "yesterday" where the language has a word), and the short date from 7 days on.
 */
export function formatRelativeTime(value: DateInput, locale: Locale = currentLocale()): string {
  const date = toDate(value);
  const justNow = () => translateFrom(catalogs, locale, 'notifications.time.justNow');
  if (!date) return justNow();
  const minutes = Math.round((date.getTime() - Date.now()) / 60_000);
  if (Math.abs(minutes) < 1) return justNow();
  const relative = cached(relativeFormats, locale, { numeric: 'auto' } as Intl.RelativeTimeFormatOptions, (tag, o) => new Intl.RelativeTimeFormat(tag, o));
  if (Math.abs(minutes) < 60) return relative.format(minutes, 'minute');
  const hours = Math.round(minutes / 60);
  if (Math.abs(hours) < 24) return relative.format(hours, 'hour');
  const days = Math.round(hours / 24);
  if (Math.abs(days) < 7) return relative.format(days, 'day');
  return formatWith(date, SHORT_DATE, locale);
}

const COLLATION: Intl.CollatorOptions = { sensitivity: 'base', numeric: true };

/** Name ordering: case and accents ignored, digit runs compared as numbers. */
export function compareText(a: string, b: string, locale: Locale = currentLocale()): number {
  return cached(collators, locale, COLLATION, (tag, o) => new Intl.Collator(tag, o)).compare(a, b);
}

/** Lower case by the language's rules (Turkish I → ı, İ → i). */
export function lowerCaseText(text: string, locale: Locale = currentLocale()): string {
  return text.toLocaleLowerCase(localeTag(locale));
}
