// Helper of messaging-scroll.sh (run with tsx). The real channel view and stores are bundled for the
// browser, mounted on a page served by the service (so REST and hub are same-origin),
// and measured there.
import { registerUser, startService } from '../e2e/support/service.ts';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { report } from './lib/figures.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const clientDir = path.join(root, 'client');
const fromE2e = createRequire(path.join(root, 'e2e/package.json'));
const fromClient = createRequire(path.join(clientDir, 'package.json'));
const { chromium } = fromE2e('@playwright/test');

const MESSAGES = Number(process.env.MESSAGES ?? 10_000);
const OPEN_RUNS = Number(process.env.OPEN_RUNS ?? 5);
const SCROLL_STEP_PX = Number(process.env.SCROLL_STEP_PX ?? 80);
const CONCURRENCY = 16;

async function json(origin, method, p, token, body) {
  const res = await fetch(`${origin}/api${p}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  if (res.status >= 300) throw new Error(`${method} ${p}: ${res.status} ${await res.text()}`);
  return res.status === 204 ? null : res.json();
}

async function buildHarness(origin) {
  const dir = mkdtempSync(path.join(tmpdir(), 'parlint-messaging-bench-'));
  const entry = path.join(dir, 'entry.ts');
  const from = (p) => JSON.stringify(path.join(clientDir, p));
  const pkg = (name) => JSON.stringify(fromClient.resolve(name));
  writeFileSync(
    entry,
    `import ${from('foundation/styles/tokens.css')};
import ${from('foundation/styles/base.css')};
import ${from('foundation/styles/components.css')};
import { createElement } from ${pkg('react')};
import { createRoot } from ${pkg('react-dom/client')};
import { ChannelView, loadOlderMessages } from ${from('messaging/index.ts')};
import * as stores from ${from('foundation/stores/index.ts')};
import { serverApi } from ${from('foundation/api/index.ts')};
import { useAuthStore, restoreSessionUser } from ${from('foundation/session/store.ts')};
(window as any).harness = {
  stores,
  async prepare(serverId: string) {
    useAuthStore.setState({ user: restoreSessionUser(JSON.parse(localStorage.getItem('user')!)), isAuthenticated: true });
    stores.useServerStore.getState().setServers(await serverApi.getAll());
    stores.useServerStore.getState().setActiveServer(serverId);
    await stores.loadServerSnapshot(serverId);
  },
  mount(serverId: string, channelId: string) {
    const host = document.createElement('div');
    host.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:column';
    document.body.appendChild(host);
    createRoot(host).render(createElement(ChannelView, { serverId, channelId }));
  },
  async loadAll(channelId: string) {
    const s = () => stores.useChannelMessageStore.getState();
    while (s().hasMore[channelId]) await loadOlderMessages(channelId);
    return s().messages[channelId].length;
  },
};
`,
  );
  const { build } = await import(fromClient.resolve('vite'));
  const out = path.join(dir, 'out');
  await build({
    configFile: false,
    root: clientDir,
    logLevel: 'error',
    define: {
      __PARLINT_API_ORIGIN__: JSON.stringify(origin),
      __PARLINT_WEB_ORIGIN__: JSON.stringify(origin),
      __PARLINT_LIVEKIT_URL__: JSON.stringify('ws://127.0.0.1:1'),
      __PARLINT_VERSION__: JSON.stringify('0.0.0-bench'),
      __PARLINT_TEST_HOOKS__: 'false',
      'process.env.NODE_ENV': JSON.stringify('production'),
    },
    build: {
      outDir: out,
      emptyOutDir: true,
      target: 'chrome102',
      cssCodeSplit: false,
      lib: { entry, formats: ['iife'], name: 'ParlintMessagingBench', fileName: () => 'harness.js' },
    },
  });
  return { dir, script: path.join(out, 'harness.js'), styles: readdirSync(out).filter((f) => f.endsWith('.css')).map((f) => path.join(out, f)) };
}

const progress = (text) => process.stderr.write(`[messaging-scroll] ${text}\n`);
const pct = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1)))];
const median = (values) => pct([...values].sort((a, b) => a - b), 0.5);

async function main() {
  const service = await startService({ port: 0 });
  const { origin } = service;
  let browser;
  let harness;
  try {
    const session = await registerUser(origin, {
      username: 'reader01',
      displayName: 'Bench Reader',
      email: 'bench@example.test',
      password: 'bench-password',
    });
    const token = session.accessToken;
    const serverId = (await json(origin, 'POST', '/servers', token, { name: 'Bench' })).id;
    const channelId = (await json(origin, 'GET', `/servers/${serverId}/channels`, token)).find((c) => c.type === 'text').id;

    // History: varied lengths, some links and line breaks, so rows differ in height.
    const seedStart = Date.now();
    let next = 0;
    const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor'.split(' ');
    const text = (i) => {
      const n = 3 + ((i * 7919) % 40);
      let s = `#${i} ` + Array.from({ length: n }, (_, k) => words[(i + k) % words.length]).join(' ');
      if (i % 9 === 0) s += ' https://example.com/item/' + i;
      if (i % 13 === 0) s += '\nsecond line\nthird line';
      return s;
    };
    await Promise.all(
      Array.from({ length: CONCURRENCY }, async () => {
        while (next < MESSAGES) {
          const i = next++;
          await json(origin, 'POST', `/channels/${channelId}/messages`, token, { content: text(i), replyToMessageId: null, attachments: [] });
        }
      }),
    );
    const seedSeconds = (Date.now() - seedStart) / 1000;
    progress(`seeded ${MESSAGES} messages in ${seedSeconds.toFixed(1)} s`);

    harness = await buildHarness(origin);
    progress('harness built');
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });

    const open = async () => {
      await page.goto(`${origin}/api/legal/catalog`);
      await page.evaluate((s) => {
        localStorage.setItem('accessToken', s.accessToken);
        localStorage.setItem('refreshToken', s.refreshToken);
        localStorage.setItem('user', JSON.stringify(s.user));
        localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: 'en' }, version: 0 }));
        document.body.innerHTML = '';
      }, session);
      for (const style of harness.styles) await page.addStyleTag({ path: style });
      await page.addScriptTag({ path: harness.script });
      await page.evaluate((id) => window.harness.prepare(id), serverId);
      // From mounting the view to the newest message painted at the bottom.
      return page.evaluate(
        ({ s, c }) =>
          new Promise((resolve) => {
            const start = performance.now();
            window.harness.mount(s, c);
            const check = () => {
              if (performance.now() - start > 60_000) throw new Error('the channel did not open within 60 s');
              const rows = document.querySelectorAll('.message-row');
              const last = rows[rows.length - 1];
              const scroller = document.querySelector('.message-timeline-scroll');
              if (last && last.textContent.includes('#') && scroller && scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight < 2) {
                requestAnimationFrame(() => resolve(performance.now() - start));
              } else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }),
        { s: serverId, c: channelId },
      );
    };
    const openTimes = [];
    for (let i = 0; i < OPEN_RUNS; i += 1) openTimes.push(await open());
    progress(`opened ${OPEN_RUNS} times`);

    const loadStart = Date.now();
    const loaded = await page.evaluate((c) => window.harness.loadAll(c), channelId);
    const loadSeconds = (Date.now() - loadStart) / 1000;
    progress(`loaded ${loaded} in ${loadSeconds.toFixed(1)} s`);
    const rendered = await page.locator('.message-row').count();

    // Scroll the whole history at a steady speed, recording the time between frames.
    const scroll = (direction) =>
      page.evaluate(
        ({ step, direction }) =>
          new Promise((resolve) => {
            const el = document.querySelector('.message-timeline-scroll');
            el.scrollTop = direction < 0 ? el.scrollHeight : 0;
            const frames = [];
            let last = 0;
            const tick = (now) => {
              if (last) frames.push(now - last);
              last = now;
              const before = el.scrollTop;
              el.scrollTop = before + direction * step;
              const done = direction < 0 ? el.scrollTop <= 0 : el.scrollTop + el.clientHeight >= el.scrollHeight - 1;
              if (done || (el.scrollTop === before && frames.length > 10)) resolve({ frames, rows: document.querySelectorAll('.message-row').length });
              else requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);
          }),
        { step: SCROLL_STEP_PX, direction },
      );
    // The same number of frames with nothing to do: what the machine itself costs.
    const idle = await page.evaluate(
      (count) =>
        new Promise((resolve) => {
          const frames = [];
          let last = 0;
          const tick = (now) => {
            if (last) frames.push(now - last);
            last = now;
            if (frames.length >= count) resolve(frames);
            else requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        }),
      1200,
    );
    const up = await scroll(-1);
    const down = await scroll(1);
    const frames = [...up.frames, ...down.frames].sort((a, b) => a - b);
    const over = (ms) => frames.filter((f) => f > ms).length;

    console.log(`messages in the channel: ${MESSAGES} (seeded in ${seedSeconds.toFixed(1)} s over REST)`);
    console.log(`open channel (mount to newest row at the bottom), median of ${OPEN_RUNS}: ${median(openTimes).toFixed(1)} ms [${openTimes.map((t) => t.toFixed(0)).join(', ')}]`);
    console.log(`page back through the history (${loaded} messages, 50 per page): ${loadSeconds.toFixed(1)} s`);
    console.log(`rows in the page with ${loaded} loaded: ${rendered} (while scrolling: up to ${Math.max(up.rows, down.rows)})`);
    console.log(`scroll ${SCROLL_STEP_PX} px per frame through all ${loaded} rows, up and down: ${frames.length} frames`);
    console.log(`frame time median ${pct(frames, 0.5).toFixed(1)} ms, p99 ${pct(frames, 0.99).toFixed(1)} ms, max ${frames[frames.length - 1].toFixed(1)} ms`);
    console.log(`frames over 16.7 ms: ${over(16.7 + 1)} ; over 33.4 ms: ${over(33.4)}`);
    const idleSorted = [...idle].sort((a, b) => a - b);
    console.log(`baseline, ${idle.length} idle frames on this machine now: median ${pct(idleSorted, 0.5).toFixed(1)} ms, p99 ${pct(idleSorted, 0.99).toFixed(1)} ms`);
    // Goals: keep what the channel view does today (open 110 ms, frames at the display's 16.7 ms).
    report('messaging-scroll', [
      { name: `open a channel of ${MESSAGES} messages`, unit: 'ms', values: openTimes, goal: { max: 110 } },
      { name: 'scroll frame time, median', unit: 'ms', values: [pct(frames, 0.5)], goal: { max: 17 } },
      { name: 'scroll frame time, p99', unit: 'ms', values: [pct(frames, 0.99)], goal: { max: 17 } },
    ]);
  } finally {
    await browser?.close();
    await service.stop();
    rmSync(service.dataDir, { recursive: true, force: true });
    if (harness) rmSync(harness.dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
