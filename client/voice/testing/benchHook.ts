// Measurements of the noise suppressor in whatever engine runs the page (bench/rnnoise):
// the denoiser's cost per frame, and how often the real-time pipeline falls back to raw frames.
import { DenoiseState, FRAME_SIZE, loadRnnoise } from '../microphone/denoise';
import { PROCESSOR_NAME, WORKLET_URL, buildSuppressor, startWorker, suppressorCounts, teardownSuppressor } from '../microphone/suppressor';
import { pickRnnoiseBuild, rnnoiseWasm, type RnnoiseBuild } from '../microphone/wasmBytes';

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
  /** The module measured. */
  build: RnnoiseBuild;
  frames: number;
  totalMs: number;
  /** Mean cost per frame of each batch of `batch` frames, in µs (timers may be coarse). */
  batchMeansUs: number[];
  output: string;
  /** A second pass over the recording with a new state in the same module, its code warm. */
  warmTotalMs: number;
}

/** Runs the recording through one denoise state on this thread, frame by frame, with the engine's module or the one named. */
export async function denoiseCost(samples: string, batch = 20, build: RnnoiseBuild = pickRnnoiseBuild()): Promise<DenoiseCost> {
  const input = fromBase64(samples);
  const module = await loadRnnoise(await rnnoiseWasm(build));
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
  const again = new DenoiseState(module);
  const warmStart = performance.now();
  for (let f = 0; f < frames; f++) {
    frame.set(input.subarray(f * FRAME_SIZE, (f + 1) * FRAME_SIZE));
    again.processFrame(frame);
  }
  const warmTotalMs = performance.now() - warmStart;
  again.destroy();
  return { build, frames, totalMs, batchMeansUs, output: toBase64(output), warmTotalMs };
}

export interface DenoiseComparison {
  frames: number;
  /** Time each module spent on the whole recording, in ms. */
  totalMs: Record<RnnoiseBuild, number>;
}

/**
 * Both modules over the same recording, taking turns every `batch` frames (and swapping who
 * goes first), so that a busy machine slows both alike and their ratio holds.
 */
export async function denoiseComparison(samples: string, batch = 20): Promise<DenoiseComparison> {
  const input = fromBase64(samples);
  const builds: RnnoiseBuild[] = ['simd', 'scalar'];
  const states = await Promise.all(builds.map(async (build) => new DenoiseState(await loadRnnoise(await rnnoiseWasm(build)))));
  const frames = Math.floor(input.length / FRAME_SIZE);
  const frame = new Float32Array(FRAME_SIZE);
  const totalMs: Record<RnnoiseBuild, number> = { simd: 0, scalar: 0 };
  for (let first = 0; first < frames; first += batch) {
    const order = (first / batch) % 2 ? [1, 0] : [0, 1];
    for (const which of order) {
      const start = performance.now();
      for (let f = first; f < Math.min(frames, first + batch); f++) {
        frame.set(input.subarray(f * FRAME_SIZE, (f + 1) * FRAME_SIZE));
        states[which].processFrame(frame);
      }
      totalMs[builds[which]] += performance.now() - start;
    }
  }
  for (const state of states) state.destroy();
  return { frames, totalMs };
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

export interface LockstepRun {
  /** The module the pipeline ran. */
  build: RnnoiseBuild;
  frames: number;
  processed: number;
  raw: number;
  /** Frames found in the output, in order, equal bit for bit to the direct run. */
  identical: number;
  /** The first frame that differed or was missing, or -1. */
  firstMismatch: number;
}

function waitForMessage<T>(port: MessagePort | Worker, accept: (data: T) => boolean): Promise<T> {
  return new Promise((resolve) => {
    const listener = (event: MessageEvent<T>) => {
      if (!accept(event.data)) return;
      port.removeEventListener('message', listener as EventListener);
      resolve(event.data);
    };
    port.addEventListener('message', listener as EventListener);
    if ('start' in port) port.start();
  });
}

/**
 * The processor and the denoiser Worker of the real pipeline in an OfflineAudioContext run in
 * lockstep: the render stops after the block that completes each frame and goes on once the
 * denoised frame is back in the processor. The page relays the frames, so it knows when.
 */
export async function lockstepRun(samples: string): Promise<LockstepRun> {
  const input = fromBase64(samples);
  const frames = Math.floor(input.length / FRAME_SIZE);
  const length = frames * FRAME_SIZE + 4 * 128 + FRAME_SIZE;
  const context = new OfflineAudioContext(1, length, 48000);
  const buffer = context.createBuffer(1, length, 48000);
  buffer.copyToChannel(input.subarray(0, frames * FRAME_SIZE), 0);
  const source = context.createBufferSource();
  source.buffer = buffer;
  await context.audioWorklet.addModule(WORKLET_URL);
  const node = new AudioWorkletNode(context, PROCESSOR_NAME, { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1] });
  source.connect(node);
  node.connect(context.destination);
  source.start();

  const worker = new Worker(new URL('../microphone/denoiseWorker.ts', import.meta.url), { type: 'module' });
  const toWorker = new MessageChannel();
  const toProcessor = new MessageChannel();
  const wasm = await rnnoiseWasm();
  const build = wasm.build;
  await startWorker(worker, wasm, toWorker.port1);
  node.port.postMessage({ type: 'port', port: toProcessor.port1 }, [toProcessor.port1]);

  type Frame = { type: 'process' | 'processed'; id: number; buffer: Float32Array };
  const sent = new Map<number, Frame>();
  const arrivals = new Map<number, () => void>();
  const onSent = (event: MessageEvent<Frame>) => {
    if (event.data?.type !== 'process') return;
    sent.set(event.data.id, event.data);
    arrivals.get(event.data.id)?.();
  };
  // Before the processor has its port it sends on its own.
  toProcessor.port2.onmessage = onSent;
  node.port.onmessage = onSent;
  const frameSent = (id: number) => (sent.has(id) ? Promise.resolve() : new Promise<void>((resolve) => arrivals.set(id, resolve)));

  for (let k = 0; k < frames; k++) {
    const block = Math.floor(((k + 1) * FRAME_SIZE - 1) / 128) + 1;
    void context.suspend((block * 128) / 48000).then(async () => {
      await frameSent(k);
      const frame = sent.get(k)!;
      sent.delete(k);
      const answered = waitForMessage<Frame>(toWorker.port2, (data) => data?.type === 'processed' && data.id === k);
      toWorker.port2.postMessage(frame, [frame.buffer.buffer]);
      const reply = await answered;
      // Messages on one port arrive in order: the stats answer means the frame is in.
      const acknowledged = waitForMessage<{ type?: string }>(node.port, (data) => data?.type === 'stats');
      toProcessor.port2.postMessage(reply, [reply.buffer.buffer]);
      toProcessor.port2.postMessage({ type: 'stats' });
      await acknowledged;
      await context.resume();
    });
  }
  const rendered = (await context.startRendering()).getChannelData(0);
  const counts = await new Promise<{ processed: number; raw: number }>((resolve) => {
    void waitForMessage<{ type?: string; processed: number; raw: number }>(node.port, (data) => data?.type === 'stats').then(resolve);
    node.port.postMessage({ type: 'stats' });
  });
  worker.postMessage({ type: 'close' });
  worker.terminate();

  // The direct run of the denoiser over the same frames.
  const module = await loadRnnoise(await rnnoiseWasm(build));
  const state = new DenoiseState(module);
  const expected = new Float32Array(FRAME_SIZE);
  let position = 0;
  let identical = 0;
  let firstMismatch = -1;
  for (let k = 0; k < frames && firstMismatch < 0; k++) {
    expected.set(input.subarray(k * FRAME_SIZE, (k + 1) * FRAME_SIZE));
    state.processFrame(expected);
    // Between frames the processor plays silence while it waits; the frame itself is contiguous.
    while (position < rendered.length && rendered[position] === 0 && expected[0] !== 0) position++;
    const same = position + FRAME_SIZE <= rendered.length && expected.every((value, i) => Object.is(value, rendered[position + i]));
    if (same) {
      identical++;
      position += FRAME_SIZE;
    } else firstMismatch = k;
  }
  state.destroy();
  return { build, frames, processed: counts.processed, raw: counts.raw, identical, firstMismatch };
}
