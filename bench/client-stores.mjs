// Store cost per hub event (new message, edit, delete, read-state change) in a channel holding
// 1k, 10k and 100k messages, through the real handlers and stores: in Node, and the same
// workload in a Debian Chromium tab as the peer, interleaved. The figure that matters is that
// the cost stays flat as the history grows.
// Run: node --expose-gc bench/client-stores.mjs   (from the repository root)
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { interleaved, report } from './lib/figures.mjs';
import { KINDS, benchMessage } from './lib/storeWorkload.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const clientDir = resolve(here, '../client');
const require = createRequire(resolve(clientDir, 'package.json'));
const fromE2e = createRequire(resolve(here, '../e2e/package.json'));
const vite = await import(require.resolve('vite'));

const SIZES = (process.env.BENCH_SIZES ?? '1000,10000,100000').split(',').map(Number);
// Batches long enough that the collector's work on a large heap is spread over them, as in a
// long session, instead of one collection deciding a short batch's figure.
const EVENTS = Number(process.env.BENCH_EVENTS ?? 5000);
const RUNS = Number(process.env.RUNS ?? 5);
const GOAL_US = 20;
const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';
const workloadPath = resolve(here, 'lib/storeWorkload.mjs');

const server = await vite.createServer({
  configFile: resolve(clientDir, 'vite.config.ts'),
  root: clientDir,
  logLevel: 'error',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false },
});

/** The same workload bundled for a browser tab. */
async function chromiumSide() {
  if (!existsSync(CHROMIUM)) return null;
  const dir = mkdtempSync(join(tmpdir(), 'parlint-stores-bench-'));
  const entry = join(dir, 'entry.ts');
  writeFileSync(
    entry,
    `import { registerEventHandlers } from ${JSON.stringify(join(clientDir, 'foundation/hub/handlers.ts'))};
import * as stores from ${JSON.stringify(join(clientDir, 'foundation/stores/index.ts'))};
import * as fixtures from ${JSON.stringify(join(clientDir, 'testing/fixtures.ts'))};
import { createStoreWorkload } from ${JSON.stringify(workloadPath)};
(window as any).storeBench = createStoreWorkload({ registerEventHandlers }, stores, fixtures);
`,
  );
  await vite.build({
    configFile: false,
    root: clientDir,
    logLevel: 'error',
    // The client's own build settings, so the bundle is the one the app runs.
    define: {
      ...(await vite.loadConfigFromFile({ command: 'build', mode: 'production' }, resolve(clientDir, 'vite.config.ts'))).config.define,
      'process.env.NODE_ENV': JSON.stringify('production'),
    },
    build: { outDir: join(dir, 'out'), emptyOutDir: true, target: 'chrome102', lib: { entry, formats: ['iife'], name: 'StoreBench', fileName: () => 'bench.js' } },
  });
  const { chromium } = fromE2e('playwright-core');
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox', '--disable-gpu', '--js-flags=--expose-gc --no-concurrent-sweeping'] });
  const page = await browser.newPage();
  const failures = [];
  page.on('pageerror', (error) => failures.push(error.message));
  await page.addScriptTag({ path: join(dir, 'out', 'bench.js') });
  if (failures.length) throw new Error(`the bench page failed: ${failures.join('; ')}`);
  return {
    run: (size, kind, count) => page.evaluate(([s, k, c]) => window.storeBench.run(s, k, c), [size, kind, count]),
    close: async () => {
      await browser.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

let peer = null;
try {
  const handlers = await server.ssrLoadModule('/foundation/hub/handlers.ts');
  const stores = await server.ssrLoadModule('/foundation/stores/index.ts');
  const fixtures = await server.ssrLoadModule('/testing/fixtures.ts');
  const { createStoreWorkload } = await server.ssrLoadModule(`/@fs${workloadPath}`);
  const node = createStoreWorkload(handlers, stores, fixtures);
  peer = await chromiumSide();

  // Warm both engines up on the smallest size so the first measured figure is not the JIT's.
  for (const kind of KINDS) {
    node.run(SIZES[0], kind, EVENTS);
    await peer?.run(SIZES[0], kind, EVENTS);
  }

  const sample = (run) => async () => {
    const out = {};
    for (const size of SIZES) for (const kind of KINDS) out[`${kind}@${size}`] = await run(size, kind, kind === 'delete' ? Math.min(EVENTS, size / 2) : EVENTS);
    return out;
  };
  const results = await interleaved(RUNS, {
    node: sample((s, k, c) => node.run(s, k, c)),
    ...(peer ? { chromium: sample((s, k, c) => peer.run(s, k, c)) } : {}),
  });

  // Heap held per stored message at the largest size (Node, settled by a collection).
  const gc = globalThis.gc ?? (() => undefined);
  stores.useChannelMessageStore.getState().reset();
  const history = Array.from({ length: SIZES[SIZES.length - 1] }, (_, i) => benchMessage(fixtures, i));
  gc();
  const before = process.memoryUsage().heapUsed;
  stores.useChannelMessageStore.getState().setMessages('heap', history, false, null);
  for (let i = 0; i < 1000; i += 1) stores.useChannelMessageStore.getState().appendMessage({ ...benchMessage(fixtures, history.length + i), channelId: 'heap' });
  gc();
  const perMessage = (process.memoryUsage().heapUsed - before) / history.length;

  const label = (size) => (size >= 1000 ? `${size / 1000}k` : String(size));
  const figures = [];
  for (const kind of KINDS) {
    for (const size of SIZES) {
      figures.push({
        name: `${kind} event at ${label(size)} messages`,
        unit: 'µs',
        digits: 2,
        values: results.node[`${kind}@${size}`],
        goal: { max: GOAL_US },
        ...(results.chromium ? { peer: { name: 'chromium', values: results.chromium[`${kind}@${size}`] } } : {}),
      });
    }
    // Flatness: the largest size against the smallest, run by run, so load cancels out.
    const small = results.node[`${kind}@${SIZES[0]}`];
    const large = results.node[`${kind}@${SIZES[SIZES.length - 1]}`];
    figures.push({
      name: `${kind}: cost at ${label(SIZES[SIZES.length - 1])} ÷ at ${label(SIZES[0])}`,
      unit: '×',
      digits: 2,
      values: large.map((v, i) => v / small[i]),
      goal: { max: 2 },
    });
  }
  figures.push({
    name: `heap per stored message (${label(history.length)}, Node)`,
    unit: 'B',
    digits: 0,
    values: [perMessage],
    ...(globalThis.gc ? {} : { name: 'heap per stored message (run with --expose-gc for a settled figure)' }),
  });
  console.log(`client stores: ${EVENTS} events per batch, sizes ${SIZES.join(', ')}; medians of ${RUNS} interleaved runs`);
  report('client-stores', figures);
} finally {
  await peer?.close();
  await server.close();
}
