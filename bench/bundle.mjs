// @ts-check
// Helper of bundle.sh: reads the built client in dist/ and sorts its scripts into what the page
// loads at start (index.html's scripts and everything they import statically) and what loads on
// first use (reached only through import()).
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { report } from './lib/figures.mjs';

const START_GOAL_KB = 300;
const dist = path.resolve(process.argv[2] ?? 'dist');
const assets = path.join(dist, 'assets');

const gzipKb = (/** @type {string} */ file) => gzipSync(readFileSync(file), { level: 9 }).length / 1024;
const html = readFileSync(path.join(dist, 'index.html'), 'utf8');
const entries = [...html.matchAll(/<(?:script[^>]*\ssrc|link[^>]*rel="modulepreload"[^>]*\shref)="\/?assets\/([^"]+\.js)"/g)].map((m) => m[1]);

// Static imports only: `import ... from "./x.js"` and `import "./x.js"`, not `import("./x.js")`.
const STATIC_IMPORT = /(?:^|[;\s}])import\s*(?:[\w*{}\s,$]+from\s*)?["']\.\/([^"']+\.js)["']/g;
const atStart = new Set();
const queue = [...entries];
while (queue.length) {
  const name = queue.pop();
  if (!name || atStart.has(name)) continue;
  atStart.add(name);
  const code = readFileSync(path.join(assets, name), 'utf8');
  for (const m of code.matchAll(STATIC_IMPORT)) queue.push(m[1]);
}

const all = readdirSync(assets).filter((f) => f.endsWith('.js'));
const lazy = all.filter((f) => !atStart.has(f)).sort();
const startKb = [...atStart].reduce((sum, f) => sum + gzipKb(path.join(assets, f)), 0);

const kb = (/** @type {number} */ n) => `${n.toFixed(1)} KB`;
console.log(`client JS at start: ${kb(startKb)} gzip (goal: at most ${START_GOAL_KB} KB gzip at start)`);
for (const f of [...atStart].sort()) console.log(`  start  ${f.padEnd(40)} ${kb(gzipKb(path.join(assets, f)))}`);
for (const f of lazy) console.log(`  lazy   ${f.padEnd(40)} ${kb(gzipKb(path.join(assets, f)))}`);
// A size, not a timing: one build gives the figure.
report('bundle', [{ name: 'client JS at start (gzip)', unit: 'KB', values: [startKb], goal: { max: START_GOAL_KB } }]);
