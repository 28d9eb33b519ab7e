// How the friends workspace sees people and conversations: pure derivations from the stores.
import { compareText, lowerCaseText, type Locale } from '../foundation/i18n';
import { normalizePresence } from '../foundation/presence';
import type { ConversationSummary, FriendEntry, Member, PresenceStatus, ServerSummary } from '../foundation/records';
import type { DirectContact } from '../foundation/shell/workspaceStore';

const PRESENCE_ORDER: Record<PresenceStatus, number> = { online: 0, idle: 1, dnd: 2, offline: 3 };

/** Fixed Turkish in both languages. */
export function sharedServerLabel(servers: readonly Pick<ServerSummary, 'name'>[]): string {
  if (servers.length === 0) return 'Ortak sunucu yok';
  if (servers.length === 1) return servers[0].name;
  if (servers.length === 2) return `${servers[0].name} ve ${servers[1].name}`;
  return `${servers[0].name}, ${servers[1].name} +${servers.length - 2}`;
}

/**
 * Servers each user shares with the current user, as far as member lists are loaded: only
 * servers in the list with a loaded member list count; each list sorted by name.
 */
export function sharedServersByUser(
  servers: readonly ServerSummary[],
  members: Readonly<Record<string, readonly Pick<Member, 'userId'>[] | undefined>>,
  locale: Locale,
): Map<string, ServerSummary[]> {
  const out = new Map<string, ServerSummary[]>();
  for (const server of servers) {
    const list = members[server.id];
    if (!list) continue;
    for (const member of list) {
      const shared = out.get(member.userId) ?? [];
      if (!shared.some((s) => s.id === server.id)) shared.push(server);
      out.set(member.userId, shared);
    }
  }
  for (const list of out.values()) list.sort((a, b) => compareText(a.name, b.name, locale));
  return out;
}

type PersonFields = Pick<DirectContact, 'userId' | 'username' | 'displayName' | 'avatarUrl'> & { status: unknown };

/** A person as a contact; friends carry their friendship, others the conversation given. */
export function contactOf(
  person: PersonFields,
  shared: ReadonlyMap<string, ServerSummary[]>,
  friendship: { friendsSince: string | null; directConversationId: string | null } | null,
  directConversationId: string | null = null,
): DirectContact {
  const sharedServers = shared.get(person.userId) ?? [];
  return {
    userId: person.userId,
    username: person.username,
    displayName: person.displayName,
    avatarUrl: person.avatarUrl ?? null,
    status: normalizePresence(person.status),
    directConversationId: friendship ? friendship.directConversationId : directConversationId,
    friendsSince: friendship ? friendship.friendsSince : null,
    isFriend: friendship !== null,
    sharedServers,
    sharedServerLabel: sharedServerLabel(sharedServers),
  };
}

/** Every friend as a contact: online first, then away, busy, offline; by name within each. */
export function availableFriends(
  friends: readonly FriendEntry[],
  shared: ReadonlyMap<string, ServerSummary[]>,
  locale: Locale,
): DirectContact[] {
  return friends
    .map((f) => contactOf(f, shared, { friendsSince: f.friendsSince ?? null, directConversationId: f.directConversationId ?? null }))
    .sort((a, b) => PRESENCE_ORDER[a.status] - PRESENCE_ORDER[b.status] || compareText(a.displayName, b.displayName, locale));
}

/** The person the friends panel's card shows: the draft contact, else the other side of a direct conversation. */
export function selectedPerson(
  draft: DirectContact | null,
  conversation: ConversationSummary | null,
  currentUserId: string | null,
  friends: readonly DirectContact[],
  shared: ReadonlyMap<string, ServerSummary[]>,
): DirectContact | null {
  if (draft) return friends.find((f) => f.userId === draft.userId) ?? draft;
  if (!conversation || conversation.type !== 'direct') return null;
  const other = conversation.members.find((m) => m.userId !== currentUserId) ?? conversation.members[0];
  if (!other) return null;
  return friends.find((f) => f.userId === other.userId) ?? contactOf(other, shared, null, conversation.id);
}

export type TitlePlace = 'inbox' | 'centre';

/** A conversation's title: its name, the other member, the first three members, else a fallback. */
export function conversationTitle(
  summary: Pick<ConversationSummary, 'type' | 'name' | 'members'>,
  currentUserId: string | null,
  fallback: string,
): string {
  const name = summary.name?.trim();
  if (name) return name;
  if (summary.type === 'direct') {
    const other = summary.members.find((m) => m.userId !== currentUserId) ?? summary.members[0];
    if (other?.displayName) return other.displayName;
  } else {
    const names = summary.members.slice(0, 3).map((m) => m.displayName).filter(Boolean);
    if (names.length > 0) return names.join(', ');
  }
  return fallback;
}

export const INVITE_PREFIX = 'parlint-invite:';

/** The invite code a message carries, or null for an ordinary message. */
export function inviteCodeOf(content: string): string | null {
  const trimmed = content.trim();
  if (!trimmed.startsWith(INVITE_PREFIX)) return null;
  const code = trimmed.slice(INVITE_PREFIX.length).trim();
  return code === '' ? null : code;
}

/** White space collapsed; longer text cut to max - 1 characters and ended with an ellipsis. */
export function excerpt(text: string, max: number): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > max ? `${flat.slice(0, max - 1)}…` : flat;
}

/** A reply quote's text: invites read "Sunucu daveti"; others the first 72 characters. */
export function replyExcerpt(content: string): string {
  if (inviteCodeOf(content)) return 'Sunucu daveti';
  return content.replace(/\s+/g, ' ').trim().slice(0, 72);
}

export type InboxFilter = 'all' | 'direct' | 'group';

/** The inbox's filter and search: the title plus the last message must contain the query. */
export function filterConversations<T extends ConversationSummary>(
  list: readonly T[],
  filter: InboxFilter,
  query: string,
  titleOf: (summary: T) => string,
  locale: Locale,
): T[] {
  const q = lowerCaseText(query.trim(), locale);
  return list.filter((c) => {
    if (filter !== 'all' && c.type !== filter) return false;
    if (!q) return true;
    const haystack = lowerCaseText(`${titleOf(c)} ${c.lastMessage?.content ?? ''}`, locale);
    return haystack.includes(q);
  });
}
