// Shapes of the service's JSON as the client uses them. Identifiers are strings,
// times are ISO-8601 strings, "| null" marks fields the service may send as null.

export type PresenceStatus = 'online' | 'idle' | 'dnd' | 'offline';

export type PermissionName = string;

export interface ServerSummary {
  id: string;
  name: string;
  ownerId: string;
  iconUrl: string | null;
  backgroundUrl: string | null;
  memberCount: number;
  createdAt: string;
  /** Permissions the current user holds server-wide. */
  currentUserPermissions: PermissionName[];
}

export interface ChannelCategory {
  id: string;
  serverId: string;
  name: string;
  position: number;
}

export type ChannelType = 'text' | 'voice';

export interface Channel {
  id: string;
  serverId: string;
  name: string;
  type: ChannelType;
  topic: string | null;
  /** Null for channels outside any category. */
  categoryId: string | null;
  position: number;
  currentUserPermissions?: PermissionName[];
  /** The current user's permissions in this channel after overwrites. */
  effectivePermissions?: PermissionName[];
}

export interface Member {
  userId: string;
  username: string;
  displayName: string;
  /** Shown instead of displayName when present. */
  nickname: string | null;
  avatarUrl: string | null;
  status: PresenceStatus | string;
  roleIds: string[];
  isBot: boolean;
  /** Server voice mute. */
  isMuted: boolean;
  /** Server text mute. */
  isTextMuted: boolean;
  /** A timeout is active while this lies in the future. */
  timedOutUntil: string | null;
  mentionsEnabled: boolean;
  joinedAt: string;
}

export interface MemberDirectoryPage {
  members: Member[];
  nextCursor: string | null;
}

export interface MemberDirectoryState {
  nextCursor: string | null;
  loading: boolean;
}

export interface Role {
  id: string;
  name: string;
  colorHex: string | null;
  permissions: PermissionName[];
  /** Higher ranks first. */
  position: number;
  /** True for the everyone role. */
  isSystemDefault: boolean;
  displaySeparately: boolean;
  mentionable: boolean;
}

export interface SlashCommandOption {
  name: string;
  required: boolean;
}

export interface SlashCommand {
  id: string;
  name: string;
  description: string;
  botDisplayName: string;
  botAvatarUrl: string | null;
  options: SlashCommandOption[];
}

export interface Attachment {
  id: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  isImage: boolean;
  /** Fallback address; views fetch a current one. */
  url: string;
}

export interface ReactionCustomEmoji {
  id: string;
  name: string;
  imageUrl: string;
  isAnimated: boolean;
}

export interface Reaction {
  key: string;
  kind: 'unicode' | 'custom';
  unicodeEmoji: string | null;
  customEmoji: ReactionCustomEmoji | null;
  count: number;
  reactedByCurrentUser: boolean;
}

export interface ReplyReference {
  authorId: string;
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  content: string;
  isDeleted: boolean;
}

export interface LinkPreview {
  url: string;
  title: string | null;
  description: string | null;
  siteName: string | null;
  imageUrl: string | null;
}

interface MessageBase {
  id: string;
  authorId: string;
  authorUsername?: string;
  authorDisplayName: string;
  authorAvatarUrl: string | null;
  /** Text with mention tokens. */
  content: string;
  createdAt: string;
  editedAt: string | null;
  isDeleted: boolean;
  pinnedAt: string | null;
  replyTo: ReplyReference | null;
  attachments: Attachment[];
  reactions: Reaction[];
  linkPreview: LinkPreview | null;
}

export interface ChannelMessage extends MessageBase {
  channelId: string;
}

export interface ConversationMessage extends MessageBase {
  conversationId: string;
}

/** One page of a timeline as the service returns it. */
export interface MessagePage<M> {
  messages: M[];
  hasMore: boolean;
  oldestId: string | null;
}

export interface ReadStateSnapshot {
  channelId: string;
  unreadCount: number;
  firstUnreadAt: string | null;
  firstUnreadMessageId: string | null;
  lastReadAt: string | null;
  lastReadMessageId: string | null;
}

export type ConversationType = 'direct' | 'group';

export interface ConversationMember {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: PresenceStatus | string;
  isOwner: boolean;
}

export interface ConversationLastMessage {
  authorId: string;
  authorDisplayName: string;
  content: string;
  [field: string]: unknown;
}

export interface ConversationSummary {
  id: string;
  type: ConversationType;
  name: string | null;
  members: ConversationMember[];
  lastMessage: ConversationLastMessage | null;
  lastMessageAt: string | null;
  updatedAt: string;
}

export interface FriendEntry {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: PresenceStatus | string;
  directConversationId: string | null;
  friendsSince: string;
}

export interface FriendRequestUser {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: PresenceStatus | string;
}

export interface FriendRequest {
  /** The request's id, used by accept, reject and cancel. */
  friendshipId: string;
  createdAt: string;
  user: FriendRequestUser;
}

export interface BlockedUser {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  blockedAt: string;
}

export interface FriendsOverview {
  friends: FriendEntry[];
  incomingRequests: FriendRequest[];
  outgoingRequests: FriendRequest[];
  blockedUsers: BlockedUser[];
  blockedByUsers: BlockedUser[];
}

export type RelationshipState = 'none' | 'friends' | 'incoming' | 'outgoing' | 'blocked' | 'rejected';

export interface UserSearchResult {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: PresenceStatus | string;
  relationshipState: RelationshipState;
  /** Set for incoming and outgoing requests. */
  friendshipId: string | null;
}

export interface VoiceParticipant {
  userId: string;
  displayName: string;
  avatarUrl: string | null;
  isMuted: boolean;
  isSpeaking: boolean;
  isScreenSharing: boolean;
  screenShareLabel: string | null;
}

/** Occupancy of one voice room as the service reports it. */
export interface VoiceRoomState {
  channelId: string;
  participants: { userId: string; displayName: string; avatarUrl: string | null }[];
}

export type NotificationCategory =
  | 'channelTag'
  | 'reply'
  | 'reaction'
  | 'friendRequest'
  | 'friendAccepted'
  | 'conversation'
  | 'conversationVoicePing'
  | 'system';

export interface ClientNotification {
  id: string;
  type: NotificationCategory;
  /** The service's own type string. */
  rawType: string;
  friendshipId?: string | null;
  serverId?: string | null;
  serverName?: string | null;
  channelId?: string | null;
  channelName?: string | null;
  messageId?: string | null;
  conversationId?: string | null;
  conversationName?: string | null;
  conversationMessageId?: string | null;
  actorId: string | null;
  actorDisplayName: string | null;
  actorAvatarUrl: string | null;
  title: string;
  body: string;
  preview: string;
  isRead: boolean;
  createdAt: string;
  readAt: string | null;
}

/** A notification as the service sends it (REST list and hub event). */
export interface ServiceNotification {
  id: string;
  type: string;
  friendshipId?: string | null;
  serverId?: string | null;
  serverName?: string | null;
  channelId?: string | null;
  channelName?: string | null;
  messageId?: string | null;
  conversationId?: string | null;
  conversationName?: string | null;
  conversationMessageId?: string | null;
  actor?: { id?: string | null; userId?: string | null; displayName?: string | null; avatarUrl?: string | null } | null;
  title?: string | null;
  body?: string | null;
  isRead?: boolean;
  createdAt: string;
  readAt?: string | null;
}

export type ChannelTagCounts = Record<string, number>;

export interface NotificationCenterSnapshot {
  notifications: ClientNotification[];
  channelTagCounts: ChannelTagCounts;
  unreadCount: number;
  /** Where the next older page starts; null or absent when the list is complete. */
  nextCursor?: string | null;
}

/** One page of the notification list, newest first. */
export interface NotificationPage {
  notifications: ClientNotification[];
  nextCursor: string | null;
}

export interface TypingEntry {
  /** The channel id, or the conversation id for conversations. */
  channelId: string;
  userId: string;
  username: string;
  displayName: string;
}

export interface CustomEmoji {
  id: string;
  name: string;
  imageUrl: string;
  isAnimated: boolean;
  isExternal?: boolean;
  sourceServerName?: string | null;
}
