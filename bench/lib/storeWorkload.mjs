// @ts-check
// The client-stores workload, run the same way in Node and in a Chromium tab: a channel holding
// `size` messages, then a batch of one kind of event through the real hub handlers (or, for read
// state, the read-state store's own update). Returns the cost per event in microseconds.

const CHANNEL = 'bench-channel';
const base = Date.UTC(2026, 0, 1);

/**
 * The i-th message of the bench channel, built by the client's own test fixture.
 * @param {{ message: (id: string, overrides: object) => any }} fixtures the client's testing/fixtures module
 * @param {number} i
 */
export function benchMessage(fixtures, i) {
  return fixtures.message(`00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, {
    channelId: CHANNEL,
    authorId: i % 3 === 0 ? 'author-a' : 'author-b',
    content: `message number ${i} with a little text in it`,
    createdAt: new Date(base + i * 1000).toISOString(),
  });
}

export const KINDS = ['new', 'edit', 'delete', 'read'];

/**
 * @param {{ registerEventHandlers: Function }} handlers the client's hub handler module
 * @param {any} stores the client's store index
 * @param {{ message: (id: string, overrides: object) => any }} fixtures the client's testing/fixtures module
 */
export function createStoreWorkload(handlers, stores, fixtures) {
  const make = (/** @type {number} */ i) => benchMessage(fixtures, i);
  /** @type {Map<string, (payload: unknown) => void>} */
  const table = new Map();
  handlers.registerEventHandlers(
    { on: (/** @type {string} */ event, /** @type {(p: unknown) => void} */ fn) => table.set(event, fn) },
    { leaveServer: () => undefined, leaveChannel: () => undefined },
    () => true,
  );
  const handler = (/** @type {string} */ name) => {
    const fn = table.get(name);
    if (!fn) throw new Error(`no ${name} handler`);
    return fn;
  };
  const onNew = handler('NewMessage');
  const onUpdated = handler('MessageUpdated');
  const onDeleted = handler('MessageDeleted');

  /**
   * Payloads as the hub hands them over: parsed from JSON, so their ids and times are strings of
   * their own. Built from the stored records directly, an event's id was the very string the store
   * keys on (found by identity, never compared), and a read-state event reached into the stored
   * history, which the read path never touches: at 100k that alone cost more than the update.
   * @template T
   * @param {T} events
   * @returns {T}
   */
  const asReceived = (events) => JSON.parse(JSON.stringify(events));

  /** Spread picks over the history so edits and deletes land everywhere, not only at the end. */
  const spread = (/** @type {number} */ i, /** @type {number} */ size) => (i * 7919) % size;

  /**
   * @param {number} size messages in the channel before the batch
   * @param {string} kind one of KINDS
   * @param {number} count events in the batch (at most size for deletes)
   */
  function run(size, kind, count) {
    stores.useChannelMessageStore.getState().reset();
    stores.useReadStateStore.getState().reset();
    const history = Array.from({ length: size }, (_, i) => make(i));
    stores.useChannelMessageStore.getState().setMessages(CHANNEL, history, true, history[0]?.id ?? null);
    /** @type {(() => void)[]} */
    let apply;
    if (kind === 'new') {
      const events = asReceived(Array.from({ length: count }, (_, i) => make(size + i)));
      apply = events.map((e) => () => onNew(e));
    } else if (kind === 'edit') {
      const events = asReceived(Array.from({ length: count }, (_, i) => ({ ...history[spread(i, size)], content: `edited ${i}`, editedAt: new Date().toISOString() })));
      apply = events.map((e) => () => onUpdated(e));
    } else if (kind === 'delete') {
      const picked = new Set();
      for (let i = 0; picked.size < Math.min(count, size); i += 1) picked.add(spread(i, size));
      const events = asReceived([...picked].map((n) => ({ channelId: CHANNEL, messageId: history[n].id })));
      apply = events.map((e) => () => onDeleted(e));
    } else if (kind === 'read') {
      const readState = stores.useReadStateStore.getState();
      const events = asReceived(
        Array.from({ length: count }, (_, i) => {
          const m = history[spread(i, size)];
          return { channelId: CHANNEL, unreadCount: i % 7, lastReadMessageId: m.id, lastReadAt: m.createdAt, firstUnreadMessageId: null, firstUnreadAt: null };
        }),
      );
      apply = events.map((e) => () => readState.applySnapshot(e));
    } else throw new Error(`unknown kind ${kind}`);
    // Setup garbage is collected first, so the batch pays only for its own work.
    /** @type {any} */ (globalThis).gc?.();
    const started = performance.now();
    for (const fn of apply) fn();
    const elapsed = performance.now() - started;
    const held = stores.useChannelMessageStore.getState().messages[CHANNEL]?.length ?? 0;
    const expected = kind === 'new' ? size + count : kind === 'delete' ? size - apply.length : size;
    if (held !== expected) throw new Error(`${kind} at ${size}: ${held} messages held, ${expected} expected`);
    return (elapsed * 1000) / apply.length;
  }

  return { run };
}
