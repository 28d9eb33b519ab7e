import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { setRestBaseUrl } from '../api';
import { restoreSessionUser, useAuthStore } from '../session/store';
import { registerHubFeatures } from '../hub/features';
import { t } from '../i18n';
import { startHubEndpoint, type HubEndpoint } from '../../testing/hubEndpoint';
import type { ConnectionStatus } from '../stores/hubStatusStore';
import { useHubStatusStore } from '../stores/hubStatusStore';
import { useServerStore } from '../stores/serverStore';
import { member } from '../../testing/fixtures';
import { effectivePresence, presenceAppearance } from './appearance';
import { readPresencePreference, usePresenceStore } from './preference';
import { setPresence } from './setPresence';
import { handleTrayAction, keepTrayMenuInStep, listenToTrayActions, syncTrayMenuState } from './tray';

const items = new Map<string, string>();
Object.assign(globalThis, {
  localStorage: {
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, String(v)),
    removeItem: (k: string) => void items.delete(k),
    clear: () => items.clear(),
  },
});

describe('presence values', () => {
  it.each([
    [null, 'online'],
    ['dnd', 'dnd'],
    ['idle', 'idle'],
    ['busy', 'online'],
    ['', 'online'],
  ])('stored %j reads as %s', (stored, expected) => {
    items.clear();
    if (stored !== null) items.set('presencePreference', stored);
    expect(readPresencePreference()).toBe(expected);
  });

  it.each([
    ['online', '#7bd3ff', 'presence.online'],
    ['idle', '#f6c760', 'presence.idle'],
    ['dnd', '#ff8f8f', 'presence.dnd'],
    ['offline', '#8e97ab', 'presence.offline'],
    ['away', '#8e97ab', 'presence.offline'],
    [undefined, '#8e97ab', 'presence.offline'],
  ])('%s looks %s', (value, color, labelKey) => {
    expect(presenceAppearance(value)).toMatchObject({ color, labelKey });
  });

  it.each<[ConnectionStatus, string]>([
    ['connected', 'dnd'],
    ['connecting', 'dnd'],
    ['disconnected', 'offline'],
    ['error', 'offline'],
  ])('own presence while the hub is %s shows %s', (status, shown) => {
    expect(effectivePresence(status, 'dnd')).toBe(shown);
  });

  it('sign-out forgets the preference', () => {
    usePresenceStore.getState().setPreference('idle');
    expect(items.get('presencePreference')).toBe('idle');
    usePresenceStore.getState().reset();
    expect(items.has('presencePreference')).toBe(false);
    expect(usePresenceStore.getState().preference).toBe('online');
  });
});

describe('choosing a presence', () => {
  let service: HubEndpoint;
  const toasts: string[] = [];
  beforeAll(async () => {
    service = await startHubEndpoint();
    setRestBaseUrl(`${service.origin}/api`);
    registerHubFeatures({ toast: (_kind, text) => void toasts.push(text) });
  });
  afterAll(() => service.close());
  beforeEach(() => {
    items.clear();
    toasts.length = 0;
    service.restCalls.length = 0;
    items.set('accessToken', 'token-a');
    items.set('user', JSON.stringify({ id: 'me' }));
    useAuthStore.setState({ user: restoreSessionUser({ id: 'me', status: 'online' }), isAuthenticated: true });
    useServerStore.getState().reset();
    useServerStore.getState().setMembers('s1', [member('me')]);
  });

  it.each<[string, ConnectionStatus, number, string]>([
    ['connected: the choice is sent', 'connected', 200, 'dnd'],
    ['disconnected: offline is sent, the choice remembered', 'disconnected', 200, 'offline'],
    ['a refused update keeps the choice and says so', 'connected', 500, 'dnd'],
  ])('%s', async (_name, hubStatus, answer, sent) => {
    useHubStatusStore.getState().setStatus(hubStatus);
    service.rest.set('PATCH /api/users/me', () => ({ status: answer, body: {} }));
    await setPresence('dnd');
    expect(usePresenceStore.getState().preference).toBe('dnd');
    expect(items.get('presencePreference')).toBe('dnd');
    expect(service.restCalls.map((c) => [c.method, c.path, c.body])).toEqual([['PATCH', '/api/users/me', { status: sent }]]);
    expect(useAuthStore.getState().user?.status).toBe(sent);
    expect(useServerStore.getState().members.s1[0].status).toBe(sent);
    expect(toasts).toEqual(answer === 200 ? [] : [t('presence.error.updateFailed')]);
    expect(['Status could not be updated.', 'Durum güncellenemedi.']).toEqual(expect.arrayContaining(toasts));
  });
});

describe('tray menu in step', () => {
  it('does nothing in a browser tab', async () => {
    await expect(syncTrayMenuState(true, 'dnd')).resolves.toBeUndefined();
    keepTrayMenuInStep()();
    (await listenToTrayActions(() => undefined))();
  });

  it('syncs now and on every change of sign-in or preference, and routes tray picks', async () => {
    // Stand-in for the desktop tray host, behind the bridge interface the host fills.
    const invokes: unknown[] = [];
    let trayListener: ((payload: unknown) => void) | null = null;
    Object.assign(globalThis, {
      window: {
        __PARLINT_HOST__: {
          invoke: async (command: string, args: unknown) => void invokes.push([command, args]),
          call: async () => null,
          listen: (event: string, handler: (payload: unknown) => void) => {
            expect(event).toBe('parlint://tray-action');
            trayListener = handler;
            return () => (trayListener = null);
          },
        },
      },
    });
    try {
      items.clear();
      usePresenceStore.getState().reset();
      useAuthStore.setState({ user: null, isAuthenticated: false });
      const stop = keepTrayMenuInStep();
      usePresenceStore.getState().setPreference('dnd');
      useAuthStore.setState({ user: restoreSessionUser({ id: 'me' }), isAuthenticated: true });
      useAuthStore.setState({ user: restoreSessionUser({ id: 'me', displayName: 'Me' }) });
      stop();
      usePresenceStore.getState().setPreference('idle');
      const sync = (isAuthenticated: boolean, presencePreference: string) => ['sync_tray_menu_state', { isAuthenticated, presencePreference }];
      expect(invokes).toEqual([sync(false, 'online'), sync(false, 'dnd'), sync(true, 'dnd')]);

      useAuthStore.setState({ user: null, isAuthenticated: false });
      const off = await listenToTrayActions((payload) => void handleTrayAction(payload));
      trayListener!({ kind: 'setPresence', presence: 'offline' });
      expect(usePresenceStore.getState().preference).toBe('offline');
      trayListener!({ kind: 'setPresence', presence: 'busy' });
      expect(usePresenceStore.getState().preference).toBe('offline');
      off();
      expect(trayListener).toBeNull();
    } finally {
      Reflect.deleteProperty(globalThis, 'window');
    }
  });
});
