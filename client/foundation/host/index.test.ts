import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost as installHost } from '../../testing/fakeHost';
import { appWindow, bringWindowForward, emit, invoke, isInHost, listen } from './index';

// Replies are resolved or rejected with the host's message text.
function installFakeHost(replies: Record<string, unknown | Error>) {
  const calls: Array<[string, string, unknown]> = [];
  const { fire } = installHost((kind, name, args) => {
    calls.push([kind, name, args]);
    const r = replies[name];
    return r instanceof Error ? Promise.reject(r) : Promise.resolve(r ?? null);
  });
  return { calls, fire };
}

afterEach(() => vi.unstubAllGlobals());

describe('host bridge', () => {
  it('skips every host call in a browser', async () => {
    vi.stubGlobal('window', {});
    expect(isInHost()).toBe(false);
    await expect(invoke('sync_tray_menu_state', {})).rejects.toThrow('not in host: sync_tray_menu_state');
    const off = await listen('parlint://tray-action', () => undefined);
    expect(off()).toBeUndefined();
    await expect(appWindow.minimize()).resolves.toBeUndefined();
    await expect(appWindow.isMaximized()).resolves.toBe(false);
    await expect(emit('x')).resolves.toBeUndefined();
    await expect(bringWindowForward()).resolves.toBeUndefined();
  });

  it('passes results and the host message text through', async () => {
    const { calls } = installFakeHost({
      check: { version: '0.2.0' },
      sync_tray_menu_state: new Error('Tray menüsü güncellenemedi.'),
      'window:is_maximized': true,
      'window:set_focus': new Error('window:set_focus refused'),
    });
    expect(isInHost()).toBe(true);
    await expect(invoke('check')).resolves.toEqual({ version: '0.2.0' });
    await expect(invoke('sync_tray_menu_state', { isAuthenticated: true, presencePreference: 'dnd' })).rejects.toThrow(
      'Tray menüsü güncellenemedi.',
    );
    await expect(appWindow.isMaximized()).resolves.toBe(true);
    await appWindow.startDragging();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await bringWindowForward(); // a failing step does not stop the others
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
    expect(calls).toEqual([
      ['invoke', 'check', {}],
      ['invoke', 'sync_tray_menu_state', { isAuthenticated: true, presencePreference: 'dnd' }],
      ['call', 'window:is_maximized', {}],
      ['call', 'window:start_dragging', {}],
      ['call', 'window:unminimize', {}],
      ['call', 'window:show', {}],
      ['call', 'window:set_focus', {}],
    ]);
  });

  it('delivers events to every listener until each unsubscribes', async () => {
    const { fire } = installFakeHost({});
    const a: unknown[] = [];
    const b: unknown[] = [];
    const offA = await listen('parlint://tray-action', (p) => a.push(p));
    const offB = await listen('parlint://tray-action', (p) => b.push(p));
    fire('parlint://tray-action', { kind: 'logout', presence: null });
    offA();
    fire('parlint://tray-action', { kind: 'setPresence', presence: 'dnd' });
    fire('parlint://updater-progress', { kind: 'started' });
    offB();
    expect(a).toEqual([{ kind: 'logout', presence: null }]);
    expect(b).toEqual([
      { kind: 'logout', presence: null },
      { kind: 'setPresence', presence: 'dnd' },
    ]);
  });
});
