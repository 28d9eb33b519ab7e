// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useSettingsStore } from '../foundation/settings';
import { useToastStore } from '../foundation/shell/toastStore';
import { AppSettings } from './AppSettings';

const flush = () => act(async () => undefined);
const toasts = () => useToastStore.getState().toasts.map((toast) => `${toast.type}: ${toast.message}`);

function installHost(reply: (name: string) => Promise<unknown>, updaterConfigured = true) {
  const names: string[] = [];
  const answer = (name: string) => {
    names.push(name);
    return reply(name);
  };
  window.__PARLINT_HOST__ = { invoke: answer, call: answer, listen: () => () => undefined };
  window.__PARLINT_CONFIG__ = { apiOrigin: 'http://127.0.0.1', webOrigin: 'http://127.0.0.1', updaterConfigured };
  return names;
}

describe('app tab of the settings', () => {
  beforeEach(() => {
    useSettingsStore.getState().setLocalePreference('en');
    useToastStore.setState({ toasts: [] });
  });
  afterEach(() => {
    cleanup();
    delete window.__PARLINT_HOST__;
    delete window.__PARLINT_CONFIG__;
  });

  it('in a browser tab offers nothing it cannot do', async () => {
    const { container } = render(<AppSettings />);
    await flush();
    const toggle = container.querySelector<HTMLButtonElement>('.toggle-switch')!;
    expect(toggle.disabled).toBe(true);
    expect(container.textContent).toContain('Autostart is only available in the desktop application.');
    expect(container.textContent).toContain('Current version v0.1.2. Once the updater endpoint and public key are configured, updates will appear here.');
    fireEvent.click(container.querySelector('.ghost-button-inline')!);
    expect(toasts()).toEqual(['info: The updater is not configured yet.']);
  });

  it('a build without an update key says so and never asks the host', async () => {
    const names = installHost(async (name) => (name === 'autostart:is_enabled' ? false : null), false);
    const { container } = render(<AppSettings />);
    await flush();
    expect(container.textContent).toContain('Once the updater endpoint and public key are configured');
    fireEvent.click(container.querySelector('.ghost-button-inline')!);
    expect(toasts()).toEqual(['info: The updater is not configured yet.']);
    expect(names).toEqual(['autostart:is_enabled']);
  });

  it('switches start at login from the state the host reports', async () => {
    let failDisable = true;
    const names = installHost(async (name) => {
      if (name === 'autostart:is_enabled') return true;
      if (name === 'autostart:disable' && failDisable) throw new Error('Otomatik başlatma ayarlanamadı.');
      return null;
    });
    const { container } = render(<AppSettings />);
    await flush();
    const toggle = container.querySelector<HTMLButtonElement>('.toggle-switch')!;
    expect([toggle.disabled, toggle.getAttribute('aria-pressed'), toggle.className]).toEqual([false, 'true', 'switch toggle-switch is-on']);

    fireEvent.click(toggle);
    await flush();
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    expect(toasts()).toEqual(['error: The autostart preference could not be saved']);

    failDisable = false;
    fireEvent.click(toggle);
    await flush();
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    expect(toasts().at(-1)).toBe('success: Launch on startup is now off');
    expect(names).toEqual(['autostart:is_enabled', 'autostart:disable', 'autostart:disable']);
  });

  it('checks for a release, shows it, and reports a failed install', async () => {
    let offer: unknown = null;
    installHost(async (name) => {
      if (name === 'check_for_app_update') return offer;
      if (name === 'install_app_update') throw new Error('Güncelleme indirilemedi veya kurulamadı.');
      return false;
    });
    const { container } = render(<AppSettings />);
    await flush();
    const check = container.querySelector<HTMLButtonElement>('.ghost-button-inline')!;
    fireEvent.click(check);
    await flush();
    expect(toasts()).toEqual(['success: You are already using the latest version.']);
    expect(container.querySelector('.primary-button-inline')).toBeNull();

    offer = { version: '0.2.0', currentVersion: '0.1.2', notes: 'Faster', pubDate: '2026-12-01T09:05:00Z' };
    fireEvent.click(check);
    await flush();
    expect(container.querySelector('.app-update-offer')?.textContent).toBe('Update available: v0.2.0Published on December 01, 2026. Faster');
    const install = container.querySelector<HTMLButtonElement>('.primary-button-inline')!;
    expect(install.textContent).toBe('Install v0.2.0');

    fireEvent.click(install);
    await flush();
    expect(toasts().slice(-2)).toEqual(['info: Downloading v0.2.0. The app will restart after installation.', 'error: Update installation failed']);
    expect([install.disabled, install.textContent]).toEqual([false, 'Install v0.2.0']);
  });
});
