// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

let finishRestart: () => void = () => undefined;
const restartSignalR = vi.fn(() => new Promise<void>((done) => (finishRestart = done)));
vi.mock('../hub', () => ({ restartSignalR: () => restartSignalR() }));

const { useHubStatusStore } = await import('../stores/hubStatusStore');
const { useSettingsStore } = await import('../settings/store');
const { ConnectionBanner } = await import('./ConnectionBanner');
const { markLiveStartRequested } = await import('./liveStart');

const setStatus = (status: 'connected' | 'connecting' | 'disconnected' | 'error') =>
  act(() => useHubStatusStore.getState().setStatus(status));

describe('connection banner', () => {
  beforeEach(() => {
    useSettingsStore.getState().setLocalePreference('en');
    restartSignalR.mockClear();
    markLiveStartRequested(true);
  });
  afterEach(cleanup);

  it.each([
    ['connected', null, null, null, null],
    ['connecting', 'is-connecting', 'Reconnecting', 'sync', 'Connecting...'],
    ['disconnected', 'is-disconnected', 'Connection lost', 'offline', 'Reconnect'],
    ['error', 'is-disconnected', 'Connection lost', 'offline', 'Reconnect'],
  ] as const)('%s', (status, className, title, note, button) => {
    useHubStatusStore.getState().setStatus(status);
    const { container } = render(<ConnectionBanner />);
    const banner = container.querySelector('.floating-banner');
    if (!className) {
      expect(banner).toBeNull();
      return;
    }
    expect(banner?.classList.contains(className)).toBe(true);
    expect(banner?.querySelector('.floating-banner-title')?.textContent).toBe(title);
    expect(banner?.querySelector('.floating-banner-note')?.textContent).toBe(note);
    const action = screen.getByRole('button');
    expect(action.textContent).toBe(button);
    expect((action as HTMLButtonElement).disabled).toBe(status === 'connecting');
  });

  it('stays hidden before the workspace first asks for the connection', () => {
    markLiveStartRequested(false);
    useHubStatusStore.getState().setStatus('disconnected');
    const { container } = render(<ConnectionBanner />);
    expect(container.querySelector('.floating-banner')).toBeNull();
    act(() => markLiveStartRequested(true));
    expect(container.querySelector('.floating-banner.is-disconnected')).not.toBeNull();
  });

  it('the button runs one restart and stays disabled through the whole connecting period', async () => {
    setStatus('disconnected');
    render(<ConnectionBanner />);
    const action = screen.getByRole('button') as HTMLButtonElement;
    fireEvent.click(action);
    fireEvent.click(action);
    expect(restartSignalR).toHaveBeenCalledTimes(1);
    expect(action.disabled).toBe(true);
    expect(action.textContent).toBe('Connecting...');

    setStatus('connecting');
    fireEvent.click(action);
    expect(restartSignalR).toHaveBeenCalledTimes(1);

    // The attempt failed: the status leaves "connecting", the button is usable again.
    setStatus('error');
    expect(action.disabled).toBe(false);
    expect(action.textContent).toBe('Reconnect');
    await act(async () => finishRestart());

    setStatus('connected');
    expect(screen.queryByRole('button')).toBeNull();
  });
});
