// The registration points' one mechanism: named entries that a feature fills in (or
// replaces) and removes again. Removing takes out only what that registration put in, so a
// later replacement survives an earlier registrant's clean-up.

export interface Registry<T extends object> {
  /** Fills in (or replaces) entries; returns a function removing exactly these. */
  register(entries: Partial<T>): () => void;
  get<K extends keyof T>(key: K): T[K] | undefined;
  /** The entries in registration order (a replaced entry moves to the end). */
  entries(): [keyof T, T[keyof T]][];
}

export function createRegistry<T extends object>(): Registry<T> {
  const table = new Map<keyof T, T[keyof T]>();
  return {
    register(entries) {
      const added = Object.entries(entries) as [keyof T, T[keyof T]][];
      for (const [key, value] of added) {
        table.delete(key);
        table.set(key, value);
      }
      return () => {
        for (const [key, value] of added) {
          if (table.get(key) === value) table.delete(key);
        }
      };
    },
    get: (key) => table.get(key) as never,
    entries: () => [...table.entries()],
  };
}
