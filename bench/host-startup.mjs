// Start-up time (process start to the client's first contentful paint) and idle memory
// (RSS and PSS summed over the process tree) of the desktop host, beside Debian's Chromium
// showing the same built client from a local http server. Prints figures only.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import { memoryOf } from './process-memory.mjs';
import { tmpdir } from 'node:os';
import { join, resolve, extname } from 'node:path';

const root = resolve(import.meta.dirname, '..');
const require = createRequire(join(root, 'e2e', 'package.json'));
const { chromium } = require('playwright-core');

const RUNS = Number(process.env.RUNS ?? 5);
const IDLE_MS = Number(process.env.IDLE_MS ?? 3000);
const HOST_BIN = resolve(process.env.PARLINT_HOST_BIN ?? join(root, 'build', 'host', 'parlint'));
const DIST = resolve(process.env.PARLINT_CLIENT_DIST ?? join(root, 'dist'));
const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';
const asRoot = process.getuid?.() === 0;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function freePort() {
  return new Promise((done) => {
    const s = createNetServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => done(port));
    });
  });
}

async function until(what, probe, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
    } catch {}
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await sleep(10);
  }
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((done) => {
    let text = '';
    xvfb.stdio[3].on('data', (c) => {
      text += c;
      if (text.includes('\n')) done(text.trim());
    });
  });
  return { display: `:${number}`, stop: () => stop(xvfb) };
}

function stop(child, group = false) {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) return done();
    child.once('exit', () => done());
    try {
      group ? process.kill(-child.pid, 'SIGTERM') : child.kill('SIGTERM');
    } catch {
      done();
    }
    setTimeout(() => {
      try {
        group ? process.kill(-child.pid, 'SIGKILL') : child.kill('SIGKILL');
      } catch {}
    }, 5000).unref();
  });
}

// Attaches over DevTools and reads the first contentful paint as wall-clock time.
async function firstPaintEpoch(endpoint, urlPrefix) {
  await until('the DevTools page', async () => {
    const list = await (await fetch(`${endpoint}/json/list`)).json();
    return list.some((t) => t.type === 'page' && t.url.startsWith(urlPrefix));
  });
  const browser = await chromium.connectOverCDP(endpoint, { noDefaults: true });
  const page = await until('the page', () => browser.contexts()[0]?.pages().find((p) => p.url().startsWith(urlPrefix)));
  const epoch = await until('the first contentful paint', () =>
    page.evaluate(() => {
      const fcp = performance.getEntriesByName('first-contentful-paint')[0];
      return fcp ? performance.timeOrigin + fcp.startTime : 0;
    }),
  );
  await browser.close();
  return epoch;
}

async function measure(label, launch) {
  const starts = [];
  const rss = [];
  const pss = [];
  for (let i = 0; i < RUNS; i++) {
    const run = await launch();
    try {
      const paint = await firstPaintEpoch(run.endpoint, run.urlPrefix);
      starts.push(paint - run.startedAt);
      await sleep(IDLE_MS); // let start-up work settle before reading memory
      const m = memoryOf(run.pid);
      rss.push(m.rssMB);
      pss.push(m.pssMB);
    } finally {
      await run.stop();
    }
  }
  console.log(
    `${label.padEnd(34)} start->first paint ${median(starts).toFixed(0).padStart(5)} ms   RSS ${median(rss).toFixed(0).padStart(4)} MB   PSS ${median(pss).toFixed(0).padStart(4)} MB`,
  );
}

function serveDist() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png', '.wasm': 'application/wasm' };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = join(DIST, path);
    if (!file.startsWith(DIST) || !existsSync(file) || statSync(file).isDirectory()) file = join(DIST, 'index.html');
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

async function launchHost(platform) {
  const x = platform === 'xcb' ? await startXvfb() : null;
  const dir = mkdtempSync(join(tmpdir(), 'parlint-bench-'));
  const port = await freePort();
  const env = {
    ...process.env,
    HOME: dir,
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_RUNTIME_DIR: dir,
    QT_QPA_PLATFORM: platform,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...(x ? { DISPLAY: x.display } : {}),
    ...(asRoot ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
  };
  const startedAt = Date.now();
  const child = spawn(HOST_BIN, [], { env, stdio: 'ignore', detached: true });
  return {
    pid: child.pid,
    startedAt,
    endpoint: `http://127.0.0.1:${port}`,
    urlPrefix: 'app://parlint/',
    stop: async () => {
      await stop(child, true);
      await x?.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function launchChromium(origin, headless) {
  const x = headless ? null : await startXvfb();
  const dir = mkdtempSync(join(tmpdir(), 'parlint-bench-chromium-'));
  const port = await freePort();
  const args = [
    `--remote-debugging-port=${port}`,
    `--user-data-dir=${dir}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--window-size=1280,800',
    ...(headless ? ['--headless=new'] : []),
    ...(asRoot ? ['--no-sandbox'] : []),
    `${origin}/`,
  ];
  const startedAt = Date.now();
  const child = spawn(CHROMIUM, args, { env: { ...process.env, ...(x ? { DISPLAY: x.display } : {}) }, stdio: 'ignore', detached: true });
  return {
    pid: child.pid,
    startedAt,
    endpoint: `http://127.0.0.1:${port}`,
    urlPrefix: origin,
    stop: async () => {
      await stop(child, true);
      await x?.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

if (!existsSync(HOST_BIN)) throw new Error(`no host binary at ${HOST_BIN}`);
console.log(`median of ${RUNS} runs, memory read after ${IDLE_MS} ms idle`);
await measure('host under Xvfb', () => launchHost('xcb'));
await measure('host offscreen', () => launchHost('offscreen'));
if (existsSync(CHROMIUM)) {
  const server = await serveDist();
  const origin = `http://127.0.0.1:${server.address().port}`;
  await measure('chromium headless (same client)', () => launchChromium(origin, true));
  await measure('chromium under Xvfb (same client)', () => launchChromium(origin, false));
  server.close();
} else {
  console.log(`no ${CHROMIUM}: skipping the browser comparison`);
}
