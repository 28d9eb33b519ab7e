// Everything that must be undone on sign-out registers here, so `logout` forgets nothing
// that later features add.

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

const resets = new Map<string, StoreReset>();

/** Registers (or replaces) the reset called `name`; returns a function that removes it. */
export function registerStoreReset(name: string, reset: StoreReset): () => void {
  resets.delete(name);
  resets.set(name, reset);
  return () => {
    if (resets.get(name) === reset) resets.delete(name);
  };
}

function orderedNames(): string[] {
  const known: readonly string[] = RESET_ORDER;
  const listed = known.filter((name) => resets.has(name));
  const others = [...resets.keys()].filter((name) => !known.includes(name));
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
