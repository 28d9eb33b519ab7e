import createRNNWasmModule from '@jitsi/rnnoise-wasm/dist/rnnoise.js';
import type { RnnoiseWasm } from './wasmBytes';

// One RNNoise denoise state over 480-sample frames. Samples travel in -1..1 and are
// scaled to the library's 16-bit range around each call.

export const FRAME_SIZE = 480;

/** The emscripten module of the RNNoise build. */
export interface RnnoiseModule {
  HEAPF32: Float32Array;
  _rnnoise_create(model: number): number;
  _rnnoise_destroy(state: number): void;
  _rnnoise_process_frame(state: number, output: number, input: number): number;
  _malloc(bytes: number): number;
  _free(pointer: number): void;
}

export class DenoiseState {
  private state: number;
  private readonly input: number;
  private readonly output: number;

  constructor(private readonly module: RnnoiseModule) {
    this.state = module._rnnoise_create(0);
    this.input = module._malloc(FRAME_SIZE * 4);
    this.output = module._malloc(FRAME_SIZE * 4);
    if (!this.state || !this.input || !this.output) {
      this.release();
      throw new Error('Failed to allocate DenoiseState or PCM buffers.');
    }
  }

  /** Denoises the frame in place. */
  processFrame(frame: Float32Array): void {
    if (frame.length !== FRAME_SIZE) throw new Error(`Expected frame size ${FRAME_SIZE}, but got ${frame.length}`);
    if (!this.state) throw new Error('The denoise state was destroyed.');
    let heap = this.module.HEAPF32;
    const input = this.input >> 2;
    for (let i = 0; i < FRAME_SIZE; i++) {
      const v = frame[i] * 32768;
      heap[input + i] = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
    }
    this.module._rnnoise_process_frame(this.state, this.output, this.input);
    // The module's memory may have grown (and moved) during the call.
    heap = this.module.HEAPF32;
    const output = this.output >> 2;
    for (let i = 0; i < FRAME_SIZE; i++) {
      const v = heap[output + i] / 32768;
      frame[i] = v > 1 ? 1 : v < -1 ? -1 : v;
    }
  }

  destroy(): void {
    this.release();
  }

  private release(): void {
    if (this.state) this.module._rnnoise_destroy(this.state);
    if (this.input) this.module._free(this.input);
    if (this.output) this.module._free(this.output);
    this.state = 0;
  }
}

type ModuleFactory = (options: { wasmBinary: ArrayBuffer | Uint8Array }) => Promise<RnnoiseModule>;

interface StandaloneExports {
  memory: WebAssembly.Memory;
  __wasm_call_ctors(): void;
  rnnoise_create(model: number): number;
  rnnoise_destroy(state: number): void;
  rnnoise_process_frame(state: number, output: number, input: number): number;
  malloc(bytes: number): number;
  free(pointer: number): void;
}

/** Our SIMD build imports nothing and grows its own memory; no loader needed. */
async function instantiateStandalone(wasm: ArrayBuffer): Promise<RnnoiseModule> {
  const { instance } = await WebAssembly.instantiate(wasm, {});
  const exports = instance.exports as unknown as StandaloneExports;
  const memory = exports.memory;
  exports.__wasm_call_ctors();
  let view = new Float32Array(memory.buffer);
  return {
    get HEAPF32() {
      // Growing the memory replaces its buffer.
      if (view.buffer !== memory.buffer) view = new Float32Array(memory.buffer);
      return view;
    },
    _rnnoise_create: exports.rnnoise_create,
    _rnnoise_destroy: exports.rnnoise_destroy,
    _rnnoise_process_frame: exports.rnnoise_process_frame,
    _malloc: exports.malloc,
    _free: exports.free,
  };
}

/** Instantiates the chosen build from bytes the caller loaded (no fetch on the app scheme). */
export async function loadRnnoise({ build, wasm }: RnnoiseWasm): Promise<RnnoiseModule> {
  if (build === 'simd') return instantiateStandalone(wasm);
  return (createRNNWasmModule as unknown as ModuleFactory)({ wasmBinary: wasm });
}
