// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const changeScreenSharePreferences = vi.fn(async (_change: unknown) => undefined);
vi.mock('../actions', () => ({
  changeScreenSharePreferences: (change: unknown) => changeScreenSharePreferences(change),
  openScreenShareDialog: () => undefined,
  restartScreenShare: async () => undefined,
  startScreenShare: async () => undefined,
  stopScreenShare: async () => undefined,
}));

const { useSettingsStore } = await import('../../foundation/settings/store');
const { useServerStore } = await import('../../foundation/stores/serverStore');
const { useVoiceStore } = await import('../../foundation/stores/voiceStore');
const { ScreenShareDialog } = await import('./ScreenShareDialog');

const QT_64 = 'Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36';
const CURRENT = 'Mozilla/5.0 (X11; Linux x86_64) Chrome/140.0 Safari/537.36';

function engine(userAgent: string, supported: Record<string, boolean | undefined>) {
  Object.defineProperty(window.navigator, 'userAgent', { value: userAgent, configurable: true });
  Object.defineProperty(window.navigator, 'mediaDevices', {
    value: { getDisplayMedia: () => undefined, getSupportedConstraints: () => supported },
    configurable: true,
  });
}

describe('stream dialog', () => {
  beforeEach(() => {
    useSettingsStore.setState({ localePreference: 'en' });
    useServerStore.getState().setChannels('s1', [{ id: 'v1', serverId: 's1', name: 'Lounge', type: 'voice', topic: null, categoryId: null, position: 0 }]);
    useServerStore.getState().setActiveServer('s1');
    useVoiceStore.getState().resetAll();
    useVoiceStore.setState({ room: {}, activeScope: 'channel', activeChannelId: 'v1', canShareScreen: true });
    changeScreenSharePreferences.mockClear();
  });
  afterEach(cleanup);

  it.each([
    { name: 'the desktop engine 6.4: whole screen said, no audio switch', agent: QT_64, supported: {}, note: true, audio: false },
    { name: 'an engine with a picker and display audio: the switch, no note', agent: CURRENT, supported: { suppressLocalAudioPlayback: true }, note: false, audio: true },
  ])('$name', ({ agent, supported, note, audio }) => {
    engine(agent, supported);
    render(<ScreenShareDialog />);
    expect(screen.getByText('Connected to Lounge')).toBeTruthy();
    expect(!!screen.queryByText(/captures your whole screen/)).toBe(note);
    expect(!!screen.queryByRole('switch', { name: 'Share system audio' })).toBe(audio);
    expect(screen.getByRole('button', { name: 'Start stream' }).hasAttribute('disabled')).toBe(false);
  });

  it('says when requested audio is missing from the running share, and a choice stores the preference', () => {
    engine(CURRENT, { suppressLocalAudioPlayback: true });
    act(() => {
      useVoiceStore.getState().setScreenSharePreferences({ resolution: '1080p', frameRate: 30, includeAudio: true, contentHint: 'detail' });
      useVoiceStore.getState().setScreenShares([{ userId: 'me', displayName: 'Me', label: 'Screen share', surfaceLabel: 'Screen', isLocal: true, videoTrack: null, audioTrack: null }]);
    });
    render(<ScreenShareDialog />);
    expect(screen.getByText('System audio was requested, but the chosen source does not provide it.')).toBeTruthy();
    expect(screen.getByText('Live')).toBeTruthy();
    act(() => screen.getByRole('button', { name: /900p/ }).click());
    expect(changeScreenSharePreferences).toHaveBeenCalledWith({ resolution: '900p' });
    expect(screen.getByRole('button', { name: 'End stream' })).toBeTruthy();
  });
});
