// Noise-suppression processor on the audio rendering thread. It cuts the microphone into
// 480-sample frames, sends each to the denoiser (a Worker reached over a port handed in by
// the page) and plays the answers three frames late, falling back to the unprocessed frame
// when an answer is not back in time. The render path allocates nothing: frames live in a
// fixed ring, and the buffers sent to the denoiser come back and are reused.

const FRAME_SIZE = 480;
// Qt 6.4's engine renders bursts of up to five 128-sample blocks back to back; with two
// frames of delay a frame completed at the start of a burst is due before any answer.
const TARGET_DELAY_FRAMES = 3;
const MAX_PENDING_FRAMES = 6;
// Frames alive at once stay well under this: the one filling, those waiting, the one playing.
const RING_SIZE = 16;
const POOL_SIZE = MAX_PENDING_FRAMES + TARGET_DELAY_FRAMES + 2;

const EMPTY = 0;
const WAITING = 1;
const READY = 2;

class RnnoiseProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.enabled = true;
    this.pending = 0;
    this.nextInputFrame = 0;
    this.nextOutputFrame = 0;
    this.fillIndex = 0;
    this.raw = [];
    for (let i = 0; i < RING_SIZE; i++) this.raw.push(new Float32Array(FRAME_SIZE));
    this.slotState = new Uint8Array(RING_SIZE);
    this.slotProcessed = new Array(RING_SIZE).fill(null);
    this.pool = [];
    for (let i = 0; i < POOL_SIZE; i++) this.pool.push(new Float32Array(FRAME_SIZE));
    this.current = null;
    this.currentIsPooled = false;
    this.readIndex = 0;
    this.frames = null;
    // Reused for every post so that sending a frame builds no objects.
    this.outgoing = { type: 'process', id: 0, buffer: null };
    this.transfer = [null];
    this.counts = { processed: 0, raw: 0, silent: 0, late: 0 };
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(data) {
    if (!data || typeof data !== 'object') return;
    if (data.type === 'processed') this.accept(data.id, data.buffer);
    else if (data.type === 'toggle') this.enabled = data.enabled === true;
    else if (data.type === 'port' && data.port) {
      if (this.frames) this.frames.close();
      this.frames = data.port;
      this.frames.onmessage = (event) => this.receive(event.data);
    } else if (data.type === 'stats') {
      this.port.postMessage({ type: 'stats', ...this.counts, pending: this.pending });
    }
  }

  accept(id, buffer) {
    if (this.pending > 0) this.pending--;
    const usable = buffer instanceof Float32Array && buffer.length === FRAME_SIZE;
    const slot = typeof id === 'number' ? id % RING_SIZE : -1;
    if (
      typeof id !== 'number' ||
      id < this.nextOutputFrame ||
      id >= this.nextInputFrame ||
      this.slotState[slot] !== WAITING
    ) {
      // Already played (or skipped): only the buffer is worth keeping.
      this.counts.late++;
      if (usable && this.pool.length < POOL_SIZE) this.pool.push(buffer);
      return;
    }
    if (!usable) return;
    this.slotProcessed[slot] = buffer;
    this.slotState[slot] = READY;
  }

  queueFrame() {
    const id = this.nextInputFrame++;
    const slot = id % RING_SIZE;
    const target = this.frames || this.port;
    if (!this.enabled || this.pending >= MAX_PENDING_FRAMES || this.pool.length === 0) {
      this.slotProcessed[slot] = null;
      this.slotState[slot] = READY;
      return;
    }
    const copy = this.pool.pop();
    copy.set(this.raw[slot]);
    this.slotProcessed[slot] = null;
    this.slotState[slot] = WAITING;
    this.outgoing.id = id;
    this.outgoing.buffer = copy;
    this.transfer[0] = copy.buffer;
    target.postMessage(this.outgoing, this.transfer);
    this.outgoing.buffer = null;
    this.transfer[0] = null;
    this.pending++;
  }

  releaseCurrent() {
    if (this.currentIsPooled && this.pool.length < POOL_SIZE) this.pool.push(this.current);
    this.current = null;
    this.currentIsPooled = false;
  }

  loadNextFrame() {
    const n = this.nextOutputFrame;
    const slot = n % RING_SIZE;
    const ahead = this.nextInputFrame - n;
    if (ahead <= 0) return false;
    const state = this.slotState[slot];
    if (state === READY) {
      const processed = this.slotProcessed[slot];
      this.current = processed || this.raw[slot];
      this.currentIsPooled = processed !== null;
      if (processed) this.counts.processed++;
      else this.counts.raw++;
    } else if (state === WAITING && ahead > TARGET_DELAY_FRAMES) {
      this.current = this.raw[slot];
      this.currentIsPooled = false;
      this.counts.raw++;
    } else {
      return false;
    }
    this.slotState[slot] = EMPTY;
    this.slotProcessed[slot] = null;
    this.readIndex = 0;
    this.nextOutputFrame = n + 1;
    return true;
  }

  process(inputs, outputs) {
    const input = inputs[0] && inputs[0][0];
    const output = outputs[0] && outputs[0][0];
    if (!input || !output) return true;
    for (let i = 0; i < input.length; i++) {
      if (this.current === null || this.readIndex >= FRAME_SIZE) {
        if (this.current !== null) this.releaseCurrent();
        if (!this.loadNextFrame()) this.counts.silent++;
      }
      output[i] = this.current === null ? 0 : this.current[this.readIndex++];
      this.raw[this.nextInputFrame % RING_SIZE][this.fillIndex++] = input[i];
      if (this.fillIndex === FRAME_SIZE) {
        this.fillIndex = 0;
        this.queueFrame();
      }
    }
    return true;
  }
}

registerProcessor('rnnoise-processor', RnnoiseProcessor);
