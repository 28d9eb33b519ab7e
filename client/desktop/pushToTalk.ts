// The push-to-talk shortcut: captured from a key press, registered with the host's global
// shortcuts while someone is signed in, kept in step with the settings, and opening the
// microphone while it is held.
import { globalShortcuts, isInHost, type ShortcutEvent } from '../foundation/host';
import { t } from '../foundation/i18n';
import { DEFAULT_PUSH_TO_TALK_SHORTCUT, useSettingsStore } from '../foundation/settings';
import { shellFeature } from '../foundation/shell/features';

export interface CaptureResult {
  shortcut: string | null;
  error: string | null;
}

/** What a key-down event carries that the capture reads. */
export type CapturedKey = Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey' | 'altKey' | 'shiftKey'>;

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);
const ARROWS: Record<string, string> = { ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right' };
const NAMED = new Set(['Escape', 'Enter', 'Tab', 'Backspace', 'Delete', 'Home', 'End', 'PageUp', 'PageDown']);

function platformName(): string {
  if (typeof navigator === 'undefined') return '';
  const data = (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData;
  return data?.platform || navigator.platform || '';
}

export function isMacPlatform(platform: string = platformName()): boolean {
  return /mac/i.test(platform);
}

/** The host's name of a primary key, or null when the host cannot grab it. */
function primaryKeyName(key: string): string | null {
  if (key === ' ') return 'Space';
  const text = key.trim();
  if (!text) return null;
  // Only A-Z: the host grabs keys by their Latin name, so Ş or Ğ would be refused later.
  if (/^[A-Za-z]$/.test(text)) return text.toUpperCase();
  if (/^[0-9]$/.test(text)) return text;
  if (/^[Ff][0-9]{1,2}$/.test(text)) return text.toUpperCase();
  return ARROWS[text] ?? (NAMED.has(text) ? text : null);
}

/** Reads a key-down as a shortcut text, or the reason it is none. */
export function captureShortcut(event: CapturedKey, platform: string = platformName()): CaptureResult {
  const anyModifier = event.metaKey || event.ctrlKey || event.altKey || event.shiftKey;
  if (event.key === 'Escape' && !anyModifier) return { shortcut: null, error: t('pushToTalk.captureCancelled') };
  if (MODIFIER_KEYS.has(event.key)) return { shortcut: null, error: t('pushToTalk.primaryKeyRequired') };
  // CommandOrControl means Control outside macOS: a combination with Meta (Super) cannot be registered there.
  if (event.metaKey && !isMacPlatform(platform)) return { shortcut: null, error: t('pushToTalk.unsupportedKey') };
  const name = primaryKeyName(event.key);
  if (!name) return { shortcut: null, error: t('pushToTalk.unsupportedKey') };
  const parts: string[] = [];
  if (event.metaKey || event.ctrlKey) parts.push('CommandOrControl');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  parts.push(name);
  return { shortcut: parts.join('+'), error: null };
}

/** The shortcut as the user reads it: "Alt + Shift + V", "Cmd + Shift + K" on macOS. */
export function describeShortcut(shortcut: string, platform: string = platformName()): string {
  if (!shortcut) return t('pushToTalk.unassigned');
  const mac = isMacPlatform(platform);
  return shortcut
    .split('+')
    .map((part) => {
      if (part === 'CommandOrControl') return mac ? 'Cmd' : 'Ctrl';
      if (part === 'Alt' && mac) return 'Option';
      return part;
    })
    .join(' + ');
}

// The registration with the host (module state: one per page).
let registeredShortcut: string | null = null;
let syncRunning: Promise<void> | null = null;
let syncAgain = false;
// Signed in: the registration is wanted. A pass that finds it unwanted removes it, so a sign-out
// during a pending registration still ends unregistered.
let active = false;

function setPressed(pressed: boolean): void {
  const set = shellFeature('setPushToTalkPressed');
  set?.(pressed).catch((error) => console.warn('[voice] push-to-talk state failed', error));
}

function setStatus(status: 'idle' | 'registered' | 'error' | 'unsupported', error: string | null = null): void {
  useSettingsStore.getState().setPushToTalkRegistrationState(status, error);
}

async function unregister(): Promise<void> {
  const shortcut = registeredShortcut;
  if (shortcut === null) return;
  registeredShortcut = null;
  await globalShortcuts.unregister(shortcut).catch(() => undefined);
}

async function syncPass(): Promise<void> {
  const settings = useSettingsStore.getState();
  const shortcut = settings.pushToTalkShortcut.trim();
  if (!active || settings.voiceActivationMode !== 'push-to-talk') {
    await unregister();
    setPressed(false);
    setStatus('idle');
    return;
  }
  if (!shortcut) {
    await unregister();
    setPressed(false);
    setStatus('error', t('pushToTalk.shortcutRequired'));
    return;
  }
  if (shortcut === registeredShortcut) {
    setStatus('registered');
    return;
  }
  await unregister();
  try {
    await globalShortcuts.register(shortcut, (event: ShortcutEvent) => {
      if (event.shortcut === shortcut) setPressed(event.state === 'Pressed');
    });
    registeredShortcut = shortcut;
    setStatus('registered');
  } catch (error) {
    console.warn('[voice] push-to-talk shortcut registration failed', error);
    registeredShortcut = null;
    setPressed(false);
    setStatus('error', t('pushToTalk.registerFailed'));
  }
}

/** Brings the host's registration in line with the settings; one at a time, the last settings win. */
export function syncPushToTalkRegistration(): Promise<void> {
  if (syncRunning) {
    syncAgain = true;
    return syncRunning;
  }
  syncRunning = (async () => {
    try {
      do {
        syncAgain = false;
        await syncPass();
      } while (syncAgain);
    } finally {
      syncRunning = null;
    }
  })();
  return syncRunning;
}

export function resetPushToTalkShortcut(): Promise<void> {
  useSettingsStore.getState().setPushToTalkShortcut(DEFAULT_PUSH_TO_TALK_SHORTCUT);
  return syncPushToTalkRegistration();
}

/** Keeps the registration in step while someone is signed in; the returned clean-up removes it. */
export function startPushToTalkRegistration(): () => void {
  if (!isInHost()) {
    setStatus('unsupported', t('pushToTalk.desktopOnly'));
    return () => setStatus('idle');
  }
  let previous = useSettingsStore.getState();
  const unsubscribe = useSettingsStore.subscribe((state) => {
    const changed = state.voiceActivationMode !== previous.voiceActivationMode || state.pushToTalkShortcut !== previous.pushToTalkShortcut;
    previous = state;
    if (changed) void syncPushToTalkRegistration();
  });
  active = true;
  void syncPushToTalkRegistration();
  return () => {
    unsubscribe();
    active = false;
    setPressed(false);
    setStatus('idle');
    void syncPushToTalkRegistration();
  };
}
