// The noise-suppression processor of the audio thread, loaded from its served file with a
// stand-in processor base, fed 128-sample blocks as the engine does.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';

const SOURCE = readFileSync(resolve(import.meta.dirname, '../static/rnnoise-worklet.js'), 'utf8');
const FRAME = 480;
const BLOCK = 128;

interface Posted {
  id: number;
  buffer: Float32Array;
}

interface Port {
  onmessage: ((event: { data: unknown }) => void) | null;
  postMessage(data: unknown, transfer?: unknown[]): void;
  close(): void;
}

interface Processor {
  port: Port;
  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean;
}

/** Loads the file in a fresh context; counts every typed array built inside it. */
function loadProcessor() {
  let typedArrays = 0;
  const sent: Posted[] = [];
  const registered: { name?: string; ctor?: new () => Processor } = {};
  const context: Record<string, unknown> = {};
  runInNewContext(
    `class CountingFloat32Array extends Float32Array {
       constructor(...args) { super(...args); countTypedArray(); }
     }
     globalThis.Float32Array = CountingFloat32Array;`,
    Object.assign(context, { countTypedArray: () => typedArrays++ }),
  );
  const makePort = (sink: (data: unknown) => void): Port => ({ onmessage: null, postMessage: sink, close: () => undefined });
  class AudioWorkletProcessor {
    port = makePort(() => undefined);
  }
  Object.assign(context, {
    AudioWorkletProcessor,
    registerProcessor: (name: string, ctor: new () => Processor) => Object.assign(registered, { name, ctor }),
  });
  runInNewContext(SOURCE, context);
  const Float = context.Float32Array as typeof Float32Array;
  const processor = new registered.ctor!();
  // The denoiser's port: frames arrive here; answers go back through `reply`.
  const frames = makePort((data) => {
    const message = data as { type: string; id: number; buffer: Float32Array };
    // A posted message is a copy: later changes to the sender's object must not show.
    sent.push({ id: message.id, buffer: message.buffer });
  });
  processor.port.onmessage!({ data: { type: 'port', port: frames } });
  const reply = (id: number, buffer: Float32Array) => frames.onmessage!({ data: { type: 'processed', id, buffer } });
  const control = (data: unknown) => processor.port.onmessage!({ data });

  const output = new Float(BLOCK);
  /** Renders one block whose samples are `value(k)` for the running sample number k. */
  let sample = 0;
  const render = (value: (k: number) => number): Float32Array => {
    const input = new Float(BLOCK);
    for (let i = 0; i < BLOCK; i++) input[i] = value(sample++);
    processor.process([[input]], [[output]]);
    return output;
  };
  return { processor, sent, reply, control, render, name: registered.name, typedArrays: () => typedArrays, Float };
}

// Sample k of the raw signal; its frame is floor(k / 480). Processed frames come back negated.
const rawValue = (k: number) => ((k % 1000) + 1) / 1000;

describe('rnnoise-processor', () => {
  it('registers under its name and outputs nothing without input, staying alive', () => {
    const { processor, name } = loadProcessor();
    expect(name).toBe('rnnoise-processor');
    expect(processor.process([[]], [[new Float32Array(BLOCK)]])).toBe(true);
  });

  it('plays processed frames in order as they come back, even when answers arrive out of order', () => {
    const w = loadProcessor();
    const played: number[] = [];
    for (let block = 0; block < 60; block++) {
      played.push(...w.render(rawValue));
      // Answer everything sent so far, newest first.
      while (w.sent.length) {
        const { id, buffer } = w.sent.pop()!;
        for (let i = 0; i < FRAME; i++) buffer[i] = -buffer[i];
        w.reply(id, buffer);
      }
    }
    const firstSound = played.findIndex((v) => v !== 0);
    // Frame 0 completes in the fourth block and is answered after it: it starts with the fifth.
    expect(firstSound).toBe(4 * BLOCK);
    // The raw signal never holds 0: zeros are the silence while the delay builds up.
    const heard = played.filter((v) => v !== 0);
    expect(heard.length).toBeGreaterThan(10 * FRAME);
    expect(heard.every((v, i) => v === Math.fround(-rawValue(i)))).toBe(true);
  });

  it('replaces a frame whose answer is late by the raw frame and drops the late answer', () => {
    const w = loadProcessor();
    const played: number[] = [];
    const held: Posted[] = [];
    const sentIds: number[] = [];
    for (let block = 0; block < 80; block++) {
      played.push(...w.render(rawValue));
      while (w.sent.length) {
        const message = w.sent.shift()!;
        sentIds.push(message.id);
        // Frames 2 and 5 are answered only much later.
        if (message.id === 2 || message.id === 5) held.push(message);
        else w.reply(message.id, message.buffer.map((v) => -v));
      }
      if (block === 40) for (const { id, buffer } of held.splice(0)) w.reply(id, buffer.map(() => 99));
    }
    // The raw signal never holds 0: zeros are the silence while the delay builds up.
    const heard = played.filter((v) => v !== 0);
    const wrong = heard.filter((v, i) => {
      const raw = Math.fround(rawValue(i));
      return [2, 5].includes(Math.floor(i / FRAME)) ? v !== raw : v !== -raw;
    });
    expect(wrong).toEqual([]);
    expect(heard.length).toBeGreaterThan(15 * FRAME);
    // The late answers still freed their places: every frame went out for processing.
    expect(sentIds).toEqual(sentIds.map((_, i) => i));
  });

  it('without answers plays the raw signal after the delay, never sending more than six frames at once', () => {
    const w = loadProcessor();
    const played: number[] = [];
    for (let block = 0; block < 40; block++) played.push(...w.render(rawValue));
    expect(w.sent.map((m) => m.id)).toEqual([0, 1, 2, 3, 4, 5]);
    const firstSound = played.findIndex((v) => v !== 0);
    // Output waits until more than three newer frames exist, then plays frame 0 raw.
    expect(firstSound).toBe(4 * FRAME);
    expect(played.slice(firstSound).every((v, i) => v === Math.fround(rawValue(i)))).toBe(true);
  });

  it('after a toggle off plays completed frames at once without the denoiser', () => {
    const w = loadProcessor();
    w.control({ type: 'toggle', enabled: false });
    const played: number[] = [];
    for (let block = 0; block < 20; block++) played.push(...w.render(rawValue));
    expect(w.sent).toEqual([]);
    const firstSound = played.findIndex((v) => v !== 0);
    expect(firstSound).toBe(FRAME);
    expect(played.slice(firstSound).every((v, i) => v === Math.fround(rawValue(i)))).toBe(true);
  });

  it('builds no typed arrays per frame once running', () => {
    const w = loadProcessor();
    const answer = () => {
      while (w.sent.length) {
        const { id, buffer } = w.sent.shift()!;
        w.reply(id, buffer);
      }
    };
    for (let block = 0; block < 40; block++) {
      w.render(rawValue);
      answer();
    }
    // The test's own input blocks are counted too: one per render.
    const before = w.typedArrays();
    for (let block = 0; block < 2000; block++) {
      w.render(rawValue);
      answer();
    }
    expect(w.typedArrays() - before).toBe(2000);
  });
});
