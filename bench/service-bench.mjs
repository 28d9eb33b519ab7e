// Helper of service-bench.sh (run with tsx): starts the service on a free port with a scratch
// data directory through the end-to-end support and measures it.
import { startService } from '../e2e/support/service.ts';
import { signIn } from '../e2e/support/session.ts';
import { rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import http from 'node:http';
import path from 'node:path';
import { report } from './lib/figures.mjs';

const require = createRequire(path.resolve('e2e/package.json'));
const signalR = require('@microsoft/signalr');

const HUB_CLIENTS = Number(process.env.HUB_CLIENTS ?? 200);
const REST_SECONDS = Number(process.env.REST_SECONDS ?? 2);
const RUNS = Number(process.env.RUNS ?? 5);
const CONCURRENCY = Number(process.env.CONCURRENCY ?? 20);

async function json(origin, method, p, token, body) {
  const res = await fetch(`${origin}/api${p}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  return res.status === 204 ? null : res.json();
}

// Keep-alive GET loop with a fixed number of requests in flight.
async function restLoop(port, p, token) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: CONCURRENCY });
  const latencies = [];
  let done = 0;
  let failed = 0;
  const end = Date.now() + REST_SECONDS * 1000;
  const one = () =>
    new Promise((resolve) => {
      const t0 = process.hrtime.bigint();
      const req = http.request({ host: '127.0.0.1', port, path: `/api${p}`, agent, headers: { Authorization: `Bearer ${token}` } }, (res) => {
        res.resume();
        res.on('end', () => {
          latencies.push(Number(process.hrtime.bigint() - t0) / 1e6);
          if (res.statusCode === 200) done++;
          else failed++;
          resolve();
        });
      });
      req.on('error', () => {
        failed++;
        resolve();
      });
      req.end();
    });
  const worker = async () => {
    while (Date.now() < end) await one();
  };
  const started = Date.now();
  await Promise.all(Array.from({ length: CONCURRENCY }, worker));
  agent.destroy();
  latencies.sort((a, b) => a - b);
  const secs = (Date.now() - started) / 1000;
  return { rps: done / secs, p50: latencies[Math.floor(latencies.length * 0.5)], p99: latencies[Math.floor(latencies.length * 0.99)], failed };
}

const svc = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
const port = Number(new URL(svc.origin).port);
try {
  const [alice, bob] = await Promise.all(svc.demoAccounts.map((a) => signIn(svc.origin, a.username, a.password)));
  const serverId = (await json(svc.origin, 'GET', '/servers', alice.accessToken))[0].id;
  const channelId = (await json(svc.origin, 'GET', `/servers/${serverId}/channels`, alice.accessToken)).find((c) => c.type === 'text').id;

  // The endpoints take turns within each run, so a busy moment of the machine falls on all of them.
  const paths = ['/legal/catalog', '/users/me', `/servers/${serverId}/channels`, `/channels/${channelId}/messages?limit=50`];
  const rest = new Map(paths.map((p) => [p, { rps: [], p99: [], failed: 0 }]));
  for (let run = 0; run < RUNS; run++) {
    for (const p of paths) {
      const r = await restLoop(port, p, alice.accessToken);
      rest.get(p).rps.push(r.rps);
      rest.get(p).p99.push(r.p99);
      rest.get(p).failed += r.failed;
    }
  }
  const figures = [];
  for (const [p, r] of rest) {
    const name = `REST GET ${p.replace(/[0-9a-f-]{36}/g, '{id}')}`;
    if (r.failed) console.log(`${name}: ${r.failed} failed requests`);
    figures.push({ name: `${name} (${CONCURRENCY} in flight)`, unit: 'req/s', digits: 0, values: r.rps });
    figures.push({ name: `${name} p99`, unit: 'ms', digits: 2, values: r.p99, goal: { max: 50 } });
  }

  const joinStart = Date.now();
  const clients = await Promise.all(
    Array.from({ length: HUB_CLIENTS }, async () => {
      const c = new signalR.HubConnectionBuilder()
        .withUrl(`${svc.origin}/hubs/chat`, { accessTokenFactory: () => bob.accessToken })
        .configureLogging(signalR.LogLevel.None)
        .build();
      await c.start();
      await c.invoke('JoinServer', serverId);
      await c.invoke('JoinChannel', channelId);
      return c;
    }),
  );
  console.log(`hub: ${HUB_CLIENTS} clients connected and joined in ${Date.now() - joinStart} ms`);

  const rounds = 10;
  const fanout = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    const arrivals = clients.map(
      (c) =>
        new Promise((resolve) => {
          const handler = () => {
            c.off('NewMessage', handler);
            resolve(performance.now() - t0);
          };
          c.on('NewMessage', handler);
        }),
    );
    await json(svc.origin, 'POST', `/channels/${channelId}/messages`, alice.accessToken, { content: `bench ${i}` });
    const times = await Promise.all(arrivals);
    fanout.push(Math.max(...times));
  }
  figures.push({ name: `hub fan-out of one message to ${HUB_CLIENTS} clients (post to last delivery)`, unit: 'ms', values: fanout, goal: { max: 50 } });
  report('service-bench', figures);
  await Promise.all(clients.map((c) => c.stop()));
} finally {
  await svc.stop();
  rmSync(svc.dataDir, { recursive: true, force: true });
}
