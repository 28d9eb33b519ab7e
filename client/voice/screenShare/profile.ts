// The capture profile of a share, its content hint, the surface label, and what the engine
// can capture. Pure rules: the session and the dialog both read them.
import type { ScreenSharePreferences } from '../../foundation/stores/voiceStore';

export const SHARE_RESOLUTIONS = ['720p', '900p', '1080p'] as const;
export const SHARE_FRAME_RATES = [30, 60] as const;

export interface CaptureProfile {
  width: number;
  height: number;
  frameRate: number;
  maxBitrate: number;
  maxFramerate: number;
}

const SIZES: Record<string, { width: number; height: number; bitrate30: number; bitrate60: number }> = {
  '720p': { width: 1280, height: 720, bitrate30: 2_500_000, bitrate60: 4_000_000 },
  '900p': { width: 1600, height: 900, bitrate30: 3_500_000, bitrate60: 5_500_000 },
  '1080p': { width: 1920, height: 1080, bitrate30: 5_000_000, bitrate60: 8_000_000 },
};

/** Anything but 720p and 900p is 1080p; 60 fps or more takes the higher bitrate. */
export function captureProfile(resolution: string, frameRate: number): CaptureProfile {
  const size = SIZES[resolution] ?? SIZES['1080p'];
  return {
    width: size.width,
    height: size.height,
    frameRate,
    maxBitrate: frameRate >= 60 ? size.bitrate60 : size.bitrate30,
    maxFramerate: frameRate,
  };
}

export function contentHintFor(resolution: string, frameRate: number): 'motion' | 'detail' | 'text' {
  if (frameRate >= 60) return 'motion';
  return resolution === '1080p' ? 'detail' : 'text';
}

/** The preferences after a change, with the content hint recomputed. */
export function withPreferences(current: ScreenSharePreferences, change: Partial<Omit<ScreenSharePreferences, 'contentHint'>>): ScreenSharePreferences {
  const next = { ...current, ...change };
  return { ...next, contentHint: contentHintFor(next.resolution, next.frameRate) };
}

export const SURFACE_LABEL_KEYS = {
  browser: 'voice.screenShare.surface.browser',
  window: 'voice.screenShare.surface.window',
  monitor: 'voice.screenShare.surface.monitor',
  default: 'voice.screenShare.surface.default',
} as const;

export function surfaceLabelKey(displaySurface: unknown): (typeof SURFACE_LABEL_KEYS)[keyof typeof SURFACE_LABEL_KEYS] {
  return displaySurface === 'browser' || displaySurface === 'window' || displaySurface === 'monitor'
    ? SURFACE_LABEL_KEYS[displaySurface]
    : SURFACE_LABEL_KEYS.default;
}

export interface DisplayCapture {
  /** The engine can capture a display at all. */
  available: boolean;
  /** The engine offers a choice of screen, window or tab; without it the whole screen is captured. */
  sourcePicker: boolean;
  /** The engine can capture the sound of the shared source. */
  systemAudio: boolean;
}

export interface EngineFacts {
  getDisplayMedia: boolean;
  supportedConstraints: Record<string, boolean | undefined>;
  userAgent: string;
}

function webEngineVersion(userAgent: string): [number, number] | null {
  const match = /QtWebEngine\/(\d+)\.(\d+)/.exec(userAgent);
  return match ? [Number(match[1]), Number(match[2])] : null;
}

/**
 * Decided from what the engine reports. The desktop engine offers no source picker before
 * 6.7 (it captures a whole screen), and display audio exists only where the engine knows its
 * audio controls (`suppressLocalAudioPlayback`), so a newer engine gets both back.
 */
export function displayCaptureFrom(facts: EngineFacts): DisplayCapture {
  const version = webEngineVersion(facts.userAgent);
  const sourcePicker = !version || version[0] > 6 || (version[0] === 6 && version[1] >= 7);
  return {
    available: facts.getDisplayMedia,
    sourcePicker,
    systemAudio: facts.getDisplayMedia && sourcePicker && !!facts.supportedConstraints.suppressLocalAudioPlayback,
  };
}

export function displayCapture(): DisplayCapture {
  const devices = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
  return displayCaptureFrom({
    getDisplayMedia: typeof devices?.getDisplayMedia === 'function',
    supportedConstraints: (devices?.getSupportedConstraints?.() ?? {}) as Record<string, boolean | undefined>,
    userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
  });
}
