// Dedicated Worker running the denoiser. The page hands it the module bytes and one end of
// a channel whose other end the audio-thread processor holds, so frames never pass through
// the page's busy main thread.
import { DenoiseState, loadRnnoise } from './denoise';
import type { RnnoiseBuild } from './wasmBytes';

type Incoming =
  | { type: 'init'; build: RnnoiseBuild; wasm: ArrayBuffer; port: MessagePort }
  | { type: 'close' };

let state: DenoiseState | null = null;
let frames: MessagePort | null = null;
let failureReported = false;

interface WorkerScope {
  onmessage: ((event: MessageEvent<Incoming>) => void) | null;
  postMessage(message: unknown): void;
  close(): void;
}

const scope = self as unknown as WorkerScope;

function onFrame(event: MessageEvent): void {
  const data = event.data as { type?: string; id?: unknown; buffer?: unknown } | null;
  if (!data || data.type !== 'process' || typeof data.id !== 'number' || !state || !frames) return;
  const frame =
    data.buffer instanceof Float32Array ? data.buffer : data.buffer instanceof ArrayBuffer ? new Float32Array(data.buffer) : null;
  if (!frame) return;
  try {
    state.processFrame(frame);
  } catch (error) {
    // Unanswered, the frame plays unprocessed; one report is enough.
    if (!failureReported) scope.postMessage({ type: 'error', message: error instanceof Error ? error.message : String(error) });
    failureReported = true;
    return;
  }
  frames.postMessage({ type: 'processed', id: data.id, buffer: frame }, [frame.buffer]);
}

scope.onmessage = async (event: MessageEvent<Incoming>) => {
  const data = event.data;
  if (data.type === 'close') {
    state?.destroy();
    state = null;
    frames?.close();
    frames = null;
    scope.close();
    return;
  }
  if (data.type !== 'init') return;
  try {
    const module = await loadRnnoise(data);
    state = new DenoiseState(module);
    frames = data.port;
    frames.onmessage = onFrame;
    scope.postMessage({ type: 'ready' });
  } catch (error) {
    scope.postMessage({ type: 'error', message: error instanceof Error ? error.message : String(error) });
  }
};
