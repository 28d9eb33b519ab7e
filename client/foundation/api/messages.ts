import type { ChannelMessage, MessagePage, ReadStateSnapshot } from '../records';
import { path } from './path';
import { del, get, patch, post, put } from './request';
import type {
  AttachmentAccessUrl,
  EditMessageRequest,
  ExecuteCommandRequest,
  MessageContext,
  MessageContextQuery,
  MessagePageQuery,
  MessageSearchAnswer,
  MessageSearchQuery,
  PinsAnswer,
  ReactionDetails,
  ReactionTarget,
  ReactionsResult,
  SendChannelMessageRequest,
  UploadRequest,
  UploadSession,
  VoiceJoinGrant,
} from './types';

export const messageApi = {
  getMessages: async (channelId: string, query: MessagePageQuery = {}): Promise<MessagePage<ChannelMessage>> =>
    get(path`/channels/${channelId}/messages`, {
      ...(query.before ? { before: query.before } : {}),
      limit: query.limit ?? 50,
    }),
  getMessageContext: async (
    channelId: string,
    messageId: string,
    query: MessageContextQuery = {},
  ): Promise<MessageContext<ChannelMessage>> =>
    get(path`/channels/${channelId}/messages/${messageId}/context`, {
      before: query.before ?? 25,
      after: query.after ?? 25,
    }),
  send: async (channelId: string, body: SendChannelMessageRequest): Promise<ChannelMessage> =>
    post(path`/channels/${channelId}/messages`, body),
  executeCommand: async (channelId: string, body: ExecuteCommandRequest): Promise<void> => {
    await post(path`/channels/${channelId}/interactions/commands`, body);
  },
  edit: async (channelId: string, messageId: string, body: EditMessageRequest): Promise<ChannelMessage> =>
    patch(path`/channels/${channelId}/messages/${messageId}`, body),
  delete: async (channelId: string, messageId: string): Promise<void> => {
    await del(path`/channels/${channelId}/messages/${messageId}`);
  },
  /** A 409 answer means the message was already reported. */
  report: async (channelId: string, messageId: string, reason: string | null): Promise<void> => {
    await post(path`/channels/${channelId}/messages/${messageId}/report`, { reason });
  },
  createAttachmentUploadSession: async (channelId: string, file: UploadRequest): Promise<UploadSession> =>
    post(path`/channels/${channelId}/messages/attachments/upload-session`, file),
  /** A short-lived download address. */
  getAttachmentAccessUrl: async (channelId: string, messageId: string, attachmentId: string): Promise<AttachmentAccessUrl> =>
    get(path`/channels/${channelId}/messages/${messageId}/attachments/${attachmentId}/access-url`),

  clearAllReactions: async (channelId: string, messageId: string): Promise<void> => {
    await del(path`/channels/${channelId}/messages/${messageId}/reactions`);
  },
  getReactionDetails: async (channelId: string, messageId: string, target: ReactionTarget): Promise<ReactionDetails> =>
    get(path`/channels/${channelId}/messages/${messageId}/reactions/details`, target),
  addReaction: async (channelId: string, messageId: string, target: ReactionTarget): Promise<ReactionsResult> =>
    put(path`/channels/${channelId}/messages/${messageId}/reactions/me`, target),
  removeReaction: async (channelId: string, messageId: string, target: ReactionTarget): Promise<ReactionsResult> =>
    del(path`/channels/${channelId}/messages/${messageId}/reactions/me`, target),
  removeUserReaction: async (
    channelId: string,
    messageId: string,
    userId: string,
    target: ReactionTarget,
  ): Promise<ReactionsResult> => del(path`/channels/${channelId}/messages/${messageId}/reactions/users/${userId}`, target),

  getReadState: async (channelId: string): Promise<ReadStateSnapshot> => get(path`/channels/${channelId}/read-state`),
  updateReadState: async (channelId: string, lastReadMessageId: string): Promise<ReadStateSnapshot> =>
    put(path`/channels/${channelId}/read-state`, { lastReadMessageId }),

  getPins: async (channelId: string): Promise<PinsAnswer> => get(path`/channels/${channelId}/pins`),
  /** The updated message; the service may answer with nothing. */
  pin: async (channelId: string, messageId: string): Promise<ChannelMessage | null> =>
    (await put<ChannelMessage | ''>(path`/channels/${channelId}/messages/${messageId}/pin`)) || null,
  unpin: async (channelId: string, messageId: string): Promise<ChannelMessage | null> =>
    (await del<ChannelMessage | ''>(path`/channels/${channelId}/messages/${messageId}/pin`)) || null,
  search: async (channelId: string, query: MessageSearchQuery): Promise<MessageSearchAnswer> =>
    get(path`/channels/${channelId}/messages/search`, {
      q: query.q,
      ...(query.authorId ? { authorId: query.authorId } : {}),
      ...(query.beforeMessageId ? { beforeMessageId: query.beforeMessageId } : {}),
      ...(query.limit !== undefined ? { limit: query.limit } : {}),
    }),
};

/** Voice rooms of server channels. */
export const channelVoiceApi = {
  join: async (channelId: string): Promise<VoiceJoinGrant> => post(path`/channels/${channelId}/voice/join`),
  leave: async (channelId: string): Promise<void> => {
    await post(path`/channels/${channelId}/voice/leave`);
  },
};
