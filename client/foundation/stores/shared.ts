// Small immutable-update helpers shared by the stores. Each returns its input
// unchanged when nothing would change, so callers can keep the same state.

const EMPTY: readonly never[] = Object.freeze([]);

/** The one shared empty list, so selectors falling back to "empty" stay stable. */
export function emptyList<T>(): T[] {
  return EMPTY as unknown as T[];
}

export type IdMap<T> = Record<string, T>;

export function setEntry<T>(map: IdMap<T>, key: string, value: T): IdMap<T> {
  if (Object.prototype.hasOwnProperty.call(map, key) && Object.is(map[key], value)) return map;
  return { ...map, [key]: value };
}

export function removeEntry<T>(map: IdMap<T>, key: string): IdMap<T> {
  if (!Object.prototype.hasOwnProperty.call(map, key)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

/** Applies fn to every element; returns the same list when fn kept every element. */
export function mapList<T>(list: T[], fn: (item: T) => T): T[] {
  let out: T[] | null = null;
  for (let i = 0; i < list.length; i += 1) {
    const next = fn(list[i]);
    if (out) out.push(next);
    else if (next !== list[i]) {
      out = list.slice(0, i);
      out.push(next);
    }
  }
  return out ?? list;
}

/** Applies fn to every list of the map; returns the same map when no list changed. */
export function mapListsOf<T>(map: IdMap<T[]>, fn: (item: T) => T): IdMap<T[]> {
  let out: IdMap<T[]> | null = null;
  for (const key of Object.keys(map)) {
    const next = mapList(map[key], fn);
    if (next !== map[key]) {
      out = out ?? { ...map };
      out[key] = next;
    }
  }
  return out ?? map;
}

/** Merges the defined fields into obj; keeps obj when every given value is already there. */
export function mergeDefined<T extends object>(obj: T, fields: Partial<T>): T {
  let changed = false;
  for (const key of Object.keys(fields) as (keyof T)[]) {
    const value = fields[key];
    if (value !== undefined && !Object.is(obj[key], value)) {
      changed = true;
      break;
    }
  }
  if (!changed) return obj;
  const next = { ...obj };
  for (const key of Object.keys(fields) as (keyof T)[]) {
    const value = fields[key];
    if (value !== undefined) next[key] = value as T[keyof T];
  }
  return next;
}

export function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (!Object.is(a[i], b[i])) return false;
  return true;
}

/** Returns the patched state, or the state itself when every patched field is already equal. */
export function patch<S extends object>(state: S, fields: Partial<S>): S {
  for (const key of Object.keys(fields) as (keyof S)[]) {
    if (!Object.is(state[key], fields[key])) return { ...state, ...fields };
  }
  return state;
}
