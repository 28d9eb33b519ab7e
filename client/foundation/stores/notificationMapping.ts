import type { ChannelTagCounts, ClientNotification, NotificationCategory, ServiceNotification } from '../records';

const CATEGORY_BY_TYPE: Record<string, NotificationCategory> = {
  user_tagged: 'channelTag',
  role_tagged: 'channelTag',
  reply_received: 'reply',
  message_reacted: 'reaction',
  conversation_message_reacted: 'reaction',
  friend_request_received: 'friendRequest',
  friend_request_accepted: 'friendAccepted',
  conversation_message_received: 'conversation',
  conversation_member_added: 'conversation',
  conversation_voice_ping: 'conversationVoicePing',
};

export function notificationCategory(type: unknown): NotificationCategory {
  return typeof type === 'string' && Object.prototype.hasOwnProperty.call(CATEGORY_BY_TYPE, type)
    ? CATEGORY_BY_TYPE[type]
    : 'system';
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function optionalId(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

const PASSED_THROUGH = [
  'friendshipId',
  'serverId',
  'serverName',
  'channelId',
  'channelName',
  'messageId',
  'conversationId',
  'conversationName',
  'conversationMessageId',
] as const;

/** The client's form of a service notification. */
export function mapNotification(raw: ServiceNotification): ClientNotification {
  const actor = raw.actor && typeof raw.actor === 'object' ? raw.actor : null;
  const body = text(raw.body);
  const notification: ClientNotification = {
    id: String(raw.id),
    type: notificationCategory(raw.type),
    rawType: text(raw.type),
    actorId: optionalId(actor?.id ?? actor?.userId),
    actorDisplayName: typeof actor?.displayName === 'string' ? actor.displayName : null,
    actorAvatarUrl: typeof actor?.avatarUrl === 'string' ? actor.avatarUrl : null,
    title: text(raw.title),
    body,
    preview: body,
    isRead: raw.isRead === true,
    createdAt: text(raw.createdAt),
    readAt: typeof raw.readAt === 'string' ? raw.readAt : null,
  };
  for (const key of PASSED_THROUGH) {
    if (raw[key] !== undefined) notification[key] = raw[key];
  }
  return notification;
}

/** A service list, or an object holding one under `notifications`; anything else is empty. */
export function mapNotificationList(value: unknown): ClientNotification[] {
  const list = Array.isArray(value)
    ? value
    : value && typeof value === 'object' && Array.isArray((value as { notifications?: unknown }).notifications)
      ? (value as { notifications: unknown[] }).notifications
      : [];
  return list
    .filter((item): item is ServiceNotification => !!item && typeof item === 'object' && 'id' in item)
    .map(mapNotification);
}

/**
 * Channel tag counts arrive as a list of {channelId, count}, an object holding such a
 * value under `channelTagCounts`, or a plain map; only positive counts are kept.
 */
export function normalizeChannelTagCounts(value: unknown): ChannelTagCounts {
  const out: ChannelTagCounts = {};
  if (Array.isArray(value)) {
    for (const entry of value) {
      if (!entry || typeof entry !== 'object') continue;
      const { channelId, count } = entry as { channelId?: unknown; count?: unknown };
      if (typeof channelId === 'string' && typeof count === 'number' && Number.isFinite(count) && count > 0) {
        out[channelId] = count;
      }
    }
    return out;
  }
  if (!value || typeof value !== 'object') return out;
  if ('channelTagCounts' in value) return normalizeChannelTagCounts((value as { channelTagCounts: unknown }).channelTagCounts);
  for (const [channelId, count] of Object.entries(value)) {
    if (typeof count === 'number' && Number.isFinite(count) && count > 0) out[channelId] = count;
  }
  return out;
}
