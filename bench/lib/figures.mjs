// @ts-check
// What every benchmark shares: runs interleaved with their peer (A B A B, so drift of a busy
// machine falls on both sides), medians with min and max, and one line per figure with its goal
// and the peer's value. Figures also go to the file named by PARLINT_BENCH_RESULTS, from which
// `make bench` prints its closing table. A missed goal is reported, never an error: timings on
// a shared machine are noisy.
import { appendFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';

/** @param {number[]} values */
export function median(values) {
  const s = [...values].sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

/** @param {number[]} sorted @param {number} q */
export function percentile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1)))];
}

/**
 * @typedef {{ median: number; min: number; max: number; runs: number }} Summary
 * @param {number[]} values
 * @returns {Summary}
 */
export function summarize(values) {
  return { median: median(values), min: Math.min(...values), max: Math.max(...values), runs: values.length };
}

/**
 * Runs each side once per round, alternating which goes first, for `rounds` rounds, and
 * collects the samples each side returns (objects of named numbers) by side and name.
 * @template {string} K
 * @param {number} rounds
 * @param {Record<K, (round: number) => Promise<Record<string, number>>>} sides
 * @returns {Promise<Record<K, Record<string, number[]>>>}
 */
export async function interleaved(rounds, sides) {
  const names = /** @type {K[]} */ (Object.keys(sides));
  const out = /** @type {Record<K, Record<string, number[]>>} */ (Object.fromEntries(names.map((n) => [n, {}])));
  for (let round = 0; round < rounds; round += 1) {
    const order = round % 2 ? [...names].reverse() : names;
    for (const name of order) {
      const sample = await sides[name](round);
      for (const [key, value] of Object.entries(sample)) (out[name][key] ??= []).push(value);
    }
  }
  return out;
}

/**
 * @typedef {{ max?: number; min?: number }} Goal  at most `max` / at least `min`
 * @typedef {{ name: string; unit: string; values: number[]; goal?: Goal; peer?: { name: string; values: number[] }; digits?: number }} Figure
 */

/** @param {Goal | undefined} goal @param {number} value */
export function goalMet(goal, value) {
  if (!goal) return null;
  if (goal.max !== undefined && !(value <= goal.max)) return false;
  if (goal.min !== undefined && !(value >= goal.min)) return false;
  return true;
}

/** @param {Goal | undefined} goal @param {string} unit */
export function goalText(goal, unit) {
  if (!goal) return 'none';
  const parts = [];
  if (goal.max !== undefined) parts.push(`≤ ${goal.max} ${unit}`);
  if (goal.min !== undefined) parts.push(`≥ ${goal.min} ${unit}`);
  return parts.join(', ');
}

/** The machine's state, printed with every benchmark's figures. */
export function machine() {
  const [one, five] = loadavg();
  return `${cpus().length} cores, load average ${one.toFixed(2)} (1 min) ${five.toFixed(2)} (5 min)`;
}

/**
 * Prints the figures of one benchmark and records them for the closing table.
 * @param {string} bench
 * @param {Figure[]} figures
 */
export function report(bench, figures) {
  const fmt = (/** @type {number} */ v, /** @type {number} */ d) => (Number.isFinite(v) ? v.toFixed(d) : '-');
  console.log(`${bench}: ${machine()}`);
  const rows = figures.map((f) => {
    const d = f.digits ?? 1;
    const s = summarize(f.values);
    const met = goalMet(f.goal, s.median);
    const peer = f.peer && f.peer.values.length ? summarize(f.peer.values) : null;
    const ratio = peer && peer.median ? s.median / peer.median : null;
    const record = {
      bench,
      figure: f.name,
      unit: f.unit,
      ...s,
      goal: f.goal ?? null,
      met,
      peer: peer && f.peer ? { name: f.peer.name, ...peer } : null,
      ratio,
      load: loadavg()[0],
    };
    if (process.env.PARLINT_BENCH_RESULTS) appendFileSync(process.env.PARLINT_BENCH_RESULTS, `${JSON.stringify(record)}\n`);
    return [
      f.name,
      `${fmt(s.median, d)} ${f.unit}`,
      `[${fmt(s.min, d)}–${fmt(s.max, d)}, n=${s.runs}]`,
      `goal ${goalText(f.goal, f.unit)}`,
      met === null ? '' : met ? 'met' : 'MISSED',
      peer && f.peer ? `${f.peer.name} ${fmt(peer.median, d)} [${fmt(peer.min, d)}–${fmt(peer.max, d)}]` : '',
      ratio === null ? '' : `ratio ${ratio.toFixed(2)}`,
    ];
  });
  const widths = rows[0]?.map((_, i) => Math.max(...rows.map((r) => r[i].length))) ?? [];
  for (const r of rows) console.log(`  ${r.map((c, i) => c.padEnd(widths[i])).join('  ').trimEnd()}`);
}
