import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PUSH_TO_TALK_SHORTCUT, useSettingsStore } from '../foundation/settings';
import { registerShellFeatures } from '../foundation/shell/features';
import { installFakeHost } from '../testing/fakeHost';
import { captureShortcut, describeShortcut, startPushToTalkRegistration, type CapturedKey } from './pushToTalk';

const LINUX = 'Linux x86_64';
const MAC = 'MacIntel';
const CANCELLED = 'Shortcut capture cancelled.';
const PRIMARY = 'You need to add a primary key too.';
const UNSUPPORTED = 'This key is not supported as a global shortcut.';

const key = (k: string, mods: string = ''): CapturedKey => ({
  key: k,
  ctrlKey: mods.includes('c'),
  altKey: mods.includes('a'),
  shiftKey: mods.includes('s'),
  metaKey: mods.includes('m'),
});

beforeEach(() => useSettingsStore.getState().setLocalePreference('en'));

describe('shortcut capture', () => {
  // [key, modifiers (c=Control a=Alt s=Shift m=Meta), platform, shortcut or error]
  it.each<[string, string, string, string]>([
    ['Escape', '', LINUX, CANCELLED],
    ['Escape', 's', LINUX, 'Shift+Escape'],
    ['Control', 'c', LINUX, PRIMARY],
    ['Meta', 'm', MAC, PRIMARY],
    ['k', 'cs', LINUX, 'CommandOrControl+Shift+K'],
    ['K', 'cas', LINUX, 'CommandOrControl+Alt+Shift+K'],
    ['V', 'as', LINUX, 'Alt+Shift+V'],
    [' ', 's', LINUX, 'Shift+Space'],
    ['7', '', LINUX, '7'],
    ['f5', 'c', LINUX, 'CommandOrControl+F5'],
    ['F12', '', LINUX, 'F12'],
    ['ArrowUp', 'a', LINUX, 'Alt+Up'],
    ['PageDown', '', LINUX, 'PageDown'],
    ['Tab', 'c', LINUX, 'CommandOrControl+Tab'],
    ['k', 'm', MAC, 'CommandOrControl+K'],
    // Meta is Super outside macOS, where CommandOrControl means Control.
    ['k', 'm', LINUX, UNSUPPORTED],
    ['k', 'cm', LINUX, UNSUPPORTED],
    // Letters the host cannot grab by name.
    ['Ş', 'a', LINUX, UNSUPPORTED],
    ['ğ', '', LINUX, UNSUPPORTED],
    ['é', 's', LINUX, UNSUPPORTED],
    ['[', 'c', LINUX, UNSUPPORTED],
    ['MediaPlayPause', '', LINUX, UNSUPPORTED],
    ['F123', '', LINUX, UNSUPPORTED],
    ['Dead', 'a', LINUX, UNSUPPORTED],
    ['  ', '', LINUX, UNSUPPORTED],
  ])('%j with %j on %s gives %s', (k, mods, platform, expected) => {
    const result = captureShortcut(key(k, mods), platform);
    const isError = [CANCELLED, PRIMARY, UNSUPPORTED].includes(expected);
    expect(result).toEqual(isError ? { shortcut: null, error: expected } : { shortcut: expected, error: null });
  });

  it.each([
    ['Alt+Shift+V', LINUX, 'Alt + Shift + V'],
    ['Alt+Shift+V', MAC, 'Option + Shift + V'],
    ['CommandOrControl+Shift+K', MAC, 'Cmd + Shift + K'],
    ['CommandOrControl+Space', LINUX, 'Ctrl + Space'],
    ['', LINUX, 'No shortcut assigned'],
  ])('%s reads as on %s: %s', (shortcut, platform, text) => {
    expect(describeShortcut(shortcut, platform)).toBe(text);
  });
});

describe('shortcut registration', () => {
  type Call = { name: string; args: { shortcuts: string[]; channel?: string }; refused?: boolean };
  let calls: Call[];
  let pressed: boolean[];
  let pending: Array<() => void>;
  let refuse: Set<string>;
  let hold: boolean;
  let host: ReturnType<typeof installFakeHost>;
  let unregisterFeature: () => void;

  beforeEach(() => {
    calls = [];
    pressed = [];
    pending = [];
    refuse = new Set();
    hold = false;
    host = installFakeHost(async (_kind, name, args) => {
      const call: Call = { name, args: args as Call['args'] };
      calls.push(call);
      if (hold) await new Promise<void>((release) => pending.push(release));
      if (name === 'global_shortcut:register' && refuse.has(call.args.shortcuts[0])) {
        call.refused = true;
        throw new Error('Kısayol kaydedilemedi.');
      }
      return null;
    });
    unregisterFeature = registerShellFeatures({
      setPushToTalkPressed: async (flag) => {
        pressed.push(flag);
      },
    });
    useSettingsStore.setState({ voiceActivationMode: 'open-mic', pushToTalkShortcut: DEFAULT_PUSH_TO_TALK_SHORTCUT });
  });
  afterEach(() => {
    unregisterFeature();
    vi.unstubAllGlobals();
  });

  const status = () => {
    const s = useSettingsStore.getState();
    return [s.pushToTalkRegistrationStatus, s.pushToTalkRegistrationError];
  };
  const registered = () => {
    const held = new Map<string, number>();
    for (const c of calls.filter((call) => !call.refused)) {
      for (const s of c.args.shortcuts) held.set(s, (held.get(s) ?? 0) + (c.name === 'global_shortcut:register' ? 1 : -1));
    }
    return [...held].filter(([, n]) => n > 0).map(([s]) => s);
  };

  it('follows the mode and the shortcut while signed in; presses and releases reach the microphone', async () => {
    const stop = startPushToTalkRegistration();
    await vi.waitFor(() => expect(status()).toEqual(['idle', null]));
    expect(calls).toEqual([]);

    useSettingsStore.getState().setVoiceActivationMode('push-to-talk');
    await vi.waitFor(() => expect(status()).toEqual(['registered', null]));
    expect(registered()).toEqual(['Alt+Shift+V']);
    const channel = calls[0].args.channel!;
    pressed = [];
    host.fire(channel, { shortcut: 'Alt+Shift+V', state: 'Pressed' });
    host.fire(channel, { shortcut: 'CommandOrControl+K', state: 'Pressed' });
    host.fire(channel, { shortcut: 'Alt+Shift+V', state: 'Released' });
    expect(pressed).toEqual([true, false]);

    useSettingsStore.getState().setPushToTalkShortcut('  ');
    await vi.waitFor(() => expect(status()).toEqual(['error', 'Choose a shortcut for push-to-talk.']));
    expect(registered()).toEqual([]);

    useSettingsStore.getState().setPushToTalkShortcut('CommandOrControl+K');
    await vi.waitFor(() => expect(registered()).toEqual(['CommandOrControl+K']));
    useSettingsStore.getState().setVoiceActivationMode('open-mic');
    await vi.waitFor(() => expect(status()).toEqual(['idle', null]));
    expect(registered()).toEqual([]);
    stop();
  });

  it('two quick changes leave exactly the last one registered, and sign-out during a pending registration ends unregistered', async () => {
    useSettingsStore.setState({ voiceActivationMode: 'push-to-talk' });
    hold = true;
    const stop = startPushToTalkRegistration();
    useSettingsStore.getState().setPushToTalkShortcut('CommandOrControl+1');
    useSettingsStore.getState().setPushToTalkShortcut('CommandOrControl+2');
    while (status()[0] !== 'registered' || pending.length > 0) {
      pending.splice(0).forEach((release) => release());
      await new Promise((r) => setTimeout(r, 0));
    }
    expect(registered()).toEqual(['CommandOrControl+2']);
    // Registrations never overlap: each register follows the previous one's unregister.
    expect(calls.map((c) => `${c.name.split(':')[1]} ${c.args.shortcuts[0]}`)).toEqual([
      'register Alt+Shift+V',
      'unregister Alt+Shift+V',
      'register CommandOrControl+2',
    ]);

    useSettingsStore.getState().setPushToTalkShortcut('CommandOrControl+3');
    await vi.waitFor(() => expect(pending.length).toBeGreaterThan(0));
    stop();
    expect(status()).toEqual(['idle', null]);
    while (pending.length > 0 || registered().length > 0) {
      pending.splice(0).forEach((release) => release());
      await new Promise((r) => setTimeout(r, 0));
    }
    expect(registered()).toEqual([]);
    expect(pressed.at(-1)).toBe(false);
  });

  it('a combination the host refuses shows why and releases the microphone', async () => {
    refuse.add('Alt+Shift+V');
    useSettingsStore.setState({ voiceActivationMode: 'push-to-talk' });
    const stop = startPushToTalkRegistration();
    await vi.waitFor(() => expect(status()).toEqual(['error', 'The shortcut could not be registered. Another app may already be using it.']));
    expect(registered()).toEqual([]);
    expect(pressed).toContain(false);
    stop();
  });

  it('in a browser tab says it needs the desktop app', () => {
    vi.unstubAllGlobals();
    const stop = startPushToTalkRegistration();
    expect(status()).toEqual(['unsupported', 'Global push-to-talk only works in the desktop app.']);
    stop();
    expect(status()).toEqual(['idle', null]);
  });
});
