declare module '@jitsi/rnnoise-wasm/dist/rnnoise.js' {
  const createRNNWasmModule: (options?: { wasmBinary?: ArrayBuffer | Uint8Array }) => Promise<unknown>;
  export default createRNNWasmModule;
}
