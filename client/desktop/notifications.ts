// The desktop notification bridge: raises a native notification for a service notification
// while the application is not in front, and routes the user's activation back into the client.
import type { ClientNotification } from '../foundation/records';
import type { NotificationTarget } from '../foundation/shell/features';
import { appWindow, desktopNotifications, isInHost, type NotificationActionPayload } from '../foundation/host';
import { appInFrontNow, isAppInFront, refreshHostWindowState, startInFrontTracking } from '../foundation/host/inFront';
import { currentUserId } from '../foundation/session/store';
import { useServerStore } from '../foundation/stores/serverStore';

export const NOTIFICATION_ACTION_TYPE_ID = 'parlint-notification-actions';
export const OPEN_NOTIFICATION_ACTION_ID = 'open-notification';
const OPEN_NOTIFICATION_ACTION_TITLE = 'Aç';
export const BODY_LIMIT = 180;
const FALLBACK_TEXT = 'Yeni bildirim';
const FALLBACK_PLACE = 'Parlint';

let started = false;
let actionsAvailable = false;
let activationHandler: ((target: NotificationTarget) => void) | null = null;

/** Collapses white space, trims, and clips to the body limit with an ellipsis. */
export function clipBody(text: string): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  if (flat === '') return FALLBACK_TEXT;
  if (flat.length <= BODY_LIMIT) return flat;
  return `${flat.slice(0, BODY_LIMIT - 1).trimEnd()}\u2026`;
}

const trimmed = (value: string | null | undefined) => (typeof value === 'string' ? value.trim() : '');
const nonEmpty = (value: string | null | undefined): value is string => typeof value === 'string' && value !== '';

/** Title and body of the native notification. */
export function notificationTexts(n: ClientNotification): { title: string; body: string } {
  const place = trimmed(n.conversationName) || trimmed(n.serverName) || FALLBACK_PLACE;
  const actor = trimmed(n.actorDisplayName);
  const title = actor ? `${actor} \u00b7 ${place}` : place;
  const prefix = nonEmpty(n.channelName)
    ? `#${n.channelName}: `
    : nonEmpty(n.conversationName)
      ? `${n.conversationName}: `
      : '';
  const text = n.body ?? n.title ?? FALLBACK_TEXT;
  return { title, body: clipBody(prefix + text) };
}

/** What an activation points at, or null when its extra data is not one of ours. */
export function readActivationTarget(extra: unknown): NotificationTarget | null {
  if (!extra || typeof extra !== 'object') return null;
  const data = extra as Record<string, unknown>;
  if (data.kind !== 'notification' || typeof data.notificationId !== 'string') return null;
  const field = (key: string) => (typeof data[key] === 'string' ? (data[key] as string) : null);
  return {
    notificationId: data.notificationId,
    friendshipId: field('friendshipId'),
    serverId: field('serverId'),
    channelId: field('channelId'),
    messageId: field('messageId'),
    conversationId: field('conversationId'),
    conversationMessageId: field('conversationMessageId'),
  };
}

/** A mention from a server whose mention notifications the user switched off stays in the centre only. */
function mentionsMuted(n: ClientNotification): boolean {
  if (n.type !== 'channelTag' || !n.serverId) return false;
  const ownId = currentUserId();
  const own = useServerStore.getState().members[n.serverId]?.find((m) => m.userId === ownId);
  return own?.mentionsEnabled === false;
}

/** Whether a notification should be raised now: only while the application is not in front. */
export async function shouldRaiseNotification(): Promise<boolean> {
  if (!isInHost()) return !appInFrontNow();
  return !(await isAppInFront());
}

async function ensurePermission(): Promise<boolean> {
  if (!isInHost()) return false;
  try {
    if (await desktopNotifications.isPermissionGranted()) return true;
    return (await desktopNotifications.requestPermission()) === 'granted';
  } catch {
    return false;
  }
}

async function bringWindowForward(): Promise<void> {
  if (!isInHost()) {
    window.focus();
    return;
  }
  const minimized = await appWindow.isMinimized().catch(() => false);
  const steps = [appWindow.show, appWindow.setFocus, appWindow.requestUserAttention];
  if (minimized) steps.unshift(appWindow.unminimize);
  for (const step of steps) await step().catch(() => undefined);
  await refreshHostWindowState();
}

function onActivation(payload: NotificationActionPayload): void {
  const target = readActivationTarget(payload?.extra);
  if (!target || !activationHandler) return;
  void bringWindowForward().finally(() => activationHandler?.(target));
}

/** Starts the bridge once per page: in-front tracking and, inside the host, activation routing. */
export async function startDesktopNotifications(): Promise<void> {
  if (started || typeof window === 'undefined') return;
  started = true;
  await startInFrontTracking();
  if (!isInHost()) return;
  try {
    await desktopNotifications.registerActionTypes([
      {
        id: NOTIFICATION_ACTION_TYPE_ID,
        actions: [{ id: OPEN_NOTIFICATION_ACTION_ID, title: OPEN_NOTIFICATION_ACTION_TITLE, foreground: true }],
      },
    ]);
    actionsAvailable = true;
  } catch {
    actionsAvailable = false;
  }
  if (!actionsAvailable) return;
  try {
    await desktopNotifications.onAction(onActivation);
  } catch {
    actionsAvailable = false;
  }
}

/** Raises a native notification for N when the application is not in front; true when one was shown. */
export async function showDesktopNotification(n: ClientNotification): Promise<boolean> {
  if (!isInHost() || mentionsMuted(n)) return false;
  if (!(await shouldRaiseNotification())) return false;
  if (!(await ensurePermission())) return false;
  const { title, body } = notificationTexts(n);
  try {
    await desktopNotifications.sendNotification({
      title,
      body,
      extra: {
        kind: 'notification',
        notificationId: n.id,
        friendshipId: n.friendshipId ?? null,
        serverId: n.serverId ?? null,
        channelId: n.channelId ?? null,
        messageId: n.messageId ?? null,
        conversationId: n.conversationId ?? null,
        conversationMessageId: n.conversationMessageId ?? null,
      },
      actionTypeId: actionsAvailable ? NOTIFICATION_ACTION_TYPE_ID : undefined,
    });
    return true;
  } catch {
    return false;
  }
}

/** Makes H the one activation handler; the removal clears it only while H is still the one. */
export function setNotificationActivationHandler(handler: (target: NotificationTarget) => void): () => void {
  activationHandler = handler;
  return () => {
    if (activationHandler === handler) activationHandler = null;
  };
}

/** Back to the page-load state (tests). */
export function resetDesktopNotifications(): void {
  started = false;
  actionsAvailable = false;
  activationHandler = null;
}
