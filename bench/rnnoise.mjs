// See rnnoise.sh. SECONDS_PER_RUN (default 20) sets the length of each pipeline run; ONLY=host or
// ONLY=chromium measures one engine; HOST_FLAGS='--js-flags=...' adds a third side, the host with
// these engine switches, to try them against the host as it is.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { interleaved, report } from './lib/figures.mjs';
import { startHost } from '../e2e/support/host.ts';
import { startService } from '../e2e/support/service.ts';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const fromE2e = createRequire(path.join(root, 'e2e', 'package.json'));
const { chromium } = fromE2e('@playwright/test');

const RATE = 48000;
const FRAME = 480;
const RUN_SECONDS = Number(process.env.SECONDS_PER_RUN ?? 20);
const GOALS = { realTime: 60, rawIdle: 0.5, rawStalled: 1 };

// ---- the recording ---------------------------------------------------------------------

const SENTENCES = [
  'The quick brown fox jumps over the lazy dog near the river bank.',
  'Please join the voice channel after the meeting, and bring your notes.',
  'Noise suppression removes the hum of fans and the clatter of keyboards.',
];

function rawFloats(file) {
  const bytes = readFileSync(file);
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
}

/** Speech with pauses, and the same with white noise at 10 dB SNR; a mask of speech-free frames. */
function makeRecording(dir) {
  const parts = [];
  const silence = (seconds) => new Float32Array(Math.round(seconds * RATE));
  parts.push(silence(1));
  SENTENCES.forEach((text, i) => {
    const wav = path.join(dir, `s${i}.wav`);
    const raw = path.join(dir, `s${i}.raw`);
    execFileSync('espeak-ng', ['-v', 'en', '-s', '150', '-w', wav, text]);
    execFileSync('sox', ['-G', wav, '-t', 'raw', '-e', 'floating-point', '-b', '32', '-c', '1', raw, 'rate', String(RATE), 'gain', '-n', '-3']);
    parts.push(rawFloats(raw), silence(1.5));
  });
  const once = parts.reduce((n, p) => n + p.length, 0);
  const frames = Math.floor((2 * once) / FRAME);
  const clean = new Float32Array(frames * FRAME);
  let at = 0;
  for (let round = 0; round < 2; round++) for (const p of parts) {
    clean.set(p.subarray(0, Math.max(0, Math.min(p.length, clean.length - at))), at);
    at += p.length;
  }
  // Seeded white noise (Box–Muller), scaled against the power of the speech frames.
  let seed = 12345;
  const uniform = () => ((seed = (seed * 1103515245 + 12345) >>> 0) + 1) / 4294967297;
  const noise = new Float32Array(clean.length);
  for (let i = 0; i < noise.length; i++) noise[i] = Math.sqrt(-2 * Math.log(uniform())) * Math.cos(2 * Math.PI * uniform());
  const frameEnergy = (x, f) => {
    let e = 0;
    for (let i = f * FRAME; i < (f + 1) * FRAME; i++) e += x[i] * x[i];
    return e / FRAME;
  };
  const speech = [];
  for (let f = 0; f < frames; f++) speech.push(frameEnergy(clean, f) > 1e-6);
  const speechPower = speech.reduce((s, on, f) => (on ? s + frameEnergy(clean, f) : s), 0) / Math.max(1, speech.filter(Boolean).length);
  const noisePower = noise.reduce((s, v) => s + v * v, 0) / noise.length;
  const scale = Math.sqrt(speechPower / noisePower / 10);
  const noisy = new Float32Array(clean.length);
  for (let i = 0; i < noisy.length; i++) noisy[i] = clean[i] + noise[i] * scale;
  // Speech-free: no speech within three frames either way (RNNoise and speech edges smear),
  // and past the first half second while the denoiser settles.
  const quiet = speech.map((_, f) => f >= 50 && speech.slice(Math.max(0, f - 3), f + 4).every((on) => !on));
  return { noisy, quiet, seconds: clean.length / RATE };
}

function reductionDb(input, output, quiet) {
  let inPower = 0;
  let outPower = 0;
  quiet.forEach((on, f) => {
    if (!on) return;
    for (let i = f * FRAME; i < (f + 1) * FRAME; i++) {
      inPower += input[i] * input[i];
      outPower += output[i] * output[i];
    }
  });
  return 10 * Math.log10(inPower / Math.max(outPower, 1e-20));
}

const b64 = (samples) => Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength).toString('base64');
const fromB64 = (text) => {
  const bytes = Buffer.from(text, 'base64');
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
};

// ---- one engine ------------------------------------------------------------------------

/** Cost of one module over the whole recording; `build` undefined: the module the engine picks. */
async function denoiseCost(page, samples, build) {
  const cost = await page.evaluate(async ([s, b]) => (await window.__parlintVoiceTesting.bench()).denoiseCost(s, 20, b), [samples, build]);
  const sorted = [...cost.batchMeansUs].sort((a, b) => a - b);
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    build: cost.build,
    perFrameUs: (cost.totalMs * 1000) / cost.frames,
    medianBatchUs: pick(0.5),
    p99BatchUs: pick(0.99),
    realTime: (cost.frames * 10) / cost.totalMs,
    warmRealTime: (cost.frames * 10) / cost.warmTotalMs,
    output: fromB64(cost.output),
  };
}

async function measure(page, recording, pipeline) {
  await page.waitForFunction(() => '__parlintVoiceTesting' in window, null, { timeout: 30000 });
  const samples = b64(recording.noisy);
  const cost = await denoiseCost(page, samples);
  const scalar = await denoiseCost(page, samples, 'scalar');
  // The two modules taking turns every 20 frames in the same page: their ratio survives a busy machine.
  const both = await page.evaluate(async (s) => (await window.__parlintVoiceTesting.bench()).denoiseComparison(s), samples);
  const costs = {
    build: cost.build,
    perFrameUs: cost.perFrameUs,
    medianBatchUs: cost.medianBatchUs,
    p99BatchUs: cost.p99BatchUs,
    realTime: cost.realTime,
    warmRealTime: cost.warmRealTime,
    scalarRealTime: scalar.realTime,
    simdSpeedup: both.totalMs.scalar / both.totalMs.simd,
  };
  const run = (stall) =>
    page.evaluate(async ([s, sec, st]) => (await window.__parlintVoiceTesting.bench()).pipelineFallback(s, sec, st), [samples, RUN_SECONDS, stall]);
  // The real-time runs are long; they run in the first round only.
  if (!pipeline) return costs;
  const idle = await run(null);
  const stalled = await run({ everyMs: 1000, forMs: 300 });
  const rawShare = (r) => (100 * r.raw) / Math.max(1, r.processed + r.raw);
  return {
    ...costs,
    reduction: reductionDb(recording.noisy, cost.output, recording.quiet),
    scalarReduction: reductionDb(recording.noisy, scalar.output, recording.quiet),
    rawIdle: rawShare(idle),
    rawStalled: rawShare(stalled),
    frames: { idle, stalled },
  };
}

async function inChromium(origin, recording, pipeline) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_BIN ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-background-timer-throttling'],
  });
  try {
    const page = await browser.newPage();
    await page.goto(origin + '/');
    return { engine: `Chromium ${browser.version().split('.')[0]}`, ...(await measure(page, recording, pipeline)) };
  } finally {
    await browser.close();
  }
}

async function inHost(origin, recording, pipeline, extraFlags = '') {
  const flags = ['--autoplay-policy=no-user-gesture-required', extraFlags].join(' ').trim();
  const host = await startHost({ service: origin, env: { QTWEBENGINE_CHROMIUM_FLAGS: flags } });
  try {
    await host.clientReady();
    const version = await host.page.evaluate(() => /Chrome\/(\d+)/.exec(navigator.userAgent)?.[1] ?? '?');
    return { engine: `host (Chromium ${version})`, ...(await measure(host.page, recording, pipeline)) };
  } finally {
    await host.stop();
  }
}

// ---- report ----------------------------------------------------------------------------

const dir = mkdtempSync(path.join(tmpdir(), 'parlint-rnnoise-'));
const service = await startService({ port: 0, webRoot: 'dist' });
try {
  const recording = makeRecording(dir);
  const quietShare = (100 * recording.quiet.filter(Boolean).length) / recording.quiet.length;
  console.log(`recording: ${recording.seconds.toFixed(1)} s of espeak-ng speech + white noise at 10 dB SNR, ${quietShare.toFixed(0)} % speech-free frames`);
  // Figures depend on what else the machine runs; say so beside them.
  console.log(`machine: ${cpus().length} cores, load average ${loadavg()[0].toFixed(1)} at the start`);
  console.log(`pipeline runs: ${RUN_SECONDS} s idle, ${RUN_SECONDS} s with the main thread stalled 300 ms every second\n`);
  const only = process.env.ONLY; // 'host' or 'chromium' for one engine
  const RUNS = Number(process.env.RUNS ?? 5);
  const first = {};
  const sides = {};
  const side = (name, measureIn) => async (round) => {
    const r = await measureIn(service.origin, recording, round === 0);
    if (round === 0) first[name] = r;
    return { perFrameUs: r.perFrameUs, realTime: r.realTime, warmRealTime: r.warmRealTime, scalarRealTime: r.scalarRealTime, simdSpeedup: r.simdSpeedup };
  };
  if (only !== 'chromium') sides.host = side('host', inHost);
  if (only !== 'host') sides.chromium = side('chromium', inChromium);
  const trial = process.env.HOST_FLAGS;
  if (trial) sides.trial = side('trial', (o, r, p) => inHost(o, r, p, trial).then((m) => ({ ...m, engine: 'host + HOST_FLAGS' })));
  const samples = await interleaved(RUNS, sides);
  const results = Object.values(first);
  const row = (label, goal, value) => console.log(`${label.padEnd(38)}${goal.padEnd(12)}${results.map(value).map((v) => v.padStart(22)).join('')}`);
  row('first run', 'goal', (r) => r.engine);
  row('module the engine runs', '', (r) => r.build);
  row('cost per frame, mean (µs)', '', (r) => r.perFrameUs.toFixed(0));
  row('  batches of 20: median / p99 (µs)', '', (r) => `${r.medianBatchUs.toFixed(0)} / ${r.p99BatchUs.toFixed(0)}`);
  row('real-time factor: this / scalar (×)', '', (r) => `${r.realTime.toFixed(1)} / ${r.scalarRealTime.toFixed(1)}`);
  row('  this, second pass (code warm) (×)', '', (r) => r.warmRealTime.toFixed(1));
  row('SIMD over scalar, taking turns (×)', '', (r) => r.simdSpeedup.toFixed(2));
  row('noise reduction, speech-free (dB)', '', (r) => r.reduction.toFixed(1));
  row('  with the scalar module (dB)', '', (r) => r.scalarReduction.toFixed(1));
  row('raw frames, idle (%)', `<= ${GOALS.rawIdle}`, (r) => `${r.rawIdle.toFixed(2)} (${r.frames.idle.raw}/${r.frames.idle.processed + r.frames.idle.raw})`);
  row('raw frames, stalled (%)', `<= ${GOALS.rawStalled}`, (r) => `${r.rawStalled.toFixed(2)} (${r.frames.stalled.raw}/${r.frames.stalled.processed + r.frames.stalled.raw})`);
  // The host is the subject; Debian's Chromium with the same page is its peer.
  const [subject, peer] = sides.host ? ['host', 'chromium'] : ['chromium', null];
  const peerOf = (key) => (peer && samples[peer] ? { peer: { name: peer, values: samples[peer][key] } } : {});
  const once = (key) => (peer && first[peer] ? { peer: { name: peer, values: [first[peer][key]] } } : {});
  report(`rnnoise (${subject})`, [
    { name: 'cost per frame, mean', unit: 'µs', values: samples[subject].perFrameUs, ...peerOf('perFrameUs') },
    { name: 'real-time factor', unit: '×', values: samples[subject].realTime, goal: { min: GOALS.realTime }, ...peerOf('realTime') },
    { name: 'real-time factor, second pass', unit: '×', values: samples[subject].warmRealTime, ...peerOf('warmRealTime') },
    { name: 'real-time factor, scalar module', unit: '×', values: samples[subject].scalarRealTime, ...peerOf('scalarRealTime') },
    { name: 'SIMD module over scalar, taking turns', unit: '×', digits: 2, values: samples[subject].simdSpeedup, ...peerOf('simdSpeedup') },
    ...(trial && subject === 'host'
      ? [
          { name: `real-time factor, host with ${trial}`, unit: '×', values: samples.trial.realTime, peer: { name: 'host', values: samples.host.realTime } },
          { name: `real-time factor, second pass, host with ${trial}`, unit: '×', values: samples.trial.warmRealTime, peer: { name: 'host', values: samples.host.warmRealTime } },
          { name: `raw frames, stalled, host with ${trial}`, unit: '%', digits: 2, values: [first.trial.rawStalled] },
        ]
      : []),
    { name: 'noise reduction, speech-free', unit: 'dB', values: [first[subject].reduction], ...once('reduction') },
    { name: `raw frames, idle (${RUN_SECONDS} s run)`, unit: '%', digits: 2, values: [first[subject].rawIdle], goal: { max: GOALS.rawIdle }, ...once('rawIdle') },
    { name: `raw frames, main thread stalled (${RUN_SECONDS} s run)`, unit: '%', digits: 2, values: [first[subject].rawStalled], goal: { max: GOALS.rawStalled }, ...once('rawStalled') },
  ]);
} finally {
  await service.stop();
  rmSync(dir, { recursive: true, force: true });
}
