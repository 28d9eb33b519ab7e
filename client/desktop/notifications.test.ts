import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HubConnection } from '@microsoft/signalr';
import { registerHubFeatures } from '../foundation/hub/features';
import { registerEventHandlers } from '../foundation/hub/handlers';
import { resetInFrontTracking } from '../foundation/host/inFront';
import { NOTIFICATION_ACTION_EVENT } from '../foundation/host';
import { restoreSessionUser, useAuthStore } from '../foundation/session/store';
import { useSettingsStore } from '../foundation/settings';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useNotificationStore } from '../foundation/stores/notificationStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { installFakeHost } from '../testing/fakeHost';
import { member, notification } from '../testing/fixtures';
import {
  clipBody,
  notificationTexts,
  readActivationTarget,
  resetDesktopNotifications,
  setNotificationActivationHandler,
  showDesktopNotification,
  startDesktopNotifications,
} from './notifications';

// The hub's handlers as a connection would run them, with the real bridge behind them.
const handlers = new Map<string, (payload: unknown) => void>();
registerEventHandlers(
  { on: (event: string, fn: (payload: unknown) => void) => void handlers.set(event, fn) } as unknown as HubConnection,
  { leaveServer: () => undefined, leaveChannel: () => undefined },
  () => true,
);
registerHubFeatures({ notifyDesktop: showDesktopNotification });

interface WindowAnswers {
  focused: boolean;
  visible: boolean;
  minimized: boolean;
}
const inFront: WindowAnswers = { focused: true, visible: true, minimized: false };
const hiddenInTray: WindowAnswers = { focused: false, visible: false, minimized: false };
const minimised: WindowAnswers = { focused: false, visible: true, minimized: true };
const otherAppInFront: WindowAnswers = { focused: false, visible: true, minimized: false };

/** A host whose window answers as given; records every platform call. */
function host(window: WindowAnswers, failing: string[] = [], overrides: Record<string, unknown> = {}) {
  const calls: Array<[string, unknown]> = [];
  const answers: Record<string, unknown> = {
    'window:is_focused': window.focused,
    'window:is_visible': window.visible,
    'window:is_minimized': window.minimized,
    'notification:is_permission_granted': true,
    'notification:notify': 7,
    ...overrides,
  };
  const fake = installFakeHost(async (_kind, name, args) => {
    calls.push([name, args]);
    if (failing.includes(name)) throw new Error(`${name} failed`);
    return answers[name] ?? null;
  });
  const shown = () => calls.filter(([name]) => name === 'notification:notify').map(([, args]) => args as Record<string, unknown>);
  return { calls, shown, fire: fake.fire, window };
}

const raw = (overrides: Record<string, unknown> = {}) => ({
  id: 'n1',
  type: 'user_tagged',
  actor: { id: 'u2', displayName: 'Pilot' },
  serverId: 's1',
  serverName: 'Dev',
  channelId: 'c2',
  channelName: 'general',
  messageId: 'm1',
  title: 'Pilot mentioned you',
  body: 'merhaba',
  isRead: false,
  createdAt: '2026-01-01T00:00:00Z',
  ...overrides,
});

beforeEach(() => {
  resetInFrontTracking();
  resetDesktopNotifications();
  useNotificationStore.getState().reset();
  useServerStore.getState().reset();
  useConversationStore.getState().reset();
  useAuthStore.setState({ user: restoreSessionUser({ id: 'me' }), isAuthenticated: true });
});
afterEach(() => vi.unstubAllGlobals());

describe('raising a native notification for a hub notification', () => {
  it.each([
    { name: 'window in front: none', window: inFront, payload: raw(), raised: false },
    { name: 'window hidden in the tray: one', window: hiddenInTray, payload: raw(), raised: true },
    { name: 'window minimised: one', window: minimised, payload: raw(), raised: true },
    { name: 'another application in front: one', window: otherAppInFront, payload: raw(), raised: true },
    { name: 'a server whose mentions the user switched off: none', window: hiddenInTray, payload: raw(), muted: true, raised: false },
    { name: 'a reply from that server still: one', window: hiddenInTray, payload: raw({ type: 'reply_received' }), muted: true, raised: true },
    { name: "the user's own action: none", window: hiddenInTray, payload: raw({ actor: { id: 'me', displayName: 'Me' } }), raised: false },
    { name: 'the channel on screen, window hidden: one (and it stays unread)', window: hiddenInTray, payload: raw({ channelId: 'c1' }), raised: true },
    { name: 'browser mode: none', window: null, payload: raw(), raised: false },
  ])('$name', async ({ window, payload, muted, raised }) => {
    const fake = window ? host(window) : null;
    if (!fake) vi.stubGlobal('window', {});
    useServerStore.getState().setActiveChannel('c1');
    if (muted) useServerStore.getState().setMembers('s1', [member('me', { mentionsEnabled: false })]);
    handlers.get('NotificationCreated')!(payload);
    await vi.waitFor(() => expect(useNotificationStore.getState().notifications.length).toBe(payload.actor.id === 'me' ? 0 : 1));
    // The bridge's decision is asynchronous; wait until it asked the host what it needed.
    if (fake && payload.actor.id !== 'me' && !(muted && !raised)) {
      await vi.waitFor(() => expect(fake.calls.some(([name]) => name === (raised ? 'notification:notify' : 'window:is_minimized'))).toBe(true));
    }
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake?.shown().length ?? 0).toBe(raised ? 1 : 0);
  });

  it('carries the target as extra data, and the action type only when the host accepted it', async () => {
    for (const accepts of [true, false]) {
      resetDesktopNotifications();
      const fake = host(hiddenInTray, accepts ? [] : ['notification:register_action_types']);
      await startDesktopNotifications();
      expect(await showDesktopNotification(notification('n9', { serverId: 's1', channelId: 'c1', messageId: 'm5' }))).toBe(true);
      expect(fake.shown()[0]).toMatchObject({
        extra: { kind: 'notification', notificationId: 'n9', serverId: 's1', channelId: 'c1', messageId: 'm5', conversationId: null },
        actionTypeId: accepts ? 'parlint-notification-actions' : null,
      });
      vi.unstubAllGlobals();
    }
  });

  it.each([
    { name: 'permission refused', failing: [], overrides: { 'notification:is_permission_granted': false, 'notification:request_permission': 'denied' } },
    { name: 'the permission query fails', failing: ['notification:is_permission_granted'], overrides: {} },
    { name: 'showing fails', failing: ['notification:notify'], overrides: {} },
  ])('answers false when $name', async ({ failing, overrides }) => {
    host(hiddenInTray, failing, overrides);
    expect(await showDesktopNotification(notification('n1'))).toBe(false);
  });
});

describe('title and body', () => {
  const cases = [
    {
      name: 'channel, actor and server',
      n: { actorDisplayName: 'Pilot', serverName: 'Dev', channelName: 'general', body: 'merhaba' },
      title: 'Pilot · Dev',
      body: '#general: merhaba',
    },
    { name: 'nothing at all', n: { actorDisplayName: null, body: '', title: '' }, title: 'Parlint', body: 'Yeni bildirim' },
    { name: 'blank body in a conversation', n: { conversationName: 'Ekip', body: '   ' }, title: 'Ekip', body: 'Ekip:' },
    {
      name: 'conversation wins over server for the place',
      n: { actorDisplayName: ' Ayşe ', conversationName: 'Ekip', serverName: 'Dev', body: 'a\n\n  b' },
      title: 'Ayşe · Ekip',
      body: 'Ekip: a b',
    },
    { name: 'markup stays text (the host escapes it)', n: { serverName: 'Dev', body: '<b>x</b> & y' }, title: 'Dev', body: '<b>x</b> & y' },
  ];
  it.each(['en', 'tr'] as const)('the same in %s', (locale) => {
    useSettingsStore.getState().setLocalePreference(locale);
    for (const { name, n, title, body } of cases) {
      expect(notificationTexts(notification('n1', { actorDisplayName: null, ...n })), name).toEqual({ title, body });
    }
  });

  it.each([
    { name: '200 letters: 179 and an ellipsis', text: 'a'.repeat(200), expected: `${'a'.repeat(179)}…` },
    { name: 'exactly 180: unchanged', text: 'b'.repeat(180), expected: 'b'.repeat(180) },
    { name: 'white space before the cut is dropped', text: `${'c'.repeat(178)} dddd`, expected: `${'c'.repeat(178)}…` },
    { name: 'only blanks', text: ' \t\n ', expected: 'Yeni bildirim' },
  ])('clipping: $name', ({ text, expected }) => {
    const clipped = clipBody(text);
    expect(clipped).toBe(expected);
    expect(clipped.length).toBeLessThanOrEqual(180);
  });
});

describe('activation', () => {
  it.each([
    { name: 'a notification of ours', extra: { kind: 'notification', notificationId: 'n1', serverId: 's1', channelId: 7 }, target: true },
    { name: 'another kind', extra: { kind: 'update', notificationId: 'n1' }, target: false },
    { name: 'no id', extra: { kind: 'notification' }, target: false },
    { name: 'no extra data', extra: null, target: false },
  ])('$name', ({ extra, target }) => {
    const read = readActivationTarget(extra);
    if (!target) expect(read).toBeNull();
    else
      expect(read).toEqual({
        notificationId: 'n1',
        friendshipId: null,
        serverId: 's1',
        channelId: null,
        messageId: null,
        conversationId: null,
        conversationMessageId: null,
      });
  });

  it('brings a minimised window forward, then hands the target to the handler registered at that moment', async () => {
    const fake = host(minimised);
    await startDesktopNotifications();
    const first: unknown[] = [];
    const second: unknown[] = [];
    const removeFirst = setNotificationActivationHandler((t) => first.push(t));
    setNotificationActivationHandler((t) => second.push(t.notificationId));
    removeFirst(); // no longer the registered one: changes nothing
    const before = fake.calls.length;
    fake.fire(NOTIFICATION_ACTION_EVENT, { actionId: 'default', extra: { kind: 'notification', notificationId: 'n4' } });
    await vi.waitFor(() => expect(second).toEqual(['n4']));
    expect(first).toEqual([]);
    const steps = fake.calls.slice(before).map(([name]) => name).filter((name) => !name.startsWith('window:is_'));
    expect(steps).toEqual(['window:unminimize', 'window:show', 'window:set_focus', 'window:request_user_attention']);
  });

  it('drops activations while no handler is registered', async () => {
    const fake = host(hiddenInTray);
    await startDesktopNotifications();
    const remove = setNotificationActivationHandler(() => undefined);
    remove();
    const before = fake.calls.length;
    fake.fire(NOTIFICATION_ACTION_EVENT, { actionId: 'default', extra: { kind: 'notification', notificationId: 'n4' } });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.calls.slice(before)).toEqual([]);
  });
});
