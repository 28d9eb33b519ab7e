// Helper of service-search.sh (run with tsx): fills one channel with MESSAGES messages straight into the
// service's database (the insert triggers index them as sent ones are), restarts it and times searches.
import { startService } from '../e2e/support/service.ts';
import { signIn } from '../e2e/support/session.ts';
import { execFileSync } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const MESSAGES = Number(process.env.MESSAGES ?? 100_000);
const ROUNDS = Number(process.env.ROUNDS ?? 200);
const GOAL_P99_MS = 50;

// A fixed vocabulary with a skewed draw, so some words are common and some rare, as in chat.
let seed = 42;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
const syllables = ['ka', 'lo', 'mi', 'ren', 'tu', 'sa', 'vor', 'el', 'di', 'an', 'po', 'ri', 'nex', 'ul', 'ba', 'ze'];
const vocabulary = Array.from({ length: 3000 }, (_, i) => {
  let w = '';
  for (let n = i + 1; n > 0; n = Math.floor(n / 16)) w += syllables[n % 16];
  return w;
});
const word = () => vocabulary[Math.floor(vocabulary.length * random() ** 2.5)];
const sentence = () => Array.from({ length: 6 + Math.floor(random() * 14) }, word).join(' ');

async function json(origin, method, p, token) {
  const res = await fetch(`${origin}/api${p}`, { method, headers: { Authorization: `Bearer ${token}` } });
  if (!res.ok) throw new Error(`${method} ${p}: ${res.status} ${await res.text()}`);
  return res.json();
}

const svc = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
try {
  const account = svc.demoAccounts[0];
  const alice = await signIn(svc.origin, account.username, account.password);
  const serverId = (await json(svc.origin, 'GET', '/servers', alice.accessToken))[0].id;
  const channelId = (await json(svc.origin, 'GET', `/servers/${serverId}/channels`, alice.accessToken)).find((c) => c.type === 'text').id;
  const me = await json(svc.origin, 'GET', '/users/me', alice.accessToken);
  await svc.stop();

  const fillStart = Date.now();
  const sql = ['BEGIN;'];
  const base = Date.parse('2025-01-01T00:00:00Z');
  let sample = '';
  for (let i = 0; i < MESSAGES; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
    const at = new Date(base + i * 60_000).toISOString();
    const content = sentence();
    // An old message's words: the queries find it and whatever else shares them.
    if (i === Math.floor(MESSAGES / 10)) sample = content;
    sql.push(`INSERT INTO messages (id, channel_id, author_id, content, created_at) VALUES ('${id}', '${channelId}', '${me.id}', '${content}', '${at}');`);
  }
  sql.push('COMMIT;');
  const file = path.join(svc.dataDir, 'fill.sql');
  writeFileSync(file, sql.join('\n'));
  execFileSync('sqlite3', [path.join(svc.dataDir, 'service.sqlite3'), `.read ${file}`]);
  console.log(`filled ${MESSAGES} messages in ${((Date.now() - fillStart) / 1000).toFixed(1)} s`);
  await svc.restart();
  const token = (await signIn(svc.origin, account.username, account.password)).accessToken;

  const time = async (q) => {
    const latencies = [];
    let hits = 0;
    for (let i = 0; i < ROUNDS; i++) {
      const t0 = performance.now();
      const answer = await json(svc.origin, 'GET', `/channels/${channelId}/messages/search?q=${encodeURIComponent(q)}`, token);
      latencies.push(performance.now() - t0);
      hits = answer.messages.length;
    }
    latencies.sort((a, b) => a - b);
    return { p50: latencies[Math.floor(ROUNDS * 0.5)], p99: latencies[Math.floor(ROUNDS * 0.99)], hits };
  };
  const words = sample.split(' ');
  const queries = [
    ['one word', words[0]],
    ['three words', words.slice(0, 3).join(' ')],
  ];
  for (const [name, q] of queries) {
    const r = await time(q);
    const verdict = r.p99 < GOAL_P99_MS ? 'meets' : 'misses';
    console.log(
      `search, ${name.padEnd(11)} "${q}": p50 ${r.p50.toFixed(2)} ms  p99 ${r.p99.toFixed(2)} ms  (${r.hits} on the first page, ${ROUNDS} rounds; goal p99 < ${GOAL_P99_MS} ms: ${verdict})`,
    );
  }
} finally {
  await svc.stop();
  rmSync(svc.dataDir, { recursive: true, force: true });
}
