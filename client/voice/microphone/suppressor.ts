// The noise-suppression graph: microphone → "rnnoise-processor" on the audio thread → a
// stream for publishing, with the denoiser in a dedicated Worker that the processor talks
// to over its own channel. At most one graph exists.
import { rnnoiseWasm, type RnnoiseWasm } from './wasmBytes';

export const WORKLET_URL = '/rnnoise-worklet.js';
export const PROCESSOR_NAME = 'rnnoise-processor';

interface Graph {
  worker?: Worker;
  channel?: MessageChannel;
  context?: AudioContext;
  source?: MediaStreamAudioSourceNode;
  node?: AudioWorkletNode;
  destination?: MediaStreamAudioDestinationNode;
}

let graph: Graph | null = null;

/** Hands the Worker its module and its end of the frame channel; resolves once it can denoise. */
export function startWorker(worker: Worker, { build, wasm }: RnnoiseWasm, port: MessagePort): Promise<void> {
  return new Promise((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<{ type?: string; message?: string }>) => {
      if (event.data?.type === 'ready') resolve();
      else if (event.data?.type === 'error') {
        // After start-up an error means frames go unanswered (they play raw).
        console.warn('[RNNoise] denoiser failed:', event.data.message);
        reject(new Error(event.data.message));
      }
    };
    worker.onerror = (event) => reject(new Error(event.message || 'the denoiser worker could not start'));
    worker.postMessage({ type: 'init', build, wasm, port }, [wasm, port]);
  });
}

function release(target: Graph): void {
  try {
    target.worker?.postMessage({ type: 'close' });
  } catch {
    // Already gone.
  }
  target.worker?.terminate();
  for (const close of [
    () => target.channel?.port1.close(),
    () => target.channel?.port2.close(),
    () => target.node?.port.close(),
    () => target.source?.disconnect(),
    () => target.node?.disconnect(),
    () => target.destination?.disconnect(),
  ]) {
    try {
      close();
    } catch {
      // Teardown goes on whatever one part says.
    }
  }
  if (target.context && target.context.state !== 'closed') target.context.close().catch(() => undefined);
}

/** Tears the graph down; errors are ignored. */
export function teardownSuppressor(): void {
  const current = graph;
  graph = null;
  if (current) release(current);
}

/** The suppressed stream, or the input itself when switched off or when anything fails. */
export async function buildSuppressor(input: MediaStream, enabled: boolean): Promise<MediaStream> {
  if (!enabled) return input;
  teardownSuppressor();
  const building: Graph = {};
  graph = building;
  try {
    const wasm = await rnnoiseWasm();
    building.worker = new Worker(new URL('./denoiseWorker.ts', import.meta.url), { type: 'module' });
    building.channel = new MessageChannel();
    await startWorker(building.worker, wasm, building.channel.port1);
    building.context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    await building.context.audioWorklet.addModule(WORKLET_URL);
    if (graph !== building) throw new Error('superseded');
    building.source = building.context.createMediaStreamSource(input);
    building.node = new AudioWorkletNode(building.context, PROCESSOR_NAME, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [1],
    });
    building.destination = building.context.createMediaStreamDestination();
    building.node.port.postMessage({ type: 'port', port: building.channel.port2 }, [building.channel.port2]);
    building.source.connect(building.node);
    building.node.connect(building.destination);
    building.node.port.postMessage({ type: 'toggle', enabled: true });
    return building.destination.stream;
  } catch (error) {
    console.warn('[RNNoise] AudioWorklet başlatılamadı, bypass:', error);
    if (graph === building) graph = null;
    release(building);
    return input;
  }
}

export interface SuppressorCounts {
  processed: number;
  raw: number;
  silent: number;
  late: number;
  pending: number;
}

/** Frame counts of the running processor (for measurements), or null without a graph. */
export function suppressorCounts(): Promise<SuppressorCounts | null> {
  const node = graph?.node;
  if (!node) return Promise.resolve(null);
  return new Promise((resolve) => {
    const listener = (event: MessageEvent<{ type?: string } & SuppressorCounts>) => {
      if (event.data?.type !== 'stats') return;
      node.port.removeEventListener('message', listener);
      resolve(event.data);
    };
    node.port.addEventListener('message', listener);
    node.port.start();
    node.port.postMessage({ type: 'stats' });
  });
}
