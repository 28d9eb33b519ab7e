// The settings section's microphone test: level from an analyser, and how the meter draws it.

export const METER_BAR_COUNT = 20;
const LIT = ['#4b8eff', '#8fb7ff', '#d5e4ff'] as const;
const UNLIT = '#3f4147';

/** Mean of the byte frequency bins times 2.5, capped at 100. */
export function levelFromBins(bins: ArrayLike<number>): number {
  if (bins.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < bins.length; i++) sum += bins[i];
  return Math.min(100, (sum / bins.length) * 2.5);
}

export function indicatorScale(level: number): number {
  return Math.max(0.25, 0.25 + level / 150);
}

/** Colour of each of the 20 bars: bar i is lit when the level exceeds i × 5. */
export function meterBars(level: number): string[] {
  return Array.from({ length: METER_BAR_COUNT }, (_, i) => {
    if (!(level > i * 5)) return UNLIT;
    return i < 12 ? LIT[0] : i < 17 ? LIT[1] : LIT[2];
  });
}

export interface MicrophoneTest {
  stop(): void;
}

/**
 * Opens exactly the chosen device (any microphone for the default) and reports the level
 * every animation frame. Opening errors leave the level at 0.
 */
export function startMicrophoneTest(deviceId: string | null, report: (level: number) => void): MicrophoneTest {
  let stopped = false;
  let stream: MediaStream | null = null;
  let context: AudioContext | null = null;
  let frame = 0;
  const stop = () => {
    stopped = true;
    cancelAnimationFrame(frame);
    stream?.getTracks().forEach((track) => track.stop());
    if (context && context.state !== 'closed') context.close().catch(() => undefined);
    report(0);
  };
  void (async () => {
    try {
      const opened = await navigator.mediaDevices.getUserMedia({
        audio: deviceId ? { deviceId: { exact: deviceId } } : true,
      });
      if (stopped) return opened.getTracks().forEach((track) => track.stop());
      stream = opened;
      context = new AudioContext();
      const analyser = context.createAnalyser();
      analyser.fftSize = 256;
      context.createMediaStreamSource(opened).connect(analyser);
      const bins = new Uint8Array(analyser.frequencyBinCount);
      const tick = () => {
        if (stopped) return;
        analyser.getByteFrequencyData(bins);
        report(levelFromBins(bins));
        frame = requestAnimationFrame(tick);
      };
      tick();
    } catch (error) {
      console.warn('[settings] microphone test failed', error instanceof Error ? error.message : error);
      if (!stopped) report(0);
    }
  })();
  return { stop };
}

/** Input gain and output level sliders keep these ranges. */
export const INPUT_GAIN_RANGE = { min: 0, max: 200 } as const;
export const OUTPUT_LEVEL_RANGE = { min: 0, max: 100 } as const;
