import type {
  Channel,
  ChannelCategory,
  CustomEmoji,
  Member,
  MemberDirectoryPage,
  ReadStateSnapshot,
  Role,
  ServerSummary,
  SlashCommand,
  VoiceRoomState,
} from '../records';
import { path } from './path';
import { del, get, patch, post, put } from './request';
import type {
  BanEntry,
  ChannelLayoutRequest,
  CreateChannelRequest,
  CreateInviteRequest,
  DirectInviteResult,
  Invite,
  MemberTimeoutRequest,
  MentionPreference,
  ModerationLogEntry,
  PermissionOverwrite,
  PermissionOverwriteInput,
  UpdateChannelRequest,
  UpdateRoleRequest,
  UploadRequest,
  UploadSession,
} from './types';

export const serverApi = {
  getAll: async (): Promise<ServerSummary[]> => get('/servers'),
  getServer: async (serverId: string): Promise<ServerSummary> => get(path`/servers/${serverId}`),
  create: async (name: string): Promise<ServerSummary> => post('/servers', { name }),
  update: async (serverId: string, name: string): Promise<ServerSummary> => patch(path`/servers/${serverId}`, { name }),
  delete: async (serverId: string): Promise<void> => {
    await del(path`/servers/${serverId}`);
  },
  leave: async (serverId: string): Promise<void> => {
    await del(path`/servers/${serverId}/membership`);
  },

  createIconUploadSession: async (serverId: string, file: UploadRequest): Promise<UploadSession> =>
    post(path`/servers/${serverId}/icon/upload-session`, file),
  finalizeIconUpload: async (serverId: string, objectKey: string): Promise<ServerSummary> =>
    post(path`/servers/${serverId}/icon/complete`, { objectKey }),
  deleteIcon: async (serverId: string): Promise<ServerSummary> => del(path`/servers/${serverId}/icon`),
  createBackgroundUploadSession: async (serverId: string, file: UploadRequest): Promise<UploadSession> =>
    post(path`/servers/${serverId}/background/upload-session`, file),
  finalizeBackgroundUpload: async (serverId: string, objectKey: string): Promise<ServerSummary> =>
    post(path`/servers/${serverId}/background/complete`, { objectKey }),
  deleteBackground: async (serverId: string): Promise<ServerSummary> => del(path`/servers/${serverId}/background`),

  getChannels: async (serverId: string): Promise<Channel[]> => get(path`/servers/${serverId}/channels`),
  createChannel: async (serverId: string, body: CreateChannelRequest): Promise<Channel> =>
    post(path`/servers/${serverId}/channels`, { ...body, topic: body.topic?.trim() ? body.topic.trim() : null }),
  updateChannel: async (serverId: string, channelId: string, body: UpdateChannelRequest): Promise<Channel> =>
    patch(path`/servers/${serverId}/channels/${channelId}`, body),
  deleteChannel: async (serverId: string, channelId: string): Promise<void> => {
    await del(path`/servers/${serverId}/channels/${channelId}`);
  },
  getChannelCategories: async (serverId: string): Promise<ChannelCategory[]> =>
    get(path`/servers/${serverId}/channels/categories`),
  createCategory: async (serverId: string, name: string): Promise<ChannelCategory> =>
    post(path`/servers/${serverId}/channels/categories`, { name }),
  updateCategory: async (serverId: string, categoryId: string, name: string): Promise<ChannelCategory> =>
    patch(path`/servers/${serverId}/channels/categories/${categoryId}`, { name }),
  deleteCategory: async (serverId: string, categoryId: string): Promise<void> => {
    await del(path`/servers/${serverId}/channels/categories/${categoryId}`);
  },
  reorderChannelLayout: async (serverId: string, layout: ChannelLayoutRequest): Promise<void> => {
    await put(path`/servers/${serverId}/channels/layout`, layout);
  },

  getChannelPermissions: async (serverId: string, channelId: string): Promise<PermissionOverwrite[]> =>
    get(path`/servers/${serverId}/channels/${channelId}/permissions`),
  replaceChannelPermissions: async (
    serverId: string,
    channelId: string,
    overrides: PermissionOverwriteInput[],
  ): Promise<void> => {
    await put(path`/servers/${serverId}/channels/${channelId}/permissions`, { overrides });
  },
  getCategoryPermissions: async (serverId: string, categoryId: string): Promise<PermissionOverwrite[]> =>
    get(path`/servers/${serverId}/categories/${categoryId}/permissions`),
  replaceCategoryPermissions: async (
    serverId: string,
    categoryId: string,
    overrides: PermissionOverwriteInput[],
  ): Promise<void> => {
    await put(path`/servers/${serverId}/categories/${categoryId}/permissions`, { overrides });
  },

  getMembers: async (serverId: string): Promise<Member[]> => get(path`/servers/${serverId}/members`),
  getMemberDirectoryPage: async (
    serverId: string,
    options: { limit?: number; cursor?: string | null } = {},
  ): Promise<MemberDirectoryPage> =>
    get(path`/servers/${serverId}/members/directory`, {
      limit: options.limit ?? 120,
      ...(options.cursor ? { cursor: options.cursor } : {}),
    }),
  getChannelReadStates: async (serverId: string): Promise<ReadStateSnapshot[]> => get(path`/servers/${serverId}/read-states`),

  getRoles: async (serverId: string): Promise<Role[]> => get(path`/servers/${serverId}/roles`),
  createRole: async (serverId: string): Promise<Role> => post(path`/servers/${serverId}/roles`, {}),
  updateRole: async (serverId: string, roleId: string, body: UpdateRoleRequest): Promise<Role> =>
    patch(path`/servers/${serverId}/roles/${roleId}`, body),
  deleteRole: async (serverId: string, roleId: string): Promise<void> => {
    await del(path`/servers/${serverId}/roles/${roleId}`);
  },
  reorderRoles: async (serverId: string, roleIds: string[]): Promise<void> => {
    await put(path`/servers/${serverId}/roles/order`, { roleIds });
  },

  getCommands: async (serverId: string): Promise<SlashCommand[]> => get(path`/servers/${serverId}/commands`),

  getEmojis: async (serverId: string): Promise<CustomEmoji[]> => get(path`/servers/${serverId}/emojis`),
  createEmojiUploadSession: async (serverId: string, file: UploadRequest): Promise<UploadSession> =>
    post(path`/servers/${serverId}/emojis/upload-session`, file),
  createEmoji: async (
    serverId: string,
    body: { name: string; objectKey: string; isAnimated: boolean },
  ): Promise<CustomEmoji> => post(path`/servers/${serverId}/emojis`, body),
  updateEmoji: async (serverId: string, emojiId: string, name: string): Promise<CustomEmoji> =>
    patch(path`/servers/${serverId}/emojis/${emojiId}`, { name }),
  deleteEmoji: async (serverId: string, emojiId: string): Promise<void> => {
    await del(path`/servers/${serverId}/emojis/${emojiId}`);
  },

  updateMemberRoles: async (serverId: string, userId: string, roleIds: string[]): Promise<void> => {
    await put(path`/servers/${serverId}/members/${userId}/roles`, { roleIds });
  },
  updateMemberMute: async (serverId: string, userId: string, isMuted: boolean): Promise<void> => {
    await put(path`/servers/${serverId}/members/${userId}/mute`, { isMuted });
  },
  applyMemberTimeout: async (serverId: string, userId: string, body: MemberTimeoutRequest): Promise<void> => {
    await put(path`/servers/${serverId}/members/${userId}/timeout`, body);
  },
  clearMemberTimeout: async (serverId: string, userId: string): Promise<void> => {
    await del(path`/servers/${serverId}/members/${userId}/timeout`);
  },
  applyMemberBan: async (serverId: string, userId: string, reason: string | null): Promise<void> => {
    await put(path`/servers/${serverId}/members/${userId}/ban`, { reason, isActive: true });
  },
  clearMemberBan: async (serverId: string, userId: string): Promise<void> => {
    await del(path`/servers/${serverId}/members/${userId}/ban`);
  },
  kickMember: async (serverId: string, userId: string): Promise<void> => {
    await del(path`/servers/${serverId}/members/${userId}`);
  },
  moveMemberVoiceChannel: async (serverId: string, userId: string, channelId: string): Promise<void> => {
    await put(path`/servers/${serverId}/members/${userId}/voice-channel`, { channelId });
  },
  getBans: async (serverId: string): Promise<BanEntry[]> => get(path`/servers/${serverId}/bans`),
  getModerationLogs: async (serverId: string): Promise<ModerationLogEntry[]> => get(path`/servers/${serverId}/moderation/logs`),

  updateOwnMentionPreference: async (serverId: string, mentionsEnabled: boolean): Promise<MentionPreference> =>
    put(path`/servers/${serverId}/membership/mentions`, { mentionsEnabled }),
  getVoiceState: async (serverId: string): Promise<VoiceRoomState[]> => get(path`/servers/${serverId}/voice-state`),

  createInvite: async (serverId: string, body: CreateInviteRequest): Promise<Invite> =>
    post(path`/servers/${serverId}/invites`, body),
  getInvites: async (serverId: string): Promise<Invite[]> => get(path`/servers/${serverId}/invites`),
  deleteInvite: async (serverId: string, inviteId: string): Promise<void> => {
    await del(path`/servers/${serverId}/invites/${inviteId}`);
  },
  sendDirectInvite: async (serverId: string, targetUserId: string): Promise<DirectInviteResult> =>
    post(path`/servers/${serverId}/invites/direct-messages`, { targetUserId }),
};
