// Memory of a process and all its children, read from /proc: shared by the benchmarks.
import { closeSync, openSync, readFileSync, readSync, readdirSync } from 'node:fs';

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

/** Each process of the tree: its role (the engine's process type, a zygote's forked child as the
 * renderer, or the program's name) and its PSS in MB, split into anonymous and file-backed pages. */
export function memoryByProcess(pid) {
  const typeOf = (p) => {
    const args = readFileSync(`/proc/${p}/cmdline`, 'utf8').split('\0');
    const type = args.find((a) => a.startsWith('--type='))?.slice(7);
    const service = args.find((a) => a.startsWith('--utility-sub-type='))?.slice(19).replace(/\.mojom\.\w+$/, '');
    return type ? (service ? `${type}: ${service}` : type) : args[0].split('/').pop();
  };
  const kb = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0) / 1024;
  const out = [];
  for (const p of processTree(pid)) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      let name = typeOf(p);
      // A zygote's children keep its command line: they are the renderers.
      if (name === 'zygote' && typeOf(ppid) === 'zygote') name = 'renderer';
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      out.push({ name, pssMB: kb(text, 'Pss'), anonMB: kb(text, 'Pss_Anon'), fileMB: kb(text, 'Pss_File') });
    } catch {}
  }
  return out;
}

/**
 * MB of the distinct physical pages that the given processes map: what their summed PSS would be
 * with no other process sharing those pages. PSS splits a shared library's pages among every
 * process on the machine that maps it, so another engine running beside the measured one (a
 * second host, a browser) lowers the measured one's PSS; this figure does not move with them.
 * Needs root (page frame numbers are hidden from others): null otherwise.
 */
export function distinctResidentMB(pids) {
  const frames = new Set();
  let readable = false;
  for (const p of pids) {
    let smaps;
    let fd;
    try {
      smaps = readFileSync(`/proc/${p}/smaps`, 'utf8');
      fd = openSync(`/proc/${p}/pagemap`, 'r');
    } catch {
      continue;
    }
    try {
      let range = null;
      for (const line of smaps.split('\n')) {
        const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (head) {
          range = [parseInt(head[1], 16) / 4096, parseInt(head[2], 16) / 4096];
          continue;
        }
        const rss = /^Rss:\s+(\d+)/.exec(line);
        if (!rss || !range || rss[1] === '0') continue;
        const [first, end] = range;
        const chunk = 4096;
        const buf = Buffer.alloc(chunk * 8);
        for (let page = first; page < end; page += chunk) {
          const n = Math.min(chunk, end - page);
          const got = readSync(fd, buf, 0, n * 8, page * 8);
          for (let i = 0; i < got / 8; i++) {
            const entry = buf.readBigUInt64LE(i * 8);
            if (!(entry >> 63n)) continue;
            const frame = Number(entry & 0x7fffffffffffffn);
            if (frame === 0) continue;
            readable = true;
            frames.add(frame);
          }
        }
      }
    } catch {
    } finally {
      closeSync(fd);
    }
  }
  return readable ? (frames.size * 4096) / 1048576 : null;
}
