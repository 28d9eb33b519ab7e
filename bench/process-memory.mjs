// Memory of a process and all its children, read from /proc: shared by the benchmarks.
import { readFileSync, readdirSync } from 'node:fs';

/** The pid and every descendant of it. */
export function processTree(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), ppid);
    } catch {}
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  return tree;
}

/** RSS and PSS in MB, summed over the tree. */
export function memoryOf(pid) {
  return memoryOfPids(processTree(pid));
}

/** RSS and PSS in MB, summed over the given processes (a tree listed once, for frequent samples). */
export function memoryOfPids(pids) {
  let rss = 0;
  let pss = 0;
  for (const p of pids) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
    } catch {}
  }
  return { rssMB: rss / 1024, pssMB: pss / 1024 };
}
