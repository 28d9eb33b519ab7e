// The noise suppressor's processor and denoiser Worker in the real host's engine, rendered
// offline in lockstep: every frame comes back processed, bit for bit what the denoiser gives
// when run directly.
import { expect, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import { HOST_BIN, startHost, type RunningHost } from '../support/host';

let host: RunningHost;

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);

test.beforeAll(async () => {
  host = await startHost();
  await host.clientReady();
});
test.afterAll(async () => {
  await host?.stop();
});

/** Two seconds of a tone under noise (a fixed generator, so every run feeds the same frames). */
function recording(): string {
  const samples = new Float32Array(48000 * 2);
  let seed = 12345;
  for (let i = 0; i < samples.length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const noise = seed / 0x100000000 - 0.5;
    samples[i] = 0.3 * Math.sin((2 * Math.PI * 330 * i) / 48000) + 0.2 * noise;
  }
  return Buffer.from(samples.buffer).toString('base64');
}

test('offline in lockstep, the pipeline returns every frame processed and identical to a direct run', async () => {
  test.setTimeout(120_000);
  const page = host.page;
  await expect.poll(() => page.evaluate(() => '__parlintVoiceTesting' in window)).toBe(true);
  const run = await page.evaluate(async (samples) => {
    const bench = await (window as any).__parlintVoiceTesting.bench();
    return bench.lockstepRun(samples);
  }, recording());
  // The host's engine has WebAssembly SIMD, so the pipeline runs RNNoise's SIMD build.
  expect(run).toEqual({ build: 'simd', frames: 200, processed: 200, raw: 0, identical: 200, firstMismatch: -1 });
});
