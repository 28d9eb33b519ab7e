// The denoiser's two modules, loaded from the files the client ships, run in Node's engine
// (which has WebAssembly SIMD) the way the Worker runs them.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { DenoiseState, FRAME_SIZE, loadRnnoise, type RnnoiseModule } from './denoise';
import { engineHasSimd, pickRnnoiseBuild, RNNOISE_URLS, type RnnoiseBuild } from './wasmBytes';

const modules = resolve(import.meta.dirname, '../../node_modules');
const FILES: Record<RnnoiseBuild, string> = {
  scalar: resolve(modules, '@jitsi/rnnoise-wasm/dist/rnnoise.wasm'),
  simd: resolve(import.meta.dirname, 'rnnoise/rnnoise.wasm'),
};

function load(build: RnnoiseBuild): Promise<RnnoiseModule> {
  const bytes = readFileSync(FILES[build]);
  return loadRnnoise({ build, wasm: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer });
}

const RATE = 48000;
const SECONDS = 4;

/** White noise throughout; a voiced 180 Hz buzz with harmonics in the second and fourth second. */
function recording(): { samples: Float32Array; noiseOnly: (frame: number) => boolean } {
  const samples = new Float32Array(RATE * SECONDS);
  let seed = 7;
  const second = (i: number) => Math.floor(i / RATE);
  for (let i = 0; i < samples.length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const noise = (seed / 0x100000000 - 0.5) * 0.06;
    let voice = 0;
    if (second(i) % 2 === 1) for (let h = 1; h <= 12; h++) voice += (0.25 / h) * Math.sin((2 * Math.PI * 180 * h * i) / RATE);
    samples[i] = voice + noise;
  }
  // Past the first second (the network settles) and clear of the buzz's edges.
  const framesPerSecond = RATE / FRAME_SIZE;
  const noiseOnly = (frame: number) => {
    const s = frame / framesPerSecond;
    return s >= 2.1 && s < 2.9;
  };
  return { samples, noiseOnly };
}

function denoise(module: RnnoiseModule, samples: Float32Array): Float32Array {
  const state = new DenoiseState(module);
  const out = new Float32Array(samples.length);
  const frame = new Float32Array(FRAME_SIZE);
  for (let at = 0; at + FRAME_SIZE <= samples.length; at += FRAME_SIZE) {
    frame.set(samples.subarray(at, at + FRAME_SIZE));
    state.processFrame(frame);
    out.set(frame, at);
  }
  state.destroy();
  return out;
}

function power(samples: Float32Array, keep: (frame: number) => boolean): number {
  let sum = 0;
  for (let i = 0; i < samples.length; i++) if (keep(Math.floor(i / FRAME_SIZE))) sum += samples[i] * samples[i];
  return sum;
}

describe('choosing the RNNoise module', () => {
  it.each([
    { engine: 'validates the SIMD probe', validate: () => true, build: 'simd' },
    { engine: 'refuses the SIMD probe', validate: () => false, build: 'scalar' },
    {
      engine: 'throws on the probe',
      validate: () => {
        throw new Error('no WebAssembly');
      },
      build: 'scalar',
    },
  ])('an engine that $engine runs the $build module', ({ validate, build }) => {
    expect(pickRnnoiseBuild(engineHasSimd(validate))).toBe(build);
  });

  it('finds SIMD in an engine that has it, and the two modules are different files', () => {
    expect(engineHasSimd()).toBe(true);
    expect(pickRnnoiseBuild()).toBe('simd');
    expect(RNNOISE_URLS.simd).toMatch(/rnnoise\/rnnoise\.wasm$/);
    expect(RNNOISE_URLS.scalar).toMatch(/rnnoise-wasm\/dist\/rnnoise\.wasm$/);
  });
});

describe('the two RNNoise modules', () => {
  it('denoise alike: the SIMD module matches the scalar one and both cut the noise', async () => {
    const { samples, noiseOnly } = recording();
    const scalar = denoise(await load('scalar'), samples);
    const simd = denoise(await load('simd'), samples);
    let largest = 0;
    for (let i = 0; i < samples.length; i++) largest = Math.max(largest, Math.abs(scalar[i] - simd[i]));
    // Vector sums round differently; the same network gives the same result to float precision.
    expect(largest).toBeLessThan(1e-5);
    const reductionDb = 10 * Math.log10(power(samples, noiseOnly) / power(simd, noiseOnly));
    expect(reductionDb).toBeGreaterThan(8);
    // The buzz itself passes.
    const voiced = (frame: number) => frame >= 310 && frame < 390;
    expect(power(simd, voiced) / power(samples, voiced)).toBeGreaterThan(0.5);
  });

  it.each(['simd', 'scalar'] as const)('the %s module keeps denoising right after its memory grows', async (build) => {
    const { samples } = recording();
    const first = samples.subarray(0, 20 * FRAME_SIZE);
    const expected = denoise(await load(build), first);
    const module = await load(build);
    const before = module.HEAPF32.buffer;
    const state = new DenoiseState(module);
    // A large block forces the module's memory to grow, which replaces its buffer.
    const block = module._malloc(64 * 1024 * 1024);
    expect(block).not.toBe(0);
    expect(module.HEAPF32.buffer).not.toBe(before);
    const frame = new Float32Array(FRAME_SIZE);
    for (let f = 0; f < 20; f++) {
      frame.set(first.subarray(f * FRAME_SIZE, (f + 1) * FRAME_SIZE));
      state.processFrame(frame);
      expect(frame).toEqual(expected.subarray(f * FRAME_SIZE, (f + 1) * FRAME_SIZE));
    }
    state.destroy();
    module._free(block);
  });

  it('refuses a frame of the wrong size', async () => {
    const state = new DenoiseState(await load('simd'));
    expect(() => state.processFrame(new Float32Array(FRAME_SIZE - 1))).toThrow(`Expected frame size ${FRAME_SIZE}, but got ${FRAME_SIZE - 1}`);
    state.destroy();
  });
});
