// Helper of soak.sh: the host's memory while it lives in a busy server for a long while.
import { execFileSync } from 'node:child_process';
import { cpus, loadavg } from 'node:os';
import path from 'node:path';
import { startHost } from '../e2e/support/host.ts';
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

  // Members and channels straight into storage (the service's own tests do the same): 2,000
  // sign-ups would only measure password hashing.
  const rows = [`(${sqlQuote(server.id)}, ${sqlQuote(sender.user.id)}, ${sqlQuote(now)})`];
  const users = [];
  for (let i = rows.length + 1; i < MEMBERS; i++) {
    const id = `soak-user-${i}`;
    users.push(`(${sqlQuote(id)}, 'soak.member${i}', 'soak.member${i}@example.test', 'Member ${i}', 'x', 'offline', ${sqlQuote(now)})`);
    rows.push(`(${sqlQuote(server.id)}, ${sqlQuote(id)}, ${sqlQuote(now)})`);
  }
  const existing = ((await asOwner('GET', `/servers/${server.id}/channels`)).body).filter((c) => c.type === 'text');
  const channelRows = [];
  for (let i = existing.length; i < CHANNELS; i++) {
    channelRows.push(`('soak-channel-${i}', ${sqlQuote(server.id)}, 'room-${i}', 'text', ${i}, ${sqlQuote(now)})`);
  }
  execFileSync('sqlite3', [
    path.join(service.dataDir, 'service.sqlite3'),
    `PRAGMA busy_timeout=5000; BEGIN;
     INSERT INTO users (id, username, email, display_name, password_hash, status, created_at) VALUES ${users.join(',')};
     INSERT INTO members (server_id, user_id, joined_at) VALUES ${rows.join(',')};
     ${channelRows.length ? `INSERT INTO channels (id, server_id, name, type, position, created_at) VALUES ${channelRows.join(',')};` : ''}
     COMMIT;`,
  ]);
  const channels = ((await asOwner('GET', `/servers/${server.id}/channels`)).body).filter((c) => c.type === 'text');

  host = await startHost({ service: service.origin });
  await host.clientReady();
  await host.page.evaluate((s) => {
    localStorage.setItem('accessToken', s.accessToken);
    localStorage.setItem('refreshToken', s.refreshToken);
    localStorage.setItem('user', JSON.stringify(s.user));
  }, owner);
  await host.page.reload();
  await host.page.locator('.channel-view-title').waitFor();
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
      await host.page
        .locator('.channel-item')
        .filter({ has: host.page.locator('.channel-name', { hasText: new RegExp(`^${next.name}$`) }) })
        .click({ timeout: 5000 })
        .catch((error) => console.log(`  switch to ${next.name} failed: ${error.message.split('\n')[0]}`));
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
