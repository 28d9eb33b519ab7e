// What one entry of the notification centre shows, derived from the record and the loaded servers.
import type { Channel, ClientNotification, NotificationCategory, ServerSummary } from '../foundation/records';
import type { TranslationKey } from '../foundation/i18n/types';

type Translate = (key: TranslationKey, params?: Record<string, string | number>) => string;

const KIND_KEYS: Partial<Record<NotificationCategory, TranslationKey>> = {
  channelTag: 'notifications.kind.tag',
  reply: 'notifications.kind.reply',
  reaction: 'notifications.kind.reaction',
  friendRequest: 'notifications.kind.friend',
  friendAccepted: 'notifications.kind.friend',
  conversation: 'notifications.kind.conversation',
  conversationVoicePing: 'notifications.kind.call',
};

const ACTOR_HEADLINE_KEYS: Partial<Record<NotificationCategory, TranslationKey>> = {
  channelTag: 'notifications.headline.tag',
  reply: 'notifications.headline.reply',
  reaction: 'notifications.headline.reaction',
  friendRequest: 'notifications.headline.friendRequest',
  friendAccepted: 'notifications.headline.friendAccepted',
};

const UNKNOWN_SERVER = 'Bilinmeyen sunucu';
const PRODUCT_NAME = 'Parlint';

const text = (value: string | null | undefined) => (typeof value === 'string' ? value.trim() : '');

export function kindLabel(n: ClientNotification, t: Translate): string {
  return t(KIND_KEYS[n.type] ?? 'notifications.kind.default');
}

export function headline(n: ClientNotification, t: Translate): string {
  const title = text(n.title);
  if (title) return title;
  const actorKey = ACTOR_HEADLINE_KEYS[n.type];
  if (actorKey) return t(actorKey, { actor: text(n.actorDisplayName) || t('notifications.actor.someone') });
  if (n.type === 'conversation' || n.type === 'conversationVoicePing') {
    const fallback = n.type === 'conversation' ? 'notifications.headline.conversationDefault' : 'notifications.headline.callDefault';
    return text(n.conversationName) || t(fallback);
  }
  return text(n.actorDisplayName) || t('notifications.headline.default');
}

export function preview(n: ClientNotification, t: Translate): string {
  return text(n.preview) || text(n.body) || t(n.type === 'channelTag' ? 'notifications.preview.tag' : 'notifications.preview.default');
}

export function avatarLetter(n: ClientNotification): string {
  const source = [n.actorDisplayName, n.serverName, n.channelName, PRODUCT_NAME].map(text).find((value) => value !== '');
  return (source ?? PRODUCT_NAME).charAt(0).toUpperCase();
}

export function serverLabel(n: ClientNotification, servers: readonly ServerSummary[]): string {
  return (
    text(n.conversationName) ||
    text(n.serverName) ||
    text(servers.find((server) => server.id === n.serverId)?.name) ||
    UNKNOWN_SERVER
  );
}

export function channelLabel(n: ClientNotification, channels: Readonly<Record<string, Channel[]>>): string {
  const own = text(n.channelName);
  if (own) return own;
  if (!n.serverId || !n.channelId) return '';
  return text(channels[n.serverId]?.find((channel) => channel.id === n.channelId)?.name);
}
