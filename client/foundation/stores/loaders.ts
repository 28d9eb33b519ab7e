import { serverApi } from '../api';
import { currentUserId, useAuthStore } from '../session/store';
import type { Channel, Member, VoiceParticipant } from '../records';
import { applyChannelChoice, repairChannelChoice } from './channelChoice';
import { useChannelMessageStore } from './channelMessageStore';
import { useConversationStore } from './conversationStore';
import { useFriendsStore } from './friendsStore';
import { useReadStateStore } from './readStateStore';
import { useServerStore } from './serverStore';
import { useVoiceStore } from './voiceStore';

export function snapshotParticipant(raw: { userId: string; displayName?: string | null; avatarUrl?: string | null }): VoiceParticipant {
  return {
    userId: raw.userId,
    displayName: raw.displayName || raw.userId,
    avatarUrl: raw.avatarUrl ?? null,
    isMuted: false,
    isSpeaking: false,
    isScreenSharing: false,
    screenShareLabel: null,
  };
}

const membersOnTheWay = new Map<string, Promise<Member[]>>();

/**
 * A server's whole member list. Who asks while a request for it is on its way shares that
 * request: at start-up the members prefetch and the first server's snapshot both want the list,
 * and with thousands of members it was the dearest answer, asked for twice.
 */
export function fetchMembers(serverId: string): Promise<Member[]> {
  const onTheWay = membersOnTheWay.get(serverId);
  if (onTheWay) return onTheWay;
  const request = serverApi.getMembers(serverId).finally(() => membersOnTheWay.delete(serverId));
  membersOnTheWay.set(serverId, request);
  return request;
}

/** Members per directory page, the first one and every later one. */
export const MEMBER_DIRECTORY_PAGE_SIZE = 120;

/**
 * Loads one server's whole structure. All nine requests must succeed before anything
 * is applied, so a failed load leaves the stores as they were.
 */
export async function loadServerSnapshot(serverId: string): Promise<Channel[]> {
  const [server, categories, channels, members, directory, readStates, roles, commands, voiceState] = await Promise.all([
    serverApi.getServer(serverId),
    serverApi.getChannelCategories(serverId),
    serverApi.getChannels(serverId),
    fetchMembers(serverId),
    serverApi.getMemberDirectoryPage(serverId, { limit: MEMBER_DIRECTORY_PAGE_SIZE }),
    serverApi.getChannelReadStates(serverId),
    serverApi.getRoles(serverId),
    serverApi.getCommands(serverId),
    serverApi.getVoiceState(serverId),
  ]);

  const store = useServerStore.getState();
  store.updateServer(server);
  store.setCategories(serverId, categories ?? []);
  store.setChannels(serverId, channels ?? []);
  store.setMembers(serverId, members ?? []);
  store.setMemberDirectoryPage(serverId, directory ?? { members: [], nextCursor: null });
  store.setRoles(serverId, roles ?? []);
  store.setCommands(serverId, commands ?? []);

  const list = channels ?? [];
  useReadStateStore
    .getState()
    .setServerSnapshots(list.filter((c) => c.type === 'text').map((c) => c.id), readStates ?? []);

  const occupancy: Record<string, VoiceParticipant[]> = {};
  for (const room of voiceState ?? []) {
    if (room?.channelId) occupancy[room.channelId] = (room.participants ?? []).map(snapshotParticipant);
  }
  useVoiceStore
    .getState()
    .setChannelParticipantsSnapshot(list.filter((c) => c.type === 'voice').map((c) => c.id), occupancy);
  return list;
}

/** Reloads a server after a structural change and repairs the channel selection. */
export async function reloadServer(serverId: string): Promise<void> {
  const channels = await loadServerSnapshot(serverId);
  const store = useServerStore.getState();
  if (store.activeServerId !== serverId) return;
  applyChannelChoice(
    repairChannelChoice(channels, { activeTextChannelId: store.activeTextChannelId, activeChannelId: store.activeChannelId }, 'keep'),
  );
}

export interface UserProfileUpdate {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
  username?: string;
}

/** Spreads a user's new name and picture to every store that shows them. */
export function applyUserProfileUpdate(update: UserProfileUpdate): void {
  const { userId, displayName, avatarUrl } = update;
  const username = typeof update.username === 'string' && update.username !== '' ? update.username : undefined;
  if (userId === currentUserId()) {
    useAuthStore.getState().updateUser({ displayName, avatarUrl, ...(username ? { username } : {}) });
  }
  useServerStore.getState().updateMemberProfile(userId, { displayName, avatarUrl, username });
  const authorFields = { authorDisplayName: displayName, authorAvatarUrl: avatarUrl, authorUsername: username };
  useChannelMessageStore.getState().updateAuthorProfile(userId, authorFields);
  useFriendsStore.getState().updateUserProfile(userId, { displayName, avatarUrl, username });
  useConversationStore.getState().updateUserProfile(userId, authorFields);
  useVoiceStore.getState().updateUserProfile(userId, { displayName, avatarUrl });
}
