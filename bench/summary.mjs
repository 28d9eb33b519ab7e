// @ts-check
// The closing table of `make bench`: every figure recorded by the benchmarks against its goal.
// Missed goals are listed, not failed: timings on a shared machine are noisy.
// Run: node bench/summary.mjs <results file>
import { readFileSync } from 'node:fs';
import { goalText, machine } from './lib/figures.mjs';

const file = process.argv[2];
if (!file) throw new Error('usage: node bench/summary.mjs <results file>');
const records = readFileSync(file, 'utf8')
  .split('\n')
  .filter(Boolean)
  .map((line) => JSON.parse(line));

const fmt = (/** @type {number} */ v) => (Math.abs(v) >= 100 ? v.toFixed(0) : Math.abs(v) >= 10 ? v.toFixed(1) : v.toFixed(2));
const rows = [['benchmark', 'figure', 'median', 'min–max', 'goal', 'result', 'peer', 'ratio', 'load']];
for (const r of records) {
  rows.push([
    r.bench,
    r.figure,
    `${fmt(r.median)} ${r.unit}`,
    `${fmt(r.min)}–${fmt(r.max)}`,
    goalText(r.goal ?? undefined, r.unit),
    r.met === null ? '-' : r.met ? 'met' : 'MISSED',
    r.peer ? `${r.peer.name} ${fmt(r.peer.median)}` : '-',
    r.ratio === null ? '-' : r.ratio.toFixed(2),
    r.load.toFixed(1),
  ]);
}
const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => row[i].length)));
console.log(`\n== every figure against its goal (${machine()} now)`);
for (const row of rows) console.log(row.map((c, i) => c.padEnd(widths[i])).join('  ').trimEnd());
const missed = records.filter((r) => r.met === false);
const withGoal = records.filter((r) => r.met !== null);
console.log(`\n${withGoal.length - missed.length} of ${withGoal.length} goals met${missed.length ? `; missed: ${missed.map((r) => `${r.bench} / ${r.figure}`).join('; ')}` : ''}`);
