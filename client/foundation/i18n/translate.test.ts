import { afterEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../settings/store';
import { currentLocale, resolveLocale } from './locale';
import { t, translate, translateFrom, type CatalogSet } from './translate';
import { textFn } from './types';

afterEach(() => useSettingsStore.getState().setLocalePreference('system'));

describe('resolveLocale', () => {
  it.each([
    ['system', 'en-GB', 'en'],
    ['system', 'en', 'en'],
    ['system', '  EN-us ', 'en'],
    ['system', 'de-DE', 'tr'],
    ['system', 'tr-TR', 'tr'],
    ['system', '', 'tr'],
    ['system', undefined, 'tr'],
    ['system', null, 'tr'],
    ['en', 'tr-TR', 'en'],
    ['tr', 'en-US', 'tr'],
    ['klingon', 'en-US', 'en'],
  ] as const)('%s with platform %j gives %s', (preference, platform, expected) => {
    expect(resolveLocale(preference, platform)).toBe(expected);
  });

  it('currentLocale follows the stored preference', () => {
    useSettingsStore.getState().setLocalePreference('en');
    expect(currentLocale()).toBe('en');
    useSettingsStore.getState().setLocalePreference('tr');
    expect(currentLocale()).toBe('tr');
    expect(t('common.cancel')).toBe('İptal');
  });
});

describe('translate', () => {
  const fixture: CatalogSet = {
    en: { 'a.both': 'English {name}', 'a.fn': textFn({ count: 'number', who: 'text' }, ({ count, who }) => `${who}:${count}`) },
    tr: { 'a.both': 'Türkçe {name}', 'a.trOnly': 'Yalnız Türkçe', 'a.fn': textFn({ count: 'number', who: 'text' }, ({ count, who }) => `${who}/${count}`) },
  };

  it.each([
    ['en', 'a.both', { name: 'Ada' }, 'English Ada'],
    ['tr', 'a.both', { name: 'Ada' }, 'Türkçe Ada'],
    ['en', 'a.trOnly', undefined, 'Yalnız Türkçe'],
    ['en', 'a.missing', undefined, 'a.missing'],
    ['en', 'a.both', undefined, 'English '],
    ['en', 'a.both', { name: null }, 'English '],
    ['en', 'a.both', { name: 0 }, 'English 0'],
    ['en', 'a.fn', {}, ':0'],
    ['en', 'a.fn', { count: 3, who: 'x' }, 'x:3'],
    ['en', 'a.fn', { count: 'abc' }, ':abc'],
    ['tr', 'a.fn', { count: Number.NaN }, '/0'],
  ] as const)('%s %s %j → %j', (locale, key, params, expected) => {
    expect(translateFrom(fixture, locale, key, params)).toBe(expected);
  });

  it('fills the real catalogs', () => {
    expect(translate('en', 'common.membersCount')).toBe('0 members');
    expect(translate('tr', 'common.membersCount')).toBe('0 üye');
    expect(translate('en', 'common.membersCount', { count: 1 })).toBe('1 member');
    expect(translate('en', 'typing.two', { first: 'Ada', second: 'Can' })).toBe('Ada and Can are typing...');
    expect(translate('tr', 'typing.one', {})).toBe(' yazıyor...');
    expect(translate('tr', 'app.updater.metaProgress', { value: 25 })).toBe('%25 tamamlandı');
    expect(translate('en', 'app.updater.metaProgress')).toBe('0% completed');
    expect(translate('en', 'app.updater.installingTitle', { version: '0.2.0' })).toBe('Updating Parlint · v0.2.0');
    expect(translate('tr', 'app.updater.installingTitle')).toBe('Parlint güncelleniyor');
    expect(translate('en', 'no.such.key', { count: 2 })).toBe('no.such.key');
  });
});
