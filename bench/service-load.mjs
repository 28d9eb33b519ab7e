// Helper of service-load.sh. CONNECTIONS users in SERVERS servers, each connected to the hub; SENDERS of them post
// at RATE messages/s in total for SECONDS; every member's delivery of every message is timed.
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { monitorEventLoopDelay } from 'node:perf_hooks';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { report } from './lib/figures.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(repoRoot, 'e2e/package.json'));
const signalR = require('@microsoft/signalr');
const ts = createRequire(path.join(repoRoot, 'client/package.json'))('typescript');

const CONNECTIONS = Number(process.env.CONNECTIONS ?? 500);
const SERVERS = Number(process.env.SERVERS ?? 50);
const SENDERS = Number(process.env.SENDERS ?? 200);
const RATE = Number(process.env.RATE ?? 1000);
const SECONDS = Number(process.env.SECONDS ?? 20);
const SETTLE_SECONDS = Number(process.env.SETTLE_SECONDS ?? 5);

// The e2e support module starts the service; node here runs plain JavaScript, so it is transpiled on the fly.
async function importTs(file) {
  const out = ts.transpileModule(readFileSync(file, 'utf8'), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  }).outputText;
  const dir = mkdtempSync(path.join(tmpdir(), 'parlint-load-support-'));
  const js = path.join(dir, path.basename(file, '.ts') + '.mjs');
  // The module finds the repository from its own place: keep that meaning.
  writeFileSync(js, out.replaceAll('import.meta.url', JSON.stringify(pathToFileURL(file).href)));
  try {
    return await import(pathToFileURL(js).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
const { startService, registerUser, api } = await importTs(path.join(repoRoot, 'e2e/support/service.ts'));

function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
  return { pss: kb('Pss') / 1024, rss: kb('Rss') / 1024 };
}

// CPU seconds a process has used (user + system), from its stat line; the command name may hold spaces.
function cpuSecondsOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}
const ownCpuSeconds = () => {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1e6;
};

const openFiles = (pid) => readdirSync(`/proc/${pid}/fd`).length;

function servicePid(dataDir) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (cmd.includes('--data-dir') && cmd.includes(dataDir)) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error('service process not found');
}

// The senders post over plain keep-alive HTTP: fetch's own machinery took about a third of this process's CPU, which
// the service then lacked on a two-core machine. Same requests, same answers read.
const keepAlive = new http.Agent({ keepAlive: true });
function poster(origin, token) {
  const { hostname, port } = new URL(origin);
  return (apiPath, body) =>
    new Promise((resolve, reject) => {
      const data = JSON.stringify(body);
      const req = http.request(
        {
          agent: keepAlive,
          hostname,
          port,
          method: 'POST',
          path: `/api${apiPath}`,
          headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data), Authorization: `Bearer ${token}` },
        },
        (res) => {
          let text = '';
          res.setEncoding('utf8');
          res.on('data', (chunk) => (text += chunk));
          res.on('end', () => {
            let parsed;
            try {
              parsed = text ? JSON.parse(text) : null;
            } catch {
              parsed = text;
            }
            resolve({ status: res.statusCode, body: parsed });
          });
        },
      );
      req.on('error', reject);
      req.end(data);
    });
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] ?? NaN;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const service = await startService({ port: 0 });
const origin = service.origin;
const pid = servicePid(service.dataDir);
const hubs = [];
try {
  console.log(`service-load: ${CONNECTIONS} connections in ${SERVERS} servers, ${SENDERS} senders, ${RATE} msg/s for ${SECONDS}s`);
  const users = [];
  for (let i = 0; i < CONNECTIONS; i++) users.push(await registerUser(origin, { username: `load${i}`, password: 'load password' }));
  // Server k: its owner is user k; members are every user whose index is k modulo SERVERS.
  const servers = [];
  for (let k = 0; k < SERVERS; k++) {
    const owner = users[k];
    const server = (await api(origin, owner.accessToken)('POST', '/servers', { name: `Load ${k}` })).body;
    const channels = (await api(origin, owner.accessToken)('GET', `/servers/${server.id}/channels`)).body;
    servers.push({ id: server.id, channelId: channels.find((c) => c.type === 'text').id, members: [] });
  }
  // Invites are not served yet: members are placed straight into storage, as the service's own tests do.
  const rows = [];
  users.forEach((u, i) => {
    const s = servers[i % SERVERS];
    s.members.push(u);
    if (i >= SERVERS) rows.push(`('${s.id}','${u.user.id}','2026-01-01T00:00:00.000Z')`);
  });
  execFileSync('sqlite3', [path.join(service.dataDir, 'service.sqlite3'), `PRAGMA busy_timeout=5000; INSERT INTO members (server_id, user_id, joined_at) VALUES ${rows.join(',')};`]);

  // One hub connection per user, joined to its server.
  const sent = new Map(); // content -> send time
  const latencies = [];
  let deliveries = 0;
  for (let i = 0; i < users.length; i++) {
    const u = users[i];
    const conn = new signalR.HubConnectionBuilder()
      .withUrl(`${origin}/hubs/chat`, { accessTokenFactory: () => u.accessToken, transport: signalR.HttpTransportType.WebSockets })
      .configureLogging(signalR.LogLevel.None)
      .build();
    conn.on('NewMessage', (m) => {
      const t0 = sent.get(m.content);
      if (t0 === undefined) return;
      deliveries++;
      latencies.push(performance.now() - t0);
    });
    await conn.start();
    await conn.invoke('JoinServer', servers[i % SERVERS].id);
    hubs.push(conn);
  }
  await sleep(1000);
  const before = memoryOf(pid);
  const openBefore = openFiles(pid);

  // Senders: the first SENDERS users, spread over the servers by the same rule; a fixed schedule, not a loop
  // that waits for answers, so a slow service shows as latency rather than as a lower offered rate.
  const senders = users.slice(0, SENDERS).map((u, i) => ({ post: poster(origin, u.accessToken), server: servers[i % SERVERS] }));
  const total = RATE * SECONDS;
  const intervalMs = 1000 / RATE;
  let answered = 0;
  let failed = 0;
  const failures = new Map(); // status or error -> count
  const failedWith = (why) => {
    failed++;
    failures.set(why, (failures.get(why) ?? 0) + 1);
  };
  let expected = 0;
  const pending = [];
  const started = performance.now();
  const cpuBefore = { service: cpuSecondsOf(pid), bench: ownCpuSeconds() };
  // A delivery is timed when this process gets to read it: its own event-loop delay is part of every latency.
  const loopDelay = monitorEventLoopDelay({ resolution: 5 });
  loopDelay.enable();
  for (let n = 0; n < total; n++) {
    const due = started + n * intervalMs;
    const wait = due - performance.now();
    if (wait > 1) await sleep(wait);
    else await new Promise((r) => setImmediate(r)); // let deliveries be read while catching up
    const s = senders[n % senders.length];
    const content = `load message ${n}`;
    sent.set(content, performance.now());
    expected += s.server.members.length;
    pending.push(
      s.post(`/channels/${s.server.channelId}/messages`, { content }).then(
        (r) => (r.status === 201 ? answered++ : failedWith(`${r.status} ${r.body?.code ?? ''}`.trim())),
        (e) => failedWith(e.code ?? e.cause?.code ?? e.message),
      ),
    );
  }
  await Promise.all(pending);
  const sendSeconds = (performance.now() - started) / 1000;
  const deadline = performance.now() + 10_000;
  while (deliveries < expected && performance.now() < deadline) await sleep(50);
  const loadSeconds = (performance.now() - started) / 1000;
  loopDelay.disable();
  const cpuUsed = { service: cpuSecondsOf(pid) - cpuBefore.service, bench: ownCpuSeconds() - cpuBefore.bench };

  // Same connections as before the load, so the two figures compare like with like: the senders' idle keep-alive
  // connections are closed now, and the service notices; wait for that, then settle.
  keepAlive.destroy();
  const closeDeadline = performance.now() + 30_000;
  while (openFiles(pid) > openBefore && performance.now() < closeDeadline) await sleep(100);
  const openAfter = openFiles(pid);
  await sleep(SETTLE_SECONDS * 1000);
  const after = memoryOf(pid);

  latencies.sort((a, b) => a - b);
  const p50 = percentile(latencies, 0.5);
  const p99 = percentile(latencies, 0.99);
  const growth = ((after.pss - before.pss) / before.pss) * 100;
  console.log(`answered sends: ${answered} of ${total} (${failed} failed) in ${sendSeconds.toFixed(1)} s = ${(answered / sendSeconds).toFixed(0)} msg/s`);
  if (failed) console.log(`failed sends: ${[...failures].map(([why, n]) => `${n} x ${why}`).join(', ')}`);
  console.log(`deliveries: ${deliveries} of ${expected} expected`);
  console.log(`send -> delivery to every member: p50 ${p50.toFixed(1)} ms, p99 ${p99.toFixed(1)} ms, max ${latencies.at(-1)?.toFixed(1)} ms`);
  // Both share the machine's cores: a tail that grows with the bench's own share is not the service's alone.
  console.log(
    `CPU over the ${loadSeconds.toFixed(1)} s of sends and deliveries: service ${cpuUsed.service.toFixed(1)} s ` +
      `(${((cpuUsed.service / loadSeconds) * 100).toFixed(0)} % of a core, ${((cpuUsed.service / answered) * 1000).toFixed(2)} ms per message), ` +
      `this bench's clients ${cpuUsed.bench.toFixed(1)} s (${((cpuUsed.bench / loadSeconds) * 100).toFixed(0)} %)`,
  );
  console.log(
    `this bench's own event-loop delay: p50 ${(loopDelay.percentile(50) / 1e6).toFixed(1)} ms, ` +
      `p99 ${(loopDelay.percentile(99) / 1e6).toFixed(1)} ms, max ${(loopDelay.max / 1e6).toFixed(1)} ms`,
  );
  console.log(`service open files before load: ${openBefore}; after it, once its connections closed: ${openAfter}`);
  console.log(`service memory before load: PSS ${before.pss.toFixed(1)} MB, RSS ${before.rss.toFixed(1)} MB`);
  console.log(`service memory after load:  PSS ${after.pss.toFixed(1)} MB, RSS ${after.rss.toFixed(1)} MB (${growth >= 0 ? '+' : ''}${growth.toFixed(1)} % PSS)`);
  // One long run: its latencies are already a distribution of thousands of sends.
  report('service-load', [
    { name: 'send → delivery to every member, p99', unit: 'ms', values: [p99], goal: { max: 50 } },
    { name: 'answered sends per second', unit: 'msg/s', digits: 0, values: [answered / sendSeconds], goal: { min: 0.95 * RATE } },
    { name: 'service PSS growth after the load', unit: '%', values: [growth], goal: { max: 10 } },
  ]);
} finally {
  for (const c of hubs) await c.stop().catch(() => {});
  await service.stop();
  rmSync(service.dataDir, { recursive: true, force: true });
}
