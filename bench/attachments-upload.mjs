// Helper of attachments-upload.sh (run with tsx). The host path is the client's: the file's bytes
// as base64 over the bridge to upload_presigned_post. The browser path is the client's in a tab:
// a form post from Debian's Chromium on a page of the service's origin.
import { createRequire } from 'node:module';
import path from 'node:path';
import { startHost } from '../e2e/support/host.ts';
import { memoryOf } from './process-memory.mjs';
import { registerUser, startService } from '../e2e/support/service.ts';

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
  let peak = pssMB(pid);
  let running = true;
  const sampler = (async () => {
    while (running) {
      peak = Math.max(peak, pssMB(pid));
      await sleep(20);
    }
  })();
  try {
    return { result: await work(), peak };
  } finally {
    running = false;
    await sampler;
  }
}

const service = await startService();
const user = await registerUser(service.origin, { username: 'bench', displayName: 'Bench', password: 'correct horse battery' });
const auth = { 'Content-Type': 'application/json', Authorization: `Bearer ${user.accessToken}` };
const server = await (await fetch(`${service.origin}/api/servers`, { method: 'POST', headers: auth, body: '{"name":"Bench"}' })).json();
const channels = await (await fetch(`${service.origin}/api/servers/${server.id}/channels`, { headers: auth })).json();
const channelId = channels.find((c) => c.type === 'text').id;
const uploadSession = async () => {
  const res = await fetch(`${service.origin}/api/channels/${channelId}/messages/attachments/upload-session`, {
    method: 'POST',
    headers: auth,
    body: JSON.stringify({ fileName: 'big.bin', contentType: 'application/octet-stream', size: SIZE }),
  });
  if (res.status !== 200) throw new Error(`upload session: ${res.status} ${await res.text()}`);
  return res.json();
};

const host = await startHost({ service: service.origin });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
const tab = await browser.newPage();
await tab.goto(service.origin + '/'); // any page of the service's origin: the form post is same-origin
const hostPid = host.process.pid;

try {
  await host.clientReady();
  await sleep(3000); // start-up work settles before the idle figure
  const idle = pssMB(hostPid);

  const hostRun = async () => {
    const session = await uploadSession();
    return withPeak(hostPid, () =>
      host.page.evaluate(
        async ({ session, size }) => {
          const file = new File([new Uint8Array(size).map((_, i) => (i * 7) & 0xff)], 'big.bin');
          const started = performance.now();
          // What the client does inside the host: bytes, base64 in slices, one bridge call.
          const bytes = new Uint8Array(await file.arrayBuffer());
          let binary = '';
          for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, Array.from(bytes.subarray(i, i + 0x8000)));
          await window.__PARLINT_HOST__.invoke('upload_presigned_post', {
            url: session.uploadUrl,
            fields: session.fields,
            fileName: file.name,
            fileBytes: btoa(binary),
          });
          return performance.now() - started;
        },
        { session, size: SIZE },
      ),
    );
  };
  const browserRun = async () => {
    const session = await uploadSession();
    return tab.evaluate(
      async ({ session, size }) => {
        const file = new File([new Uint8Array(size).map((_, i) => (i * 7) & 0xff)], 'big.bin');
        const started = performance.now();
        const form = new FormData();
        for (const key of Object.keys(session.fields)) form.append(key, session.fields[key]);
        form.append('file', file);
        const status = await new Promise((resolve, reject) => {
          const request = new XMLHttpRequest();
          request.open('POST', session.uploadUrl);
          request.onload = () => resolve(request.status);
          request.onerror = () => reject(new Error('network'));
          request.send(form);
        });
        if (status < 200 || status > 299) throw new Error(`status ${status}`);
        return performance.now() - started;
      },
      { session, size: SIZE },
    );
  };

  const hostTimes = [];
  const browserTimes = [];
  const peaks = [];
  for (let i = 0; i < RUNS; i++) {
    const { result, peak } = await hostRun();
    hostTimes.push(result);
    peaks.push(peak - idle);
    browserTimes.push(await browserRun());
  }
  const h = stats(hostTimes);
  const b = stats(browserTimes);
  const p = stats(peaks);
  const ratio = h.median / b.median;
  const f = (v) => v.toFixed(0).padStart(6);
  console.log(`25 MiB attachment upload, ${RUNS} runs interleaved (host, browser, ...); median / min / max`);
  console.log(`host bridge   time ${f(h.median)} ms ${f(h.min)} ${f(h.max)}   peak PSS over idle ${f(p.median)} MB ${f(p.min)} ${f(p.max)}   (idle ${idle.toFixed(0)} MB)`);
  console.log(`browser post  time ${f(b.median)} ms ${f(b.min)} ${f(b.max)}   (peer: Debian's Chromium, form post)`);
  console.log(`time: value ${h.median.toFixed(0)} ms, goal at most ${TIME_GOAL}x the browser path, peer ${b.median.toFixed(0)} ms, ratio ${ratio.toFixed(2)}: ${ratio <= TIME_GOAL ? 'met' : 'not met'}`);
  console.log(`memory: value ${p.median.toFixed(0)} MB over idle (worst ${p.max.toFixed(0)} MB), goal at most ${MEMORY_GOAL_MB} MB: ${p.max <= MEMORY_GOAL_MB ? 'met' : 'not met'}`);
} finally {
  await browser.close();
  await host.stop();
  await service.stop();
}
