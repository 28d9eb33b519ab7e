import { describe, expect, it } from 'vitest';
import keyList from './keys.json';
import { catalogs } from './catalogs';
import type { Catalog, CatalogEntry } from './types';

const expectedKeys: string[] = Object.values(keyList as Record<string, string[]>).flat();

function placeholders(entry: CatalogEntry): string[] {
  if (typeof entry === 'function') return [...entry.params].sort();
  return Array.from(new Set(Array.from(entry.matchAll(/\{(\w+)\}/g), (m) => m[1]))).sort();
}

describe('catalogs', () => {
  it('the key list holds 1,285 distinct keys in 29 namespaces, each under its own namespace', () => {
    expect(expectedKeys).toHaveLength(1285);
    expect(new Set(expectedKeys).size).toBe(1285);
    expect(Object.keys(keyList)).toHaveLength(29);
    for (const [ns, keys] of Object.entries(keyList as Record<string, string[]>)) {
      for (const key of keys) expect(key.startsWith(`${ns}.`)).toBe(true);
    }
  });

  it.each(['en', 'tr'] as const)('%s has exactly the listed keys, each with a non-empty text', (locale) => {
    const catalog: Catalog = catalogs[locale];
    expect(Object.keys(catalog).sort()).toEqual([...expectedKeys].sort());
    for (const key of expectedKeys) {
      const entry = catalog[key];
      const text = typeof entry === 'function' ? entry({}) : entry;
      expect(text.trim(), key).not.toBe('');
    }
  });

  it('both languages take the same placeholders for every key', () => {
    const mismatches = expectedKeys.filter(
      (key) => placeholders(catalogs.en[key]).join(',') !== placeholders(catalogs.tr[key]).join(','),
    );
    expect(mismatches).toEqual([]);
  });

  it('function entries never render "undefined" or "NaN" when parameters are missing', () => {
    for (const locale of ['en', 'tr'] as const) {
      for (const key of expectedKeys) {
        const entry = catalogs[locale][key];
        if (typeof entry !== 'function') continue;
        const text = entry({});
        expect(text, `${locale} ${key}`).not.toMatch(/undefined|NaN|null|\{\w+\}/);
      }
    }
  });

  it('placeholder names come from the set callers pass', () => {
    // A misspelt name ({nmae}) would otherwise silently render nothing in both languages.
    const allowed = new Set(['name', 'count', 'value', 'version', 'downloaded', 'total', 'actor', 'first', 'second',
      'channel', 'server', 'username', 'label', 'emoji', 'resolution', 'frameRate', 'days', 'hours', 'minutes', 'activeCount', 'current', 'next']);
    const unknown = expectedKeys.flatMap((key) => placeholders(catalogs.en[key]).filter((p) => !allowed.has(p)).map((p) => `${key}:${p}`));
    expect(unknown).toEqual([]);
  });
});
