// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../auth/LoginScreen', () => ({ LoginScreen: () => <div className="auth-layout">login</div> }));
vi.mock('./WorkspacePage', () => ({ WorkspacePage: () => <div className="workspace-page">workspace</div> }));

const { App } = await import('./App');
const { registerShellFeatures } = await import('./features');
const { useAuthStore } = await import('../session/store');

function installHost() {
  const invoke = vi.fn(async (_command: string, _args?: Record<string, unknown>) => null);
  window.__PARLINT_HOST__ = {
    invoke,
    call: vi.fn(async () => false),
    listen: vi.fn(() => () => undefined),
  };
  return invoke;
}

const flush = () => act(async () => undefined);

describe('application root', () => {
  beforeEach(() => {
    localStorage.clear();
    useAuthStore.setState({ user: null, isAuthenticated: false });
  });
  afterEach(() => {
    cleanup();
    delete window.__PARLINT_HOST__;
  });

  it('in a browser shows the login stage at once', async () => {
    const { container } = render(<App />);
    expect(container.querySelector('main.login-stage .auth-layout')).not.toBeNull();
    expect(container.querySelector('.titlebar-controls')).toBeNull();
    await flush();
  });

  it('inside the host without an updater goes straight on, and tells the tray who is signed in', async () => {
    const invoke = installHost();
    const { container } = render(<App />);
    await flush();
    expect(container.querySelector('.auth-layout')).not.toBeNull();
    expect(container.querySelectorAll('.titlebar-button')).toHaveLength(3);
    expect(invoke).toHaveBeenCalledWith('sync_tray_menu_state', { isAuthenticated: false, presencePreference: 'online' });
  });

  it('inside the host covers the stage until the start-up check returns, then restores the stored session', async () => {
    installHost();
    localStorage.setItem('accessToken', 'token');
    localStorage.setItem('user', JSON.stringify({ id: 'u1', username: 'grace', displayName: 'Grace' }));
    let finish!: () => void;
    const unregister = registerShellFeatures({
      runStartupUpdateCheck: (apply) => {
        apply((state) => ({ ...state, phase: 'checking', detail: 'Checking for a new release...' }));
        finish = () => apply((state) => ({ ...state, phase: 'idle', detail: '' }));
        return () => undefined;
      },
    });
    try {
      const { container } = render(<App />);
      await flush();
      expect(container.querySelector('.auth-layout, .workspace-page')).toBeNull();
      expect(container.querySelector('main')?.className).toBe('app-stage');
      expect(container.textContent).toContain('Checking for a new release...');
      await act(async () => finish());
      expect(container.querySelector('main.app-stage .workspace-page')).not.toBeNull();
    } finally {
      unregister();
    }
  });
});
