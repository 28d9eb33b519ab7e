// Helper of attachments-upload.sh (run with tsx). Both paths are the real client sending a message
// with the file dropped on its channel panel: inside the host (pieces over the bridge, the host's
// form post) and in Debian's Chromium (the browser's form post), timed from the send to the
// composer's empty list.
import { createRequire } from 'node:module';
import path from 'node:path';
import { startHost } from '../e2e/support/host.ts';
import { memoryOf, memoryOfPids, processTree } from './process-memory.mjs';
import { registerUser, startService } from '../e2e/support/service.ts';
import { startSignedIn } from '../e2e/support/session.ts';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const { chromium } = createRequire(path.join(root, 'e2e/package.json'))('@playwright/test');

const RUNS = Number(process.env.RUNS ?? 5);
const SIZE = 26214400;
const TIME_GOAL = 1.5;
const MEMORY_GOAL_MB = 150;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const median = s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  return { median, min: s[0], max: s[s.length - 1] };
};

const pssMB = (pid) => memoryOf(pid).pssMB;

/** Samples the tree's PSS while `work` runs; resolves to the work's result and the peak. */
async function withPeak(pid, work) {
  // The tree is listed once and sampled every 100 ms: walking /proc and every process's maps each
  // 20 ms took a core from the host while it was being timed (the browser side was not sampled).
  const tree = processTree(pid);
  const sample = () => memoryOfPids(tree).pssMB;
  let peak = sample();
  let running = true;
  const sampler = (async () => {
    while (running) {
      peak = Math.max(peak, sample());
      await sleep(100);
    }
  })();
  try {
    return { result: await work(), peak };
  } finally {
    running = false;
    await sampler;
  }
}

const service = await startService({ webRoot: path.join(root, 'dist') });
const user = await registerUser(service.origin, { username: 'bench', displayName: 'Bench', password: 'correct horse battery' });
const auth = { 'Content-Type': 'application/json', Authorization: `Bearer ${user.accessToken}` };
await fetch(`${service.origin}/api/servers`, { method: 'POST', headers: auth, body: '{"name":"Bench"}' });

// Drops a file of `size` bytes on the channel panel, sends, and waits until the list is empty.
const sendWithFile = (page, size) =>
  page.evaluate(async (size) => {
    const until = (done) =>
      new Promise((resolve) => {
        const probe = () => (done() ? resolve() : setTimeout(probe, 5));
        probe();
      });
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(size).map((_, i) => (i * 7) & 0xff)], 'big.bin', { type: 'application/octet-stream' }));
    const panel = document.querySelector('.channel-view');
    panel.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    panel.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    await until(() => document.querySelector('.composer-attachment.is-pending') && !document.querySelector('.composer-send').disabled);
    // The page hands a file it made itself to its engine in the background; the clock starts once
    // its last byte is readable, as with a file a user dropped from disk.
    await transfer.files[0].slice(size - 1).arrayBuffer();
    const started = performance.now();
    document.querySelector('.composer-send').click();
    await until(() => !document.querySelector('.composer-attachment'));
    return performance.now() - started;
  }, size);

const host = await startHost({ service: service.origin });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
const context = await browser.newContext();
await startSignedIn(context, user);
const tab = await context.newPage();
await tab.goto(service.origin + '/');
const hostPid = host.process.pid;

try {
  await host.clientReady();
  await host.page.evaluate((s) => {
    localStorage.setItem('accessToken', s.accessToken);
    localStorage.setItem('refreshToken', s.refreshToken);
    localStorage.setItem('user', JSON.stringify(s.user));
  }, user);
  await host.page.reload();
  for (const page of [host.page, tab]) await page.waitForFunction(() => !!document.querySelector('.channel-view .composer-send'), null, { timeout: 30000 });
  await sleep(3000); // start-up work settles before the idle figure
  const idle = pssMB(hostPid);

  const hostTimes = [];
  const browserTimes = [];
  const peaks = [];
  for (let i = 0; i < RUNS; i++) {
    // Memory comes from an untimed upload of its own, after the browser's as before: reading the
    // processes' page tables while a timed upload ran held their memory maps and took a core,
    // which slowed the host's upload 2-3 times on two cores.
    const { peak } = await withPeak(hostPid, () => sendWithFile(host.page, SIZE));
    peaks.push(peak - idle);
    hostTimes.push(await sendWithFile(host.page, SIZE));
    browserTimes.push(await sendWithFile(tab, SIZE));
  }
  const h = stats(hostTimes);
  const b = stats(browserTimes);
  const p = stats(peaks);
  const ratio = h.median / b.median;
  const f = (v) => v.toFixed(0).padStart(6);
  console.log(`25 MiB attachment upload, ${RUNS} runs interleaved (host, browser, ...); median / min / max`);
  console.log(`host bridge   time ${f(h.median)} ms ${f(h.min)} ${f(h.max)}   peak PSS over idle ${f(p.median)} MB ${f(p.min)} ${f(p.max)}   (idle ${idle.toFixed(0)} MB)`);
  console.log(`browser post  time ${f(b.median)} ms ${f(b.min)} ${f(b.max)}   (peer: the same client in Debian's Chromium)`);
  console.log(`time: value ${h.median.toFixed(0)} ms, goal at most ${TIME_GOAL}x the browser path, peer ${b.median.toFixed(0)} ms, ratio ${ratio.toFixed(2)}: ${ratio <= TIME_GOAL ? 'met' : 'not met'}`);
  console.log(`memory: value ${p.median.toFixed(0)} MB over idle (worst ${p.max.toFixed(0)} MB), goal at most ${MEMORY_GOAL_MB} MB: ${p.max <= MEMORY_GOAL_MB ? 'met' : 'not met'}`);
} finally {
  await browser.close();
  await host.stop();
  await service.stop();
}
