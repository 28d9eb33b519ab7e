// The browser's local and session storage. Either may be missing or throw (private modes,
// quota, disabled storage, tests): reads then see nothing and writes are dropped.

export type StorageArea = 'local' | 'session';

/** The storage object of an area, or null where the page has none (or refuses it). */
export function browserStorage(area: StorageArea): Storage | null {
  try {
    if (area === 'local') return typeof localStorage === 'undefined' ? null : localStorage;
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

export function readItem(area: StorageArea, key: string): string | null {
  try {
    return browserStorage(area)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** False when the value could not be stored (it then lives in memory only). */
export function writeItem(area: StorageArea, key: string, value: string): boolean {
  try {
    const storage = browserStorage(area);
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeItem(area: StorageArea, key: string): void {
  try {
    browserStorage(area)?.removeItem(key);
  } catch {
    // Nothing stored that could be removed.
  }
}
