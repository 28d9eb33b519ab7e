import { create } from 'zustand';
import type { ConversationMessage, ConversationSummary, Reaction } from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { mapList, mergeDefined, patch, setEntry, type IdMap } from './shared';
import {
  pageFields,
  appendUnique,
  mergeNewestPage,
  prependUnique,
  replaceById,
  withAuthorProfile,
  withoutMessage,
  withReactions,
  type AuthorProfileFields,
} from './timeline';
import { MessageList } from './messageList';

export interface ConversationStoreState {
  activeConversationId: string | null;
  summaries: IdMap<ConversationSummary>;
  messages: IdMap<MessageList<ConversationMessage>>;
  hasMore: IdMap<boolean>;
  oldestId: IdMap<string | null>;
  loading: IdMap<boolean>;
}

export interface ConversationStoreActions {
  setActiveConversation(id: string | null): void;
  setConversationSummaries(list: ConversationSummary[]): void;
  upsertConversationSummary(summary: ConversationSummary): void;
  /** Drops a conversation the user left, with its timeline. */
  removeConversation(id: string): void;
  setMessages(conversationId: string, list: ConversationMessage[], hasMore: boolean, oldestId: string | null): void;
  prependMessages(conversationId: string, older: ConversationMessage[], hasMore: boolean, oldestId: string | null): void;
  appendMessage(message: ConversationMessage): void;
  updateMessage(message: ConversationMessage): void;
  setConversationMessageReactions(conversationId: string, messageId: string, reactions: Reaction[]): void;
  deleteMessage(conversationId: string, messageId: string): void;
  /** Folds a re-fetched newest page into a loaded timeline (after a lost connection). */
  mergeNewestPage(conversationId: string, page: ConversationMessage[], hasMore: boolean, oldestId: string | null): void;
  setLoading(conversationId: string, loading: boolean): void;
  updateUserProfile(userId: string, fields: AuthorProfileFields): void;
  reset(): void;
}

export type ConversationStore = ConversationStoreState & ConversationStoreActions;

const initialState = (): ConversationStoreState => ({
  activeConversationId: null,
  summaries: {},
  messages: {},
  hasMore: {},
  oldestId: {},
  loading: {},
});

function summaryWithProfile(summary: ConversationSummary, userId: string, fields: AuthorProfileFields): ConversationSummary {
  const members = summary.members && mapList(summary.members, (member) =>
    member.userId === userId
      ? mergeDefined(member, {
          displayName: fields.authorDisplayName,
          avatarUrl: fields.authorAvatarUrl,
          username: fields.authorUsername,
        })
      : member,
  );
  const last = summary.lastMessage;
  const lastMessage = last && last.authorId === userId ? mergeDefined(last, fields) : last;
  return patch(summary, { members, lastMessage });
}

export const useConversationStore = create<ConversationStore>()((set) => {
  const withList = (s: ConversationStore, id: string, next: MessageList<ConversationMessage> | null) =>
    next ? { ...s, messages: setEntry(s.messages, id, next) } : s;

  return {
    ...initialState(),

    setActiveConversation: (id) => set((s) => patch(s, { activeConversationId: id })),
    setConversationSummaries: (list) =>
      set((s) => {
        const summaries: IdMap<ConversationSummary> = {};
        for (const summary of list) summaries[summary.id] = summary;
        return { ...s, summaries };
      }),
    upsertConversationSummary: (summary) => set((s) => patch(s, { summaries: setEntry(s.summaries, summary.id, summary) })),

    removeConversation: (id) =>
      set((s) => {
        if (!s.summaries[id] && !s.messages[id]) return s;
        const drop = <T,>(map: IdMap<T>): IdMap<T> => {
          if (!(id in map)) return map;
          const next = { ...map };
          delete next[id];
          return next;
        };
        return {
          ...s,
          summaries: drop(s.summaries),
          messages: drop(s.messages),
          hasMore: drop(s.hasMore),
          oldestId: drop(s.oldestId),
          loading: drop(s.loading),
          activeConversationId: s.activeConversationId === id ? null : s.activeConversationId,
        };
      }),

    setMessages: (id, list, hasMore, oldestId) => set((s) => patch(s, pageFields(s, id, MessageList.from(list), hasMore, oldestId))),
    prependMessages: (id, older, hasMore, oldestId) =>
      set((s) => patch(s, pageFields(s, id, prependUnique(s.messages[id], older), hasMore, oldestId))),
    appendMessage: (message) =>
      set((s) => withList(s, message.conversationId, appendUnique(s.messages[message.conversationId], message))),
    updateMessage: (message) =>
      set((s) => withList(s, message.conversationId, replaceById(s.messages[message.conversationId], message))),
    setConversationMessageReactions: (id, messageId, reactions) =>
      set((s) => withList(s, id, withReactions(s.messages[id], messageId, reactions))),
    deleteMessage: (id, messageId) => set((s) => withList(s, id, withoutMessage(s.messages[id], messageId))),
    mergeNewestPage: (id, page, hasMore, oldestId) =>
      set((s) => {
        const merged = mergeNewestPage(s.messages[id], page);
        if (merged.keepsPaging) return patch(s, { messages: setEntry(s.messages, id, merged.messages) });
        return patch(s, pageFields(s, id, merged.messages, hasMore, oldestId));
      }),
    setLoading: (id, loading) =>
      set((s) => ((s.loading[id] ?? false) === loading ? s : { ...s, loading: { ...s.loading, [id]: loading } })),

    updateUserProfile: (userId, fields) =>
      set((s) => {
        let summaries = s.summaries;
        for (const id of Object.keys(s.summaries)) {
          const next = summaryWithProfile(s.summaries[id], userId, fields);
          if (next !== s.summaries[id]) summaries = setEntry(summaries, id, next);
        }
        let messages = s.messages;
        for (const id of Object.keys(s.messages)) {
          const next = s.messages[id].mapItems((m) => withAuthorProfile(m, userId, fields));
          if (next !== s.messages[id]) messages = setEntry(messages, id, next);
        }
        return patch(s, { summaries, messages });
      }),
    reset: () => set((s) => ({ ...s, ...initialState() })),
  };
});

registerStoreReset('conversations', () => useConversationStore.getState().reset());
