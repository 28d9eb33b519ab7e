// Measurements of the noise suppressor in whatever engine runs the page (bench/rnnoise):
// the denoiser's cost per frame, and how often the real-time pipeline falls back to raw frames.
import { DenoiseState, FRAME_SIZE, loadRnnoise } from '../microphone/denoise';
import { buildSuppressor, suppressorCounts, teardownSuppressor } from '../microphone/suppressor';
import { rnnoiseWasmBytes } from '../microphone/wasmBytes';

function fromBase64(text: string): Float32Array<ArrayBuffer> {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return new Float32Array(bytes.buffer as ArrayBuffer);
}

function toBase64(samples: Float32Array): string {
  const bytes = new Uint8Array(samples.buffer, samples.byteOffset, samples.byteLength);
  let raw = '';
  for (let i = 0; i < bytes.length; i += 0x8000) raw += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(raw);
}

export interface DenoiseCost {
  frames: number;
  totalMs: number;
  /** Mean cost per frame of each batch of `batch` frames, in µs (timers may be coarse). */
  batchMeansUs: number[];
  output: string;
}

/** Runs the recording through one denoise state on this thread, frame by frame. */
export async function denoiseCost(samples: string, batch = 20): Promise<DenoiseCost> {
  const input = fromBase64(samples);
  const module = await loadRnnoise(await rnnoiseWasmBytes());
  const state = new DenoiseState(module);
  const frames = Math.floor(input.length / FRAME_SIZE);
  const output = new Float32Array(frames * FRAME_SIZE);
  const frame = new Float32Array(FRAME_SIZE);
  const batchMeansUs: number[] = [];
  const start = performance.now();
  let batchStart = start;
  for (let f = 0; f < frames; f++) {
    frame.set(input.subarray(f * FRAME_SIZE, (f + 1) * FRAME_SIZE));
    state.processFrame(frame);
    output.set(frame, f * FRAME_SIZE);
    if ((f + 1) % batch === 0) {
      const now = performance.now();
      batchMeansUs.push(((now - batchStart) * 1000) / batch);
      batchStart = now;
    }
  }
  const totalMs = performance.now() - start;
  state.destroy();
  return { frames, totalMs, batchMeansUs, output: toBase64(output) };
}

export interface PipelineRun {
  processed: number;
  raw: number;
  silent: number;
}

/** The real suppressor graph on a looped recording for `seconds`, optionally stalling the main thread. */
export async function pipelineFallback(samples: string, seconds: number, stall: { everyMs: number; forMs: number } | null): Promise<PipelineRun> {
  const input = fromBase64(samples);
  const context = new AudioContext({ sampleRate: 48000 });
  const buffer = context.createBuffer(1, input.length, 48000);
  buffer.copyToChannel(input, 0);
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.loop = true;
  const feed = context.createMediaStreamDestination();
  source.connect(feed);
  source.start();
  try {
    const output = await buildSuppressor(feed.stream, true);
    if (output === feed.stream) throw new Error('the suppressor did not start (bypass)');
    // Let the graph settle before counting.
    await new Promise((done) => setTimeout(done, 500));
    const before = await suppressorCounts();
    let timer: ReturnType<typeof setInterval> | null = null;
    if (stall) {
      timer = setInterval(() => {
        const until = performance.now() + stall.forMs;
        while (performance.now() < until) {
          // The main thread is busy, as under a heavy render.
        }
      }, stall.everyMs);
    }
    await new Promise((done) => setTimeout(done, seconds * 1000));
    if (timer) clearInterval(timer);
    const after = await suppressorCounts();
    if (!before || !after) throw new Error('no suppressor counts');
    return { processed: after.processed - before.processed, raw: after.raw - before.raw, silent: after.silent - before.silent };
  } finally {
    teardownSuppressor();
    source.stop();
    await context.close();
  }
}
