import { browserStorage } from '../browserStorage';
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import type { LocalePreference } from '../i18n/types';

export type VoiceActivationMode = 'open-mic' | 'push-to-talk';
export type PushToTalkRegistrationStatus = 'idle' | 'registered' | 'error' | 'unsupported';

export interface PersistedSettings {
  localePreference: LocalePreference;
  micDeviceId: string | null;
  outputDeviceId: string | null;
  noiseSuppressionEnabled: boolean;
  inputGain: number;
  outputVolume: number;
  localMutedUsersByServer: Record<string, string[]>;
  memberVolumesByServer: Record<string, Record<string, number>>;
  voiceActivationMode: VoiceActivationMode;
  pushToTalkShortcut: string;
}

export interface SettingsState extends PersistedSettings {
  pushToTalkRegistrationStatus: PushToTalkRegistrationStatus;
  pushToTalkRegistrationError: string | null;
  setLocalePreference: (preference: LocalePreference) => void;
  setMicDeviceId: (deviceId: string | null) => void;
  setOutputDeviceId: (deviceId: string | null) => void;
  setNoiseSuppressionEnabled: (enabled: boolean) => void;
  setInputGain: (percent: number) => void;
  setOutputVolume: (percent: number) => void;
  setVoiceActivationMode: (mode: VoiceActivationMode) => void;
  setPushToTalkShortcut: (shortcut: string) => void;
  setPushToTalkRegistrationState: (status: PushToTalkRegistrationStatus, error?: string | null) => void;
  setMemberVolume: (serverId: string, userId: string, volume: number) => void;
  setMemberLocallyMuted: (serverId: string, userId: string, muted: boolean) => void;
}

export const SETTINGS_STORAGE_KEY = 'parlint-settings';
export const SETTINGS_VERSION = 0;
export const DEFAULT_PUSH_TO_TALK_SHORTCUT = 'Alt+Shift+V';
export const NORMAL_MEMBER_VOLUME = 100;

export const DEFAULT_SETTINGS: Readonly<PersistedSettings> = Object.freeze({
  localePreference: 'system',
  micDeviceId: null,
  outputDeviceId: null,
  noiseSuppressionEnabled: true,
  inputGain: 100,
  outputVolume: 100,
  localMutedUsersByServer: {},
  memberVolumesByServer: {},
  voiceActivationMode: 'open-mic',
  pushToTalkShortcut: DEFAULT_PUSH_TO_TALK_SHORTCUT,
});

const PERSISTED_KEYS = Object.keys(DEFAULT_SETTINGS) as (keyof PersistedSettings)[];

/** Rounded into 0..200; anything that is not a finite number counts as normal volume. */
export function clampMemberVolume(volume: unknown): number {
  if (typeof volume !== 'number' || !Number.isFinite(volume)) return NORMAL_MEMBER_VOLUME;
  return Math.min(200, Math.max(0, Math.round(volume)));
}

function clampPercent(value: number, max: number, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(0, Math.round(value)));
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isDeviceId = (value: unknown): value is string | null => value === null || typeof value === 'string';

// Each stored value is kept only when it has the right shape, so a hand-edited or
// stale entry can never put the store into a state the screens cannot render.
const validators: { [K in keyof PersistedSettings]: (value: unknown) => PersistedSettings[K] | undefined } = {
  localePreference: (v) => (v === 'system' || v === 'en' || v === 'tr' ? v : undefined),
  micDeviceId: (v) => (isDeviceId(v) ? v : undefined),
  outputDeviceId: (v) => (isDeviceId(v) ? v : undefined),
  noiseSuppressionEnabled: (v) => (typeof v === 'boolean' ? v : undefined),
  inputGain: (v) => (typeof v === 'number' && Number.isFinite(v) ? clampPercent(v, 200, 100) : undefined),
  outputVolume: (v) => (typeof v === 'number' && Number.isFinite(v) ? clampPercent(v, 100, 100) : undefined),
  localMutedUsersByServer: (v) => {
    if (!isRecord(v)) return undefined;
    const out: Record<string, string[]> = {};
    for (const [serverId, list] of Object.entries(v)) {
      if (!Array.isArray(list)) continue;
      const ids = Array.from(new Set(list.filter((id): id is string => typeof id === 'string')));
      if (ids.length > 0) out[serverId] = ids;
    }
    return out;
  },
  memberVolumesByServer: (v) => {
    if (!isRecord(v)) return undefined;
    const out: Record<string, Record<string, number>> = {};
    for (const [serverId, volumes] of Object.entries(v)) {
      if (!isRecord(volumes)) continue;
      const kept: Record<string, number> = {};
      for (const [userId, volume] of Object.entries(volumes)) {
        if (typeof volume !== 'number' || !Number.isFinite(volume)) continue;
        const clamped = clampMemberVolume(volume);
        if (clamped !== NORMAL_MEMBER_VOLUME) kept[userId] = clamped;
      }
      if (Object.keys(kept).length > 0) out[serverId] = kept;
    }
    return out;
  },
  voiceActivationMode: (v) => (v === 'open-mic' || v === 'push-to-talk' ? v : undefined),
  pushToTalkShortcut: (v) => (typeof v === 'string' ? v : undefined),
};

/** Stored values win over the defaults; missing, malformed or other-version data keeps the defaults. */
export function mergeStoredSettings(raw: string | null | undefined): PersistedSettings {
  const merged: PersistedSettings = { ...DEFAULT_SETTINGS };
  if (!raw) return merged;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return merged;
  }
  if (!isRecord(parsed) || parsed.version !== SETTINGS_VERSION || !isRecord(parsed.state)) return merged;
  const state = parsed.state;
  for (const key of PERSISTED_KEYS) {
    if (!(key in state)) continue;
    const value = validators[key](state[key]);
    if (value !== undefined) (merged as unknown as Record<string, unknown>)[key] = value;
  }
  return merged;
}

export type StorageProvider = () => Pick<Storage, 'getItem' | 'setItem'> | null | undefined;

const defaultStorage: StorageProvider = () => browserStorage('local');

/**
 * Local storage that may be missing or may throw (private modes, quota, disabled
 * storage). Once it fails the store simply keeps working in memory.
 */
function safeStorage(provider: StorageProvider) {
  let usable = true;
  const storage = () => {
    if (!usable) return undefined;
    try {
      return provider() ?? undefined;
    } catch {
      usable = false;
      return undefined;
    }
  };
  return {
    read(): string | null {
      try {
        return storage()?.getItem(SETTINGS_STORAGE_KEY) ?? null;
      } catch {
        usable = false;
        return null;
      }
    },
    write(value: string): void {
      try {
        storage()?.setItem(SETTINGS_STORAGE_KEY, value);
      } catch {
        usable = false;
      }
    },
  };
}

function persistedPart(state: SettingsState): PersistedSettings {
  const out = {} as Record<string, unknown>;
  for (const key of PERSISTED_KEYS) out[key] = state[key];
  return out as unknown as PersistedSettings;
}

export function createSettingsStore(provider: StorageProvider = defaultStorage): UseBoundStore<StoreApi<SettingsState>> {
  const storage = safeStorage(provider);
  const initial = mergeStoredSettings(storage.read());

  const store = create<SettingsState>()((set) => ({
    ...initial,
    pushToTalkRegistrationStatus: 'idle',
    pushToTalkRegistrationError: null,

    setLocalePreference: (preference) => {
      if (preference !== 'system' && preference !== 'en' && preference !== 'tr') return;
      set((s) => (s.localePreference === preference ? s : { localePreference: preference }));
    },
    // An empty id means the system default, which is stored as null.
    setMicDeviceId: (deviceId) => {
      const next = deviceId || null;
      set((s) => (s.micDeviceId === next ? s : { micDeviceId: next }));
    },
    setOutputDeviceId: (deviceId) => {
      const next = deviceId || null;
      set((s) => (s.outputDeviceId === next ? s : { outputDeviceId: next }));
    },
    setNoiseSuppressionEnabled: (enabled) =>
      set((s) => (s.noiseSuppressionEnabled === Boolean(enabled) ? s : { noiseSuppressionEnabled: Boolean(enabled) })),
    setInputGain: (percent) =>
      set((s) => {
        const inputGain = clampPercent(percent, 200, s.inputGain);
        return inputGain === s.inputGain ? s : { inputGain };
      }),
    setOutputVolume: (percent) =>
      set((s) => {
        const outputVolume = clampPercent(percent, 100, s.outputVolume);
        return outputVolume === s.outputVolume ? s : { outputVolume };
      }),
    setVoiceActivationMode: (mode) => {
      if (mode !== 'open-mic' && mode !== 'push-to-talk') return;
      set((s) => (s.voiceActivationMode === mode ? s : { voiceActivationMode: mode }));
    },
    setPushToTalkShortcut: (shortcut) =>
      set((s) => {
        const next = typeof shortcut === 'string' ? shortcut : '';
        return s.pushToTalkShortcut === next ? s : { pushToTalkShortcut: next };
      }),
    setPushToTalkRegistrationState: (status, error = null) =>
      set((s) =>
        s.pushToTalkRegistrationStatus === status && s.pushToTalkRegistrationError === error
          ? s
          : { pushToTalkRegistrationStatus: status, pushToTalkRegistrationError: error },
      ),

    setMemberVolume: (serverId, userId, volume) =>
      set((s) => {
        const clamped = clampMemberVolume(volume);
        const current = s.memberVolumesByServer[serverId];
        const stored = current?.[userId];
        if (clamped === NORMAL_MEMBER_VOLUME) {
          if (stored === undefined) return s;
          const { [userId]: _removed, ...rest } = current!;
          const byServer = { ...s.memberVolumesByServer };
          if (Object.keys(rest).length === 0) delete byServer[serverId];
          else byServer[serverId] = rest;
          return { memberVolumesByServer: byServer };
        }
        if (stored === clamped) return s;
        return {
          memberVolumesByServer: { ...s.memberVolumesByServer, [serverId]: { ...current, [userId]: clamped } },
        };
      }),

    setMemberLocallyMuted: (serverId, userId, muted) =>
      set((s) => {
        const list = s.localMutedUsersByServer[serverId] ?? [];
        const has = list.includes(userId);
        if (muted) {
          if (has) return s;
          return { localMutedUsersByServer: { ...s.localMutedUsersByServer, [serverId]: [...list, userId] } };
        }
        if (!has) return s;
        const rest = list.filter((id) => id !== userId);
        const byServer = { ...s.localMutedUsersByServer };
        if (rest.length === 0) delete byServer[serverId];
        else byServer[serverId] = rest;
        return { localMutedUsersByServer: byServer };
      }),
  }));

  store.subscribe((state, previous) => {
    if (PERSISTED_KEYS.every((key) => state[key] === previous[key])) return;
    storage.write(JSON.stringify({ state: persistedPart(state), version: SETTINGS_VERSION }));
  });

  return store;
}

/** The one preferences store, read from local storage before the first render. */
export const useSettingsStore = createSettingsStore();
