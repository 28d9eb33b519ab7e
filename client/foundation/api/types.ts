// Request and answer shapes of the endpoint catalogue that are not shared records.
import type {
  ChannelMessage,
  CustomEmoji,
  LinkPreview,
  PermissionName,
  PresenceStatus,
  Reaction,
} from '../records';

export type { AuthSession, LegalDocument, LegalDocumentSection, SessionUser } from '../auth/types';

export interface RegisterRequest {
  username: string;
  /** Left out when blank. */
  displayName?: string;
  email: string;
  password: string;
  acceptedLegalDocuments: AcceptedLegalDocument[];
}

export interface AcceptedLegalDocument {
  slug: string;
  version: string;
}

export interface LoginRequest {
  /** Username or e-mail address. */
  identifier: string;
  password: string;
}

export interface UploadRequest {
  fileName: string;
  contentType: string;
  size: number;
}

/** A presigned form post: all `fields` first, the file last under the name `file`. */
export interface UploadSession {
  uploadUrl: string;
  fields: Record<string, string>;
  objectKey: string;
  /** Message attachments only. */
  publicUrl?: string;
}

export interface CreateChannelRequest {
  name: string;
  /** Trimmed; null when blank. */
  topic: string | null;
  type: 'text' | 'voice';
  categoryId: string | null;
}

export interface UpdateChannelRequest {
  name: string;
  topic: string | null;
}

export interface ChannelLayoutRequest {
  categories: { id: string; position: number }[];
  channels: { id: string; categoryId: string | null; position: number }[];
}

export type OverwriteTargetType = 'Everyone' | 'Role' | 'Member';

/** One permission overwrite as sent back: the whole set is replaced. */
export interface PermissionOverwriteInput {
  targetType: OverwriteTargetType;
  targetRoleId: string | null;
  targetUserId: string | null;
  allowPermissions: PermissionName[];
  denyPermissions: PermissionName[];
}

export interface PermissionOverwrite extends PermissionOverwriteInput {
  id: string;
}

export interface UpdateRoleRequest {
  name: string;
  colorHex: string | null;
  permissions: PermissionName[];
  displaySeparately: boolean;
  mentionable: boolean;
}

export interface MemberTimeoutRequest {
  durationMinutes: number | null;
  untilUtc: string | null;
  reason: string | null;
}

export interface BanEntry {
  id: string;
  userId: string;
  username: string;
  displayName: string;
  /** Who banned. */
  actorDisplayName: string;
  isActive: boolean;
  createdAt: string;
  liftedAt: string | null;
  reason: string | null;
}

export interface ModerationLogEntry {
  id: string;
  actionType: string;
  actorDisplayName: string;
  targetDisplayName: string;
  createdAt: string;
  reason: string | null;
}

export interface MentionPreference {
  userId: string;
  mentionsEnabled: boolean;
}

export interface CreateInviteRequest {
  /** 24, or null when unlimited. */
  expiresInHours: number | null;
  isUnlimited: boolean;
}

export interface Invite {
  id: string;
  code: string;
  creatorDisplayName: string;
  /** Null for a permanent invite. */
  expiresAt: string | null;
  useCount: number;
  /** Null for unlimited. */
  maxUses: number | null;
  createdAt: string;
}

export interface InvitePreview {
  code?: string;
  serverId: string;
  serverName: string;
  serverIconUrl: string | null;
  memberCount: number;
  expiresAt: string | null;
  maxUses: number | null;
  useCount: number;
}

export interface DirectInviteResult {
  invite: Invite;
  conversationId: string;
}

export interface UpdateMeRequest {
  displayName?: string;
  allowDirectMessagesFromNonFriends?: boolean;
  status?: PresenceStatus;
}

export interface ProfileSummary {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: PresenceStatus | string;
  isCurrentUser: boolean;
  isBot: boolean;
  isFriend: boolean;
  friendsSince: string | null;
  directConversationId: string | null;
  mutualServers: { serverId: string; name: string; iconUrl: string | null; memberCount: number }[];
  mutualFriends: { userId: string; displayName: string; username: string; avatarUrl: string | null }[];
}

export interface UserNote {
  content: string;
}

export interface MessagePageQuery {
  /** Message id of the oldest message already shown. */
  before?: string;
  limit?: number;
}

export interface MessageContextQuery {
  before?: number;
  after?: number;
}

export interface MessageContext<M> {
  messages: M[];
  hasOlder: boolean;
  messageId: string;
}

export interface SendChannelMessageRequest {
  content: string;
  replyToMessageId: string | null;
  attachments: { objectKey: string; fileName: string }[];
  linkPreview?: LinkPreview;
  suppressLinkPreview?: true;
}

export interface SendConversationMessageRequest {
  content: string;
  linkPreview?: LinkPreview;
  suppressLinkPreview?: true;
}

export interface EditMessageRequest {
  content: string;
  suppressLinkPreview?: true;
}

export interface ExecuteCommandRequest {
  commandId: string;
  rawInput: string;
}

/** Which reaction: exactly one of the two. */
export type ReactionTarget = { customEmojiId: string; unicodeEmoji?: undefined } | { unicodeEmoji: string; customEmojiId?: undefined };

export interface ReactionsResult {
  reactions: Reaction[];
}

export interface ReactionDetailUser {
  userId: string;
  displayName: string;
  username: string;
  avatarUrl: string | null;
  isCurrentUser: boolean;
}

export interface ReactionDetailEntry {
  key: string;
  kind: 'unicode' | 'custom';
  unicodeEmoji: string | null;
  customEmoji: Pick<CustomEmoji, 'id' | 'name' | 'imageUrl' | 'isAnimated'> | null;
  users: ReactionDetailUser[];
}

export interface ReactionDetails {
  reactions: ReactionDetailEntry[];
}

/** Pins arrive as a list or as an object holding `messages` or `items`. */
export type PinsAnswer = ChannelMessage[] | { messages?: ChannelMessage[]; items?: ChannelMessage[] };

export interface MessageSearchQuery {
  q: string;
  authorId?: string;
  beforeMessageId?: string;
  limit?: number;
}

/** The search answer in any of the shapes the service may use; the search panel normalises it. */
export type MessageSearchAnswer =
  | unknown[]
  | {
      messages?: unknown[];
      results?: unknown[];
      items?: unknown[];
      beforeMessageId?: string | null;
      nextCursor?: string | null;
      cursor?: string | null;
    };

export interface AttachmentAccessUrl {
  url: string;
}

export interface VoiceGrantParticipant {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
}

/** Answer of a voice join: where and with what token to reach the media server. */
export interface VoiceJoinGrant {
  url: string;
  token: string;
  participants?: VoiceGrantParticipant[];
  canPublishMicrophone?: boolean;
  canShareScreen?: boolean;
}

export interface CreateGroupConversationRequest {
  memberUserIds: string[];
  name?: string;
}

export interface AddConversationMembersRequest {
  userIds: string[];
  name?: string;
}

export type MarkReadRequest =
  | { notificationIds: string[] }
  | { channelId: string }
  | { conversationId: string }
  | { markAll: true };
