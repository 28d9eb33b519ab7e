import { describe, expect, it, vi } from 'vitest';
import { createSettingsStore, DEFAULT_SETTINGS, SETTINGS_STORAGE_KEY, type StorageProvider } from './store';

function memoryStorage(initial?: unknown) {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(SETTINGS_STORAGE_KEY, typeof initial === 'string' ? initial : JSON.stringify(initial));
  const storage = {
    getItem: vi.fn((key: string) => data.get(key) ?? null),
    setItem: vi.fn((key: string, value: string) => void data.set(key, value)),
  };
  return { storage, stored: () => JSON.parse(data.get(SETTINGS_STORAGE_KEY) ?? 'null') };
}

describe('member volumes', () => {
  it.each([
    [100, undefined],
    [250, 200],
    [-5, 0],
    [0, 0],
    [37.6, 38],
    [199.5, 200],
    [Number.NaN, undefined],
    [Number.POSITIVE_INFINITY, undefined],
    ['80' as unknown as number, undefined],
    [undefined as unknown as number, undefined],
  ])('setting %j stores %j', (volume, expected) => {
    const store = createSettingsStore(() => memoryStorage().storage);
    store.getState().setMemberVolume('s1', 'u1', volume);
    expect(store.getState().memberVolumesByServer.s1?.u1).toBe(expected);
    if (expected === undefined) expect(store.getState().memberVolumesByServer).toEqual({});
  });

  it('normal volume removes the entry and then the empty server; other servers stay', () => {
    const store = createSettingsStore(() => memoryStorage().storage);
    const { setMemberVolume } = store.getState();
    setMemberVolume('s1', 'u1', 50);
    setMemberVolume('s1', 'u2', 150);
    setMemberVolume('s2', 'u1', 10);
    setMemberVolume('s1', 'u1', 100);
    expect(store.getState().memberVolumesByServer).toEqual({ s1: { u2: 150 }, s2: { u1: 10 } });
    setMemberVolume('s1', 'u2', Number.NaN);
    expect(store.getState().memberVolumesByServer).toEqual({ s2: { u1: 10 } });
  });

  it('keeps the same state object when nothing changes', () => {
    const store = createSettingsStore(() => memoryStorage().storage);
    store.getState().setMemberVolume('s1', 'u1', 70);
    const before = store.getState();
    store.getState().setMemberVolume('s1', 'u1', 70.2);
    store.getState().setMemberVolume('s9', 'u9', 100);
    store.getState().setMemberLocallyMuted('s9', 'u9', false);
    expect(store.getState()).toBe(before);
  });
});

describe('local mutes', () => {
  it('adds once, removes, and drops a server whose list empties', () => {
    const store = createSettingsStore(() => memoryStorage().storage);
    const { setMemberLocallyMuted } = store.getState();
    setMemberLocallyMuted('s1', 'u1', true);
    setMemberLocallyMuted('s1', 'u1', true);
    setMemberLocallyMuted('s1', 'u2', true);
    setMemberLocallyMuted('s2', 'u1', true);
    expect(store.getState().localMutedUsersByServer).toEqual({ s1: ['u1', 'u2'], s2: ['u1'] });
    setMemberLocallyMuted('s1', 'u1', false);
    setMemberLocallyMuted('s2', 'u1', false);
    expect(store.getState().localMutedUsersByServer).toEqual({ s1: ['u2'] });
  });
});

describe('persistence', () => {
  it('writes {state, version: 0} with the ten persisted keys after a change', () => {
    const { storage, stored } = memoryStorage();
    const store = createSettingsStore(() => storage);
    store.getState().setLocalePreference('en');
    store.getState().setPushToTalkRegistrationState('error', 'taken');
    const written = stored();
    expect(written.version).toBe(0);
    expect(Object.keys(written.state).sort()).toEqual(Object.keys(DEFAULT_SETTINGS).sort());
    expect(written.state).toEqual({ ...DEFAULT_SETTINGS, localePreference: 'en' });
    expect(store.getState().pushToTalkRegistrationError).toBe('taken');
  });

  it('merges stored values over the defaults and drops malformed ones', () => {
    const { storage } = memoryStorage({
      version: 0,
      state: {
        localePreference: 'tr',
        inputGain: 150,
        memberVolumesByServer: { s1: { u1: 20, u2: 100, u3: 'loud' }, s2: {} },
        localMutedUsersByServer: { s1: ['u1', 'u1', 7], s2: [] },
        outputVolume: 'max',
        voiceActivationMode: 'telepathy',
        somethingElse: true,
      },
    });
    const state = createSettingsStore(() => storage).getState();
    expect(state.localePreference).toBe('tr');
    expect(state.inputGain).toBe(150);
    expect(state.memberVolumesByServer).toEqual({ s1: { u1: 20 } });
    expect(state.localMutedUsersByServer).toEqual({ s1: ['u1'] });
    expect(state.outputVolume).toBe(DEFAULT_SETTINGS.outputVolume);
    expect(state.voiceActivationMode).toBe('open-mic');
    expect(state.pushToTalkShortcut).toBe('Alt+Shift+V');
    expect('somethingElse' in state).toBe(false);
  });

  it.each([
    ['another version', { version: 1, state: { localePreference: 'en' } }],
    ['no version', { state: { localePreference: 'en' } }],
    ['not JSON', '{broken'],
    ['state not an object', { version: 0, state: ['en'] }],
  ])('ignores %s and keeps the defaults', (_label, raw) => {
    const state = createSettingsStore(() => memoryStorage(raw).storage).getState();
    expect(state.localePreference).toBe('system');
    expect(state.noiseSuppressionEnabled).toBe(true);
  });

  const broken: [string, StorageProvider][] = [
    ['missing', () => undefined],
    ['throwing on access', () => { throw new Error('SecurityError'); }],
    ['throwing on read and write', () => ({
      getItem: () => { throw new Error('denied'); },
      setItem: () => { throw new Error('denied'); },
    })],
    ['throwing on write (quota)', () => ({
      getItem: () => null,
      setItem: () => { throw new Error('QuotaExceededError'); },
    })],
  ];
  it.each(broken)('works in memory when storage is %s', (_label, provider) => {
    const store = createSettingsStore(provider);
    expect(store.getState().localePreference).toBe('system');
    store.getState().setLocalePreference('en');
    store.getState().setMemberVolume('s1', 'u1', 40);
    expect(store.getState().localePreference).toBe('en');
    expect(store.getState().memberVolumesByServer).toEqual({ s1: { u1: 40 } });
  });
});
