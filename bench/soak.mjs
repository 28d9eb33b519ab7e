// Helper of soak.sh: the host's memory while it lives in a busy server for a long while.
import { execFileSync } from 'node:child_process';
import { cpus, loadavg } from 'node:os';
import path from 'node:path';
import { startHost, waitFor } from '../e2e/support/host.ts';
import { api, registerUser, startService } from '../e2e/support/service.ts';
import { report } from './lib/figures.mjs';
import { memoryOf } from './process-memory.mjs';

const MINUTES = Number(process.env.MINUTES ?? 30);
const MEMBERS = Number(process.env.MEMBERS ?? 2000);
const CHANNELS = Number(process.env.CHANNELS ?? 10);
const GOAL_GROWTH = 10; // % from minute 5 to the last minute
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const sqlQuote = (s) => `'${String(s).replaceAll("'", "''")}'`;

const service = await startService({ webRoot: 'dist' });
let host;
try {
  const owner = await registerUser(service.origin, { username: 'soak.owner', password: 'soak password' });
  const sender = await registerUser(service.origin, { username: 'soak.sender', password: 'soak password' });
  const asOwner = api(service.origin, owner.accessToken);
  let asSender = api(service.origin, sender.accessToken);
  const server = (await asOwner('POST', '/servers', { name: 'Soak' })).body;
  const now = new Date().toISOString();

  // Members straight into storage (the service's own tests do the same): 2,000
  // sign-ups would only measure password hashing.
  const rows = [`(${sqlQuote(server.id)}, ${sqlQuote(sender.user.id)}, ${sqlQuote(now)})`];
  const users = [];
  for (let i = rows.length + 1; i < MEMBERS; i++) {
    const id = `soak-user-${i}`;
    users.push(`(${sqlQuote(id)}, 'soak.member${i}', 'soak.member${i}@example.test', 'Member ${i}', 'x', 'offline', ${sqlQuote(now)})`);
    rows.push(`(${sqlQuote(server.id)}, ${sqlQuote(id)}, ${sqlQuote(now)})`);
  }
  // Channels through the service, as a server's owner makes them.
  const existing = (await asOwner('GET', `/servers/${server.id}/channels`)).body.filter((c) => c.type === 'text');
  for (let i = existing.length; i < CHANNELS; i++) {
    const made = await asOwner('POST', `/servers/${server.id}/channels`, { name: `room-${i}`, type: 'text' });
    if (made.status >= 300) throw new Error(`creating a channel failed: ${made.status} ${JSON.stringify(made.body)}`);
  }
  // Through standard input: the statement is far longer than an argument may be.
  execFileSync('sqlite3', [path.join(service.dataDir, 'service.sqlite3')], {
    input: `PRAGMA busy_timeout=5000; BEGIN;
     INSERT INTO users (id, username, email, display_name, password_hash, status, created_at) VALUES ${users.join(',')};
     INSERT INTO members (server_id, user_id, joined_at) VALUES ${rows.join(',')};
     COMMIT;`,
  });
  const channels = ((await asOwner('GET', `/servers/${server.id}/channels`)).body).filter((c) => c.type === 'text');

  host = await startHost({ service: service.origin });
  await host.clientReady();
  await host.page.evaluate((s) => {
    localStorage.setItem('accessToken', s.accessToken);
    localStorage.setItem('refreshToken', s.refreshToken);
    localStorage.setItem('user', JSON.stringify(s.user));
  }, owner);
  await host.page.reload();
  // The host's engine is older than Playwright's locator scripts: the page is read directly.
  await waitFor('the workspace', () => host.page.evaluate(() => !!document.querySelector('.channel-view-title')), 60_000);
  const hostPid = host.process.pid;

  console.log(`soak: ${MEMBERS} members, ${channels.length} text channels, a message a second, a channel switch every 10 s, ${MINUTES} min`);
  console.log(`machine: ${cpus().length} cores, load average ${loadavg()[0].toFixed(1)} at the start\n`);
  console.log('minute   host PSS (MB)   load');
  const figures = [];
  const started = Date.now();
  let sent = 0;
  let failed = 0;
  for (let second = 0; second < MINUTES * 60; second++) {
    const due = started + (second + 1) * 1000;
    const channel = channels[second % channels.length];
    asSender('POST', `/channels/${channel.id}/messages`, { content: `soak message ${second}`, replyToMessageId: null, attachments: [] })
      .then((res) => (res.status === 201 || res.status === 200 ? sent++ : failed++))
      .catch(() => failed++);
    if (second % 10 === 0) {
      const next = channels[(second / 10) % channels.length];
      const switched = await host.page.evaluate((name) => {
        const item = [...document.querySelectorAll('.channel-item')].find((li) => li.querySelector('.channel-name')?.textContent === name);
        const button = item?.querySelector('button') ?? item;
        button?.click();
        return !!button;
      }, next.name);
      if (!switched) console.log(`  channel ${next.name} not in the sidebar`);
    }
    // The sender's access token outlives no session: sign in again every five minutes.
    if (second > 0 && second % 300 === 0) {
      const login = await api(service.origin)('POST', '/auth/login', { identifier: 'soak.sender', password: 'soak password' });
      if (login.status === 200) asSender = api(service.origin, login.body.accessToken);
    }
    if ((second + 1) % 60 === 0) {
      const minute = (second + 1) / 60;
      const value = memoryOf(hostPid).pssMB;
      figures.push(value);
      console.log(`${String(minute).padStart(6)}   ${value.toFixed(0).padStart(13)}   ${loadavg()[0].toFixed(1)}`);
    }
    await sleep(Math.max(0, due - Date.now()));
  }
  const base = figures[Math.min(4, figures.length - 1)];
  const last = figures.at(-1);
  const growth = (100 * (last - base)) / base;
  console.log(`\nmessages answered ${sent}, failed ${failed}`);
  report('soak', [
    { name: `host PSS growth, minute ${Math.min(5, figures.length)} to ${figures.length}`, unit: '%', values: [growth], goal: { max: GOAL_GROWTH } },
    { name: `host PSS at minute ${figures.length}`, unit: 'MB', values: [last], digits: 0 },
  ]);
} finally {
  await host?.stop();
  await service.stop();
}
