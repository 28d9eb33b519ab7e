// Applies 10,000 NewMessage hub events to the client stores through the real event
// handlers and prints the time per event and the heap growth.
// Run: node --expose-gc bench/client-stores.mjs   (from the repository root)
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { dirname, resolve } from 'node:path';

const clientDir = resolve(dirname(fileURLToPath(import.meta.url)), '../client');
const require = createRequire(resolve(clientDir, 'package.json'));
const { createServer } = await import(require.resolve('vite'));

const EVENTS = Number(process.env.BENCH_EVENTS ?? 10000);
const CHANNELS = Number(process.env.BENCH_CHANNELS ?? 1);

const server = await createServer({
  configFile: resolve(clientDir, 'vite.config.ts'),
  root: clientDir,
  logLevel: 'error',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false },
});

try {
  const handlers = await server.ssrLoadModule('/foundation/hub/handlers.ts');
  const stores = await server.ssrLoadModule('/foundation/stores/index.ts');

  // Capture the real handlers by handing them a stand-in connection that only records `on`.
  const table = new Map();
  handlers.registerEventHandlers(
    { on: (event, fn) => table.set(event, fn) },
    { leaveServer: () => undefined, leaveChannel: () => undefined },
    () => true,
  );
  const onNewMessage = table.get('NewMessage');

  const base = Date.UTC(2026, 0, 1);
  const events = [];
  for (let i = 0; i < EVENTS; i += 1) {
    events.push({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
      channelId: `channel-${i % CHANNELS}`,
      authorId: i % 3 === 0 ? 'author-a' : 'author-b',
      authorUsername: 'author',
      authorDisplayName: 'Author',
      authorAvatarUrl: null,
      content: `message number ${i} with a little text in it`,
      createdAt: new Date(base + i * 1000).toISOString(),
      editedAt: null,
      isDeleted: false,
      pinnedAt: null,
      replyTo: null,
      attachments: [],
      reactions: [],
      linkPreview: null,
    });
  }

  let notifications = 0;
  const unsubscribe = stores.useChannelMessageStore.subscribe(() => {
    notifications += 1;
  });

  const gc = globalThis.gc ?? (() => undefined);
  gc();
  gc();
  const heapBefore = process.memoryUsage().heapUsed;
  const slices = [];
  const sliceSize = Math.max(1, Math.floor(EVENTS / 10));
  const started = performance.now();
  let sliceStart = started;
  for (let i = 0; i < EVENTS; i += 1) {
    onNewMessage(events[i]);
    if ((i + 1) % sliceSize === 0) {
      const now = performance.now();
      slices.push(((now - sliceStart) * 1000) / sliceSize);
      sliceStart = now;
    }
  }
  const elapsed = performance.now() - started;
  gc();
  gc();
  const heapAfter = process.memoryUsage().heapUsed;
  unsubscribe();

  // A repeated event (send answer + hub echo) must cost little and change nothing.
  const before = stores.useChannelMessageStore.getState();
  const dupStarted = performance.now();
  for (let i = EVENTS - 1000; i < EVENTS; i += 1) onNewMessage(events[i]);
  const dupPerEvent = ((performance.now() - dupStarted) * 1000) / 1000;
  const unchanged = stores.useChannelMessageStore.getState() === before;

  const stored = Object.values(stores.useChannelMessageStore.getState().messages).reduce((n, list) => n + list.length, 0);
  const unread = Object.values(stores.useReadStateStore.getState().counts).reduce((n, c) => n + c, 0);
  const mb = (bytes) => (bytes / 1024 / 1024).toFixed(2);

  console.log(`client stores: ${EVENTS} NewMessage events over ${CHANNELS} channel(s)`);
  console.log(`  total            ${elapsed.toFixed(1)} ms`);
  console.log(`  per event        ${((elapsed * 1000) / EVENTS).toFixed(2)} µs (mean)`);
  console.log(`  per event by tenth of the run (µs): ${slices.map((s) => s.toFixed(1)).join(' ')}`);
  console.log(`  duplicate event  ${dupPerEvent.toFixed(2)} µs, state kept: ${unchanged}`);
  console.log(`  store notifications ${notifications}, messages held ${stored}, unread counted ${unread}`);
  console.log(
    `  heap growth      ${mb(heapAfter - heapBefore)} MB held by the stores beyond the event objects (${(((heapAfter - heapBefore) / EVENTS) | 0)} B per message)` +
      (globalThis.gc ? '' : '  [run with --expose-gc for a settled figure]'),
  );
} finally {
  await server.close();
}
