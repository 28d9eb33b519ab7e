// The module's bytes, read once. The app scheme serves files to XHR but not to fetch.
import wasmUrl from '@jitsi/rnnoise-wasm/dist/rnnoise.wasm?url';

let bytes: Promise<ArrayBuffer> | null = null;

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

/** A fresh copy each call: the copy is transferred to the denoiser's Worker. */
export async function rnnoiseWasmBytes(): Promise<ArrayBuffer> {
  if (!bytes) {
    bytes = readBytes(wasmUrl);
    bytes.catch(() => (bytes = null));
  }
  return (await bytes).slice(0);
}
