// Everything that must be undone on sign-out registers here, so `logout` forgets nothing
// that later features add.

import { createRegistry } from '../registry';

export type StoreReset = () => void | Promise<void>;

/**
 * Sign-out order. Names in `BEFORE_SESSION_CLEAR` run before the stored session is removed
 * (leaving voice and stopping the hub still need the session); the rest after it, in this
 * order; names not listed run last, in registration order.
 */
export const RESET_ORDER = [
  'voiceSession',
  'hub',
  'presence',
  'channelMessages',
  'hubStatus',
  'servers',
  'readState',
  'voice',
  'friends',
  'conversations',
  'workspace',
] as const;

export const BEFORE_SESSION_CLEAR: readonly string[] = ['voiceSession', 'hub'];

const resets = createRegistry<Record<string, StoreReset>>();

/** Registers (or replaces) the reset called `name`; returns a function that removes it. */
export function registerStoreReset(name: string, reset: StoreReset): () => void {
  return resets.register({ [name]: reset });
}

function orderedNames(): string[] {
  const known: readonly string[] = RESET_ORDER;
  const registered = resets.entries().map(([name]) => name);
  const listed = known.filter((name) => registered.includes(name));
  const others = registered.filter((name) => !known.includes(name));
  return [...listed, ...others];
}

/**
 * Runs the registered resets of one phase, one after another. A failing reset is reported
 * and skipped: signing out must finish from any state.
 */
export async function runStoreResets(phase: 'beforeSessionClear' | 'afterSessionClear'): Promise<void> {
  const names = orderedNames().filter((name) => BEFORE_SESSION_CLEAR.includes(name) === (phase === 'beforeSessionClear'));
  for (const name of names) {
    const reset = resets.get(name);
    if (!reset) continue;
    try {
      await reset();
    } catch (error) {
      console.warn(`[auth] reset of ${name} failed`, error);
    }
  }
}
