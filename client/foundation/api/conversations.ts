import type { ConversationMessage, ConversationSummary, MessagePage, VoiceRoomState } from '../records';
import { path } from './path';
import { del, get, patch, post, put } from './request';
import type {
  AddConversationMembersRequest,
  CreateGroupConversationRequest,
  EditMessageRequest,
  MessageContext,
  MessageContextQuery,
  MessagePageQuery,
  ReactionDetails,
  ReactionTarget,
  ReactionsResult,
  SendConversationMessageRequest,
  VoiceJoinGrant,
} from './types';

function withName<T extends object>(body: T, name: string | undefined): T & { name?: string } {
  return name ? { ...body, name } : body;
}

export const conversationApi = {
  getAll: async (): Promise<ConversationSummary[]> => get('/conversations'),
  getConversation: async (conversationId: string): Promise<ConversationSummary> => get(path`/conversations/${conversationId}`),
  /** The existing direct conversation with that user, or a new one. */
  createDirectConversation: async (userId: string): Promise<ConversationSummary> => post(path`/conversations/direct/${userId}`),
  createGroupConversation: async (body: CreateGroupConversationRequest): Promise<ConversationSummary> =>
    post('/conversations/group', withName({ memberUserIds: body.memberUserIds }, body.name)),
  addMembers: async (conversationId: string, body: AddConversationMembersRequest): Promise<ConversationSummary> =>
    post(path`/conversations/${conversationId}/members`, withName({ userIds: body.userIds }, body.name)),
  /** Removes a member from a group (the owner's right). */
  removeMember: async (conversationId: string, userId: string): Promise<ConversationSummary> =>
    del(path`/conversations/${conversationId}/members/${userId}`),
  /** Leaves a group; the owner's role passes on. */
  leaveGroup: async (conversationId: string): Promise<void> => {
    await del(path`/conversations/${conversationId}/membership`);
  },
  updateConversation: async (conversationId: string, name: string): Promise<ConversationSummary> =>
    patch(path`/conversations/${conversationId}`, { name }),

  getMessages: async (conversationId: string, query: MessagePageQuery = {}): Promise<MessagePage<ConversationMessage>> =>
    get(path`/conversations/${conversationId}/messages`, {
      ...(query.before ? { before: query.before } : {}),
      limit: query.limit ?? 50,
    }),
  getMessageContext: async (
    conversationId: string,
    messageId: string,
    query: MessageContextQuery = {},
  ): Promise<MessageContext<ConversationMessage>> =>
    get(path`/conversations/${conversationId}/messages/${messageId}/context`, {
      before: query.before ?? 25,
      after: query.after ?? 25,
    }),
  sendMessage: async (conversationId: string, body: SendConversationMessageRequest): Promise<ConversationMessage> =>
    post(path`/conversations/${conversationId}/messages`, body),
  editMessage: async (conversationId: string, messageId: string, body: EditMessageRequest): Promise<ConversationMessage> =>
    patch(path`/conversations/${conversationId}/messages/${messageId}`, body),
  deleteMessage: async (conversationId: string, messageId: string): Promise<void> => {
    await del(path`/conversations/${conversationId}/messages/${messageId}`);
  },
  /** A 409 answer means the message was already reported. */
  reportMessage: async (conversationId: string, messageId: string, reason?: string | null): Promise<void> => {
    await post(path`/conversations/${conversationId}/messages/${messageId}/report`, { reason: reason ?? null });
  },

  clearAllReactions: async (conversationId: string, messageId: string): Promise<void> => {
    await del(path`/conversations/${conversationId}/messages/${messageId}/reactions`);
  },
  getReactionDetails: async (conversationId: string, messageId: string, target: ReactionTarget): Promise<ReactionDetails> =>
    get(path`/conversations/${conversationId}/messages/${messageId}/reactions/details`, target),
  addReaction: async (conversationId: string, messageId: string, target: ReactionTarget): Promise<ReactionsResult> =>
    put(path`/conversations/${conversationId}/messages/${messageId}/reactions/me`, target),
  removeReaction: async (conversationId: string, messageId: string, target: ReactionTarget): Promise<ReactionsResult> =>
    del(path`/conversations/${conversationId}/messages/${messageId}/reactions/me`, target),

  joinVoice: async (conversationId: string): Promise<VoiceJoinGrant> => post(path`/conversations/${conversationId}/voice/join`),
  leaveVoice: async (conversationId: string): Promise<void> => {
    await post(path`/conversations/${conversationId}/voice/leave`);
  },
  getVoiceParticipants: async (conversationId: string): Promise<VoiceRoomState['participants']> =>
    get(path`/conversations/${conversationId}/voice/participants`),
  pingVoice: async (conversationId: string): Promise<void> => {
    await post(path`/conversations/${conversationId}/voice/ping`);
  },
};
