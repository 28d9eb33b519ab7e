// Which RNNoise module this engine runs, and its bytes, read once per module. The app scheme
// serves files to XHR but not to fetch.
import scalarUrl from '@jitsi/rnnoise-wasm/dist/rnnoise.wasm?url';
import simdUrl from './rnnoise/rnnoise.wasm?url';

/** `simd`: our build of the same network with 128-bit WebAssembly SIMD (rnnoise/build.sh); `scalar`: the plain build. */
export type RnnoiseBuild = 'simd' | 'scalar';

export const RNNOISE_URLS: Record<RnnoiseBuild, string> = { simd: simdUrl, scalar: scalarUrl };

// (func (result v128) (i8x16.popcnt (i8x16.splat (i32.const 0)))): popcnt came last into the
// SIMD instruction set, so an engine that validates it has every instruction the module uses.
const SIMD_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, 0x03, 0x02, 0x01, 0x00, 0x0a, 0x0a,
  0x01, 0x08, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0xfd, 0x62, 0x0b,
]);

export function engineHasSimd(validate: (bytes: Uint8Array<ArrayBuffer>) => boolean = (bytes) => WebAssembly.validate(bytes)): boolean {
  try {
    return validate(SIMD_PROBE);
  } catch {
    return false;
  }
}

export function pickRnnoiseBuild(simd: boolean = engineHasSimd()): RnnoiseBuild {
  return simd ? 'simd' : 'scalar';
}

const bytes = new Map<RnnoiseBuild, Promise<ArrayBuffer>>();

function readBytes(url: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', url);
    request.responseType = 'arraybuffer';
    request.onload = () => {
      // Embedded files answer with status 0 on some schemes; an empty body is the failure.
      const ok = (request.status === 0 || (request.status >= 200 && request.status < 300)) && request.response;
      if (ok && (request.response as ArrayBuffer).byteLength > 0) resolve(request.response as ArrayBuffer);
      else reject(new Error(`RNNoise module could not be read (${request.status})`));
    };
    request.onerror = () => reject(new Error('RNNoise module could not be read'));
    request.send();
  });
}

export interface RnnoiseWasm {
  build: RnnoiseBuild;
  /** A fresh copy each call: the copy is transferred to the denoiser's Worker. */
  wasm: ArrayBuffer;
}

export async function rnnoiseWasm(build: RnnoiseBuild = pickRnnoiseBuild()): Promise<RnnoiseWasm> {
  let read = bytes.get(build);
  if (!read) {
    read = readBytes(RNNOISE_URLS[build]);
    bytes.set(build, read);
    read.catch(() => bytes.delete(build));
  }
  return { build, wasm: (await read).slice(0) };
}
