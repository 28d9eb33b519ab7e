// Whether the user is speaking, from the captured microphone (remote speakers come from
// the media server).

export const SPEAKING_RMS_THRESHOLD = 0.018;
export const SPEAKING_HOLD_MS = 180;

export function rmsOf(samples: Float32Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  return Math.sqrt(sum / samples.length);
}

/** One monitor step: returns the new last-loud time and whether the user speaks now. */
export function speakingStep(rms: number, now: number, lastLoudAt: number, muted: boolean) {
  const loudAt = rms > SPEAKING_RMS_THRESHOLD ? now : lastLoudAt;
  return { lastLoudAt: loudAt, speaking: !muted && now - loudAt < SPEAKING_HOLD_MS };
}

/** Analyses the track on every animation frame; returns the stop function. */
export function startSpeakingMonitor(
  track: MediaStreamTrack,
  report: (speaking: boolean) => void,
  isMuted: () => boolean,
): () => void {
  const context = new AudioContext();
  const source = context.createMediaStreamSource(new MediaStream([track]));
  const analyser = context.createAnalyser();
  analyser.fftSize = 512;
  analyser.smoothingTimeConstant = 0.72;
  source.connect(analyser);
  const samples = new Float32Array(analyser.fftSize);
  let lastLoudAt = Number.NEGATIVE_INFINITY;
  let frame = 0;
  let running = true;
  const tick = () => {
    if (!running) return;
    analyser.getFloatTimeDomainData(samples);
    const step = speakingStep(rmsOf(samples), performance.now(), lastLoudAt, isMuted());
    lastLoudAt = step.lastLoudAt;
    report(step.speaking);
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);
  return () => {
    running = false;
    cancelAnimationFrame(frame);
    report(false);
    source.disconnect();
    analyser.disconnect();
    context.close().catch(() => undefined);
  };
}
