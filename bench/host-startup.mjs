// Helper of host-startup.sh (run with tsx). Two scenes, each run RUNS times with the host under
// Xvfb and Debian's Chromium under Xvfb showing the same built client taking turns:
// - sign-in screen: process start to the first contentful paint, and PSS over the process tree
//   after IDLE_MS;
// - saved session: a workspace of MEMBERS members whose text channel holds MESSAGES messages;
//   process start to the first paint and to a usable workspace (the channel's newest messages
//   on screen), the host's start-up breakdown, and PSS with the workspace open.
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, cpSync, existsSync, lstatSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { createServer as createNetServer } from 'node:net';
import { createRequire } from 'node:module';
import { distinctResidentMB, memoryByProcess, memoryOfPids, processTree } from './process-memory.mjs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { api, registerUser, startService } from '../e2e/support/service.ts';
import { interleaved, median, report } from './lib/figures.mjs';

const root = resolve(import.meta.dirname, '..');
const require = createRequire(join(root, 'e2e', 'package.json'));
const { chromium } = require('playwright-core');

const RUNS = Number(process.env.RUNS ?? 5);
const IDLE_MS = Number(process.env.IDLE_MS ?? 3000);
const MEMBERS = Number(process.env.MEMBERS ?? 2000);
const MESSAGES = Number(process.env.MESSAGES ?? 10000);
const HOST_BIN = resolve(process.env.PARLINT_HOST_BIN ?? join(root, 'build', 'host', 'parlint'));
const CHROMIUM = process.env.CHROMIUM_BIN ?? '/usr/bin/chromium';
// BASELINE=<host binary>: the peer is that host (an earlier build) instead of Chromium, so a change is measured against it interleaved.
const BASELINE = process.env.BASELINE ? resolve(process.env.BASELINE) : null;
const PEER = BASELINE ? 'baseline' : 'chromium';
// HOST_FLAGS=<engine flags>: given to the measured host only (the baseline runs without them), to
// try an engine flag before building it in.
const HOST_FLAGS = process.env.HOST_FLAGS ?? '';
const isHost = (kind) => kind === 'host' || kind === 'baseline';
const asRoot = process.getuid?.() === 0;
const GOALS = { firstPaint: 800, usable: 1500, pss: 300 };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const progress = (text) => process.stderr.write(`[host-startup] ${text}\n`);

async function freePort() {
  return new Promise((done) => {
    const s = createNetServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => done(port));
    });
  });
}

async function until(what, probe, timeoutMs = 60000) {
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

function pssOf(pid) {
  const tree = processTree(pid);
  return { pssMB: memoryOfPids(tree).pssMB, aloneMB: distinctResidentMB(tree), processes: tree.length };
}

/** A started program (host or Chromium) with its DevTools endpoint and the profile it runs on. */
async function launch(kind, { origin, profile }) {
  const x = await startXvfb();
  const dir = mkdtempSync(join(tmpdir(), `parlint-bench-${kind}-`));
  // Instance locks and sockets (the host's single-instance one, Chromium's singleton) belong to the run that made them.
  const ownedByRun = (src) => lstatSync(src).isSocket() || /\/Singleton[^/]*$/.test(src);
  if (profile) cpSync(profile, dir, { recursive: true, filter: (src) => !ownedByRun(src) });
  const port = await freePort();
  const trace = join(dir, 'startup-trace.txt');
  const log = join(dir, 'output.log');
  const out = openSync(log, 'w');
  let child;
  const startedAt = Date.now();
  if (isHost(kind)) {
    const env = {
      ...process.env,
      HOME: dir,
      XDG_DATA_HOME: join(dir, 'data'),
      XDG_CACHE_HOME: join(dir, 'cache'),
      XDG_CONFIG_HOME: join(dir, 'config'),
      XDG_RUNTIME_DIR: dir,
      DISPLAY: x.display,
      ...(kind === 'host' && HOST_FLAGS ? { QTWEBENGINE_CHROMIUM_FLAGS: `${process.env.QTWEBENGINE_CHROMIUM_FLAGS ?? ''} ${HOST_FLAGS}`.trim() } : {}),
      QT_QPA_PLATFORM: 'xcb',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      PARLINT_STARTUP_TRACE: trace,
      ...(origin ? { PARLINT_TEST_API_ORIGIN: origin, PARLINT_TEST_WEB_ORIGIN: origin } : {}),
      ...(asRoot ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    };
    child = spawn(kind === 'baseline' ? BASELINE : HOST_BIN, [], { env, stdio: ['ignore', out, out], detached: true });
  } else {
    const args = [
      `--remote-debugging-port=${port}`,
      `--user-data-dir=${dir}`,
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--window-size=1280,800',
      ...(asRoot ? ['--no-sandbox'] : []),
      `${origin}/`,
    ];
    child = spawn(CHROMIUM, args, { env: { ...process.env, DISPLAY: x.display }, stdio: ['ignore', out, out], detached: true });
  }
  closeSync(out);
  const endpoint = `http://127.0.0.1:${port}`;
  const urlPrefix = isHost(kind) ? 'app://parlint/' : origin;
  try {
    await until(`${kind}'s page on DevTools`, async () => (await (await fetch(`${endpoint}/json/list`)).json()).some((t) => t.type === 'page' && t.url.startsWith(urlPrefix)));
  } catch (error) {
    const output = readFileSync(log, 'utf8');
    await stop(child, true);
    await x.stop();
    rmSync(dir, { recursive: true, force: true });
    throw new Error(`${error.message}; it printed:\n${output}`, { cause: error });
  }
  const browser = await chromium.connectOverCDP(endpoint, { noDefaults: true });
  const page = await until('the page', () => browser.contexts()[0]?.pages().find((p) => p.url().startsWith(urlPrefix)));
  return {
    kind,
    pid: child.pid,
    dir,
    startedAt,
    page,
    trace,
    stop: async ({ keepDir = false } = {}) => {
      await browser.close().catch(() => undefined);
      await stop(child, true);
      await x.stop();
      if (!keepDir) rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Wall-clock time of the first contentful paint. */
const firstPaintEpoch = (page) =>
  until('the first contentful paint', () =>
    page.evaluate(() => {
      const fcp = performance.getEntriesByName('first-contentful-paint')[0];
      return fcp ? performance.timeOrigin + fcp.startTime : 0;
    }),
  );

/** Wall-clock time at which the channel's newest messages were first on screen. */
const usableEpoch = (page) =>
  until('a usable workspace', () =>
    page.evaluate(
      () =>
        new Promise((done) => {
          const rows = document.querySelectorAll('.message-row');
          if (rows.length === 0) return done(0);
          requestAnimationFrame(() => done(performance.timeOrigin + performance.now()));
        }),
    ),
  );

/** The page's own marks and navigation timing, as wall-clock times. */
const pageMarks = (page) =>
  page.evaluate(() => {
    const at = (ms) => performance.timeOrigin + ms;
    const nav = performance.getEntriesByType('navigation')[0];
    const marks = {};
    if (nav) {
      marks['page: navigation start'] = performance.timeOrigin;
      marks['page: index.html received'] = at(nav.responseEnd);
      marks['page: DOM interactive (scripts parsed)'] = at(nav.domInteractive);
      marks['page: load event'] = at(nav.loadEventEnd);
    }
    for (const m of performance.getEntriesByType('mark')) if (m.name.startsWith('parlint:')) marks[`client: ${m.name.slice(8)}`] = at(m.startTime);
    const fcp = performance.getEntriesByName('first-contentful-paint')[0];
    if (fcp) marks['page: first contentful paint'] = at(fcp.startTime);
    return marks;
  });

/** REQUESTS=1: each request of the page with its start and end (ms after process start). */
async function printRequests(run) {
  const entries = await run.page.evaluate(() =>
    performance.getEntriesByType('resource').map((e) => ({ name: e.name, start: performance.timeOrigin + e.startTime, end: performance.timeOrigin + e.responseEnd })),
  );
  console.log(`requests of one ${run.kind} run (start, end, name):`);
  for (const e of entries) console.log(`  ${(e.start - run.startedAt).toFixed(0).padStart(6)} ${(e.end - run.startedAt).toFixed(0).padStart(6)}  ${e.name.replace(/^\w+:\/\/[^/]+/, '')}`);
}

function hostTrace(file) {
  const marks = {};
  if (!existsSync(file)) return marks;
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const m = /^(\d+\.\d+) (.*)$/.exec(line);
    if (!m) continue;
    const name = m[2].startsWith('served ') ? `host: served ${m[2].slice(7).replace(/-[\w-]{8}\./, '.')}` : `host: ${m[2]}`;
    // The first time a step is reached is the one start-up waits for.
    if (!(name in marks)) marks[name] = Number(m[1]);
  }
  return marks;
}

// ---- seeding ------------------------------------------------------------------------------

/** A REST call that must succeed; its answer's body. */
async function call(origin, token, method, p, body) {
  const res = await api(origin, token)(method, p, body);
  if (res.status >= 300) throw new Error(`${method} ${p}: ${res.status} ${JSON.stringify(res.body)}`);
  return res.body;
}

/** Members and history go straight into storage: thousands of REST sign-ups would take minutes. */
function seedWorkspace(dataDir, serverId, channelId, ownerId) {
  const sql = `PRAGMA busy_timeout=5000;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${MEMBERS - 1})
INSERT INTO users (id, username, email, display_name, password_hash, created_at)
SELECT printf('00000000-0000-4000-9000-%012d', i), printf('member%05d', i), printf('member%05d@example.test', i),
       printf('Member %d', i), 'not-a-usable-hash', '2026-01-01T00:00:00.000Z' FROM n;
INSERT INTO members (server_id, user_id, joined_at)
SELECT '${serverId}', id, '2026-01-01T00:00:00.000Z' FROM users WHERE username LIKE 'member%';
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${MESSAGES})
INSERT INTO messages (id, channel_id, author_id, content, created_at)
SELECT printf('00000000-0000-4000-a000-%012d', i), '${channelId}',
       CASE WHEN i % 3 = 0 THEN '${ownerId}' ELSE printf('00000000-0000-4000-9000-%012d', 1 + i % ${Math.max(1, MEMBERS - 1)}) END,
       printf('#%d message with a little text in it, and a few more words so rows wrap now and then', i),
       strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', printf('+%d seconds', i * 37)) FROM n;
COMMIT;`;
  execFileSync('sqlite3', [join(dataDir, 'service.sqlite3')], { input: sql });
}

/** A profile holding `session` in local storage: the program is started once, given it, and stopped once it is on disk. */
async function preparedProfile(kind, origin, session) {
  const run = await launch(kind, { origin });
  try {
    await run.page.evaluate((s) => {
      localStorage.setItem('accessToken', s.accessToken);
      localStorage.setItem('refreshToken', s.refreshToken);
      localStorage.setItem('user', JSON.stringify(s.user));
      localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: 'en' }, version: 0 }));
    }, session);
    // Local storage reaches its database a moment later; wait for the token there.
    await until(`${kind}'s local storage on disk`, () => {
      const out = execFileSync('grep', ['-rlsF', session.refreshToken, run.dir], { encoding: 'utf8' }).trim();
      return out.length > 0;
    });
    await run.stop({ keepDir: true });
    rmSync(run.trace, { force: true });
    rmSync(join(run.dir, 'output.log'), { force: true });
    return run.dir;
  } catch (error) {
    await run.stop();
    throw error;
  }
}

// ---- runs ---------------------------------------------------------------------------------

async function signInScene(kind, origin) {
  const run = await launch(kind, { origin });
  try {
    const paint = await firstPaintEpoch(run.page);
    await sleep(IDLE_MS);
    const { pssMB, aloneMB } = pssOf(run.pid);
    return { firstPaint: paint - run.startedAt, pss: pssMB, ...(aloneMB === null ? {} : { alone: aloneMB }) };
  } finally {
    await run.stop();
  }
}

const breakdowns = [];
const perProcess = [];
const jsHeaps = [];

async function workspaceScene(kind, origin, profile) {
  const run = await launch(kind, { origin, profile });
  try {
    const paint = await firstPaintEpoch(run.page);
    const usable = await usableEpoch(run.page);
    await sleep(IDLE_MS);
    const { pssMB, aloneMB, processes } = pssOf(run.pid);
    if (kind === 'host') {
      perProcess.push(memoryByProcess(run.pid));
      jsHeaps.push(await run.page.evaluate(() => (performance.memory?.usedJSHeapSize ?? 0) / 1048576));
      const marks = { ...hostTrace(run.trace), ...(await pageMarks(run.page)), 'workspace usable': usable };
      if (process.env.REQUESTS) await printRequests(run);
      breakdowns.push(Object.fromEntries(Object.entries(marks).map(([k, v]) => [k, v - run.startedAt])));
    }
    return { firstPaint: paint - run.startedAt, usable: usable - run.startedAt, pss: pssMB, ...(aloneMB === null ? {} : { alone: aloneMB }), processes };
  } finally {
    await run.stop();
  }
}

if (!existsSync(HOST_BIN)) throw new Error(`no host binary at ${HOST_BIN}`);
// PEER=off measures the host alone (quicker, for trying a change).
const haveChromium = process.env.PEER !== 'off' && existsSync(BASELINE ?? CHROMIUM);
const service = await startService({ port: 0, webRoot: 'dist' });
const profiles = [];
try {
  const origin = service.origin;
  const owner = await registerUser(origin, { username: 'benchowner', displayName: 'Bench Owner', password: 'bench-password' });
  const serverId = (await call(origin, owner.accessToken, 'POST', '/servers', { name: 'Bench workspace' })).id;
  const channelId = (await call(origin, owner.accessToken, 'GET', `/servers/${serverId}/channels`)).find((c) => c.type === 'text').id;
  seedWorkspace(service.dataDir, serverId, channelId, owner.user.id);
  progress(`seeded ${MEMBERS} members and ${MESSAGES} messages`);

  const signIn = await interleaved(RUNS, {
    host: () => signInScene('host', origin),
    ...(haveChromium ? { [PEER]: () => signInScene(PEER, origin) } : {}),
  });
  progress('sign-in screen measured');

  const hostProfile = await preparedProfile('host', origin, owner);
  profiles.push(hostProfile);
  // The baseline host shares the host's profile (same origin and storage layout).
  const chromiumProfile = haveChromium ? (BASELINE ? hostProfile : await preparedProfile(PEER, origin, owner)) : null;
  if (chromiumProfile && !BASELINE) profiles.push(chromiumProfile);
  const workspace = await interleaved(RUNS, {
    host: () => workspaceScene('host', origin, hostProfile),
    ...(chromiumProfile ? { [PEER]: () => workspaceScene(PEER, origin, chromiumProfile) } : {}),
  });

  // The breakdown: every step's median time after process start, in order.
  const steps = new Map();
  for (const b of breakdowns) for (const [k, v] of Object.entries(b)) steps.set(k, [...(steps.get(k) ?? []), v]);
  const ordered = [...steps].map(([k, v]) => [k, median(v)]).sort((a, b) => a[1] - b[1]);
  console.log(`host start-up with a saved session, median of ${breakdowns.length} runs (ms after process start; step, time, since the previous step):`);
  let previous = 0;
  for (const [k, v] of ordered) {
    console.log(`  ${v.toFixed(0).padStart(6)}  +${(v - previous).toFixed(0).padStart(5)}  ${k}`);
    previous = v;
  }
  // Each process type's median PSS (anonymous + file-backed): where the host's memory goes.
  const byName = new Map();
  for (const run of perProcess) {
    const sums = new Map();
    for (const { name, pssMB, anonMB, fileMB } of run) {
      const [p, a, f, n] = sums.get(name) ?? [0, 0, 0, 0];
      sums.set(name, [p + pssMB, a + anonMB, f + fileMB, n + 1]);
    }
    for (const [name, v] of sums) byName.set(name, [...(byName.get(name) ?? []), v]);
  }
  console.log('host PSS by process type with the workspace open (median MB: PSS = anonymous + file; processes):');
  const col = (vs, i) => median(vs.map((v) => v[i])).toFixed(0).padStart(5);
  for (const [name, vs] of [...byName].sort((a, b) => median(b[1].map((v) => v[0])) - median(a[1].map((v) => v[0]))))
    console.log(`  ${col(vs, 0)} = ${col(vs, 1)} + ${col(vs, 2)}  x${col(vs, 3).trim()}  ${name}`);
  if (jsHeaps.length) console.log(`host page's JS heap in use with the workspace open: ${median(jsHeaps).toFixed(1)} MB`);
  console.log(`host processes with the workspace open: ${median(workspace.host.processes)}${workspace[PEER] ? `; ${PEER}: ${median(workspace[PEER].processes)}` : ''}`);

  const peer = (scene, key) => (scene[PEER] ? { peer: { name: PEER, values: scene[PEER][key] } } : {});
  report('host-startup', [
    { name: 'sign-in screen: start to first paint', unit: 'ms', digits: 0, values: signIn.host.firstPaint, goal: { max: GOALS.firstPaint }, ...peer(signIn, 'firstPaint') },
    { name: 'sign-in screen: PSS', unit: 'MB', digits: 0, values: signIn.host.pss, ...peer(signIn, 'pss') },
    ...(signIn.host.alone ? [{ name: 'sign-in screen: PSS with nothing sharing its pages', unit: 'MB', digits: 0, values: signIn.host.alone, ...peer(signIn, 'alone') }] : []),
    { name: 'saved session: start to first paint', unit: 'ms', digits: 0, values: workspace.host.firstPaint, goal: { max: GOALS.firstPaint }, ...peer(workspace, 'firstPaint') },
    { name: 'saved session: start to usable workspace', unit: 'ms', digits: 0, values: workspace.host.usable, goal: { max: GOALS.usable }, ...peer(workspace, 'usable') },
    {
      name: `workspace (${MEMBERS} members, ${MESSAGES} messages) open: PSS`,
      unit: 'MB',
      digits: 0,
      values: workspace.host.pss,
      goal: { max: GOALS.pss },
      ...peer(workspace, 'pss'),
    },
    // PSS moves with whatever else maps the engine's libraries (another helper's host, a browser);
    // this one counts each page the tree maps once, as PSS would on a quiet machine.
    ...(workspace.host.alone
      ? [{ name: `workspace (${MEMBERS} members, ${MESSAGES} messages) open: PSS with nothing sharing its pages`, unit: 'MB', digits: 0, values: workspace.host.alone, goal: { max: GOALS.pss }, ...peer(workspace, 'alone') }]
      : []),
  ]);
} finally {
  await service.stop();
  rmSync(service.dataDir, { recursive: true, force: true });
  for (const p of profiles) rmSync(p, { recursive: true, force: true });
}
