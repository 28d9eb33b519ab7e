import { create } from 'zustand';
import type { ChannelMessage, Reaction } from '../records';
import { registerStoreReset } from '../session/resetRegistry';
import { patch, removeEntry, setEntry, type IdMap } from './shared';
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

export type JumpSource = 'reply' | 'notification' | (string & {});

export interface JumpTarget {
  serverId?: string | null;
  channelId: string;
  messageId: string;
  source: JumpSource;
}

/**
 * A jump window short of the live end: 'window' while nothing newer arrived, 'newer' once a message did
 * (it is not appended after the hidden gap; the view loads the newest page instead).
 */
export type DetachedState = 'window' | 'newer';

export interface ChannelMessageStoreState {
  messages: IdMap<MessageList<ChannelMessage>>;
  hasMore: IdMap<boolean>;
  oldestId: IdMap<string | null>;
  loading: IdMap<boolean>;
  replyTargets: IdMap<ChannelMessage | null>;
  pendingJumpTarget: JumpTarget | null;
  highlightedMessageId: string | null;
  jumpLoading: boolean;
  detached: IdMap<DetachedState>;
}

export interface ChannelMessageStoreActions {
  setMessages(channelId: string, list: ChannelMessage[], hasMore: boolean, oldestId: string | null): void;
  prependMessages(channelId: string, older: ChannelMessage[], hasMore: boolean, oldestId: string | null): void;
  appendMessage(message: ChannelMessage): void;
  updateMessage(message: ChannelMessage): void;
  setMessageReactions(channelId: string, messageId: string, reactions: Reaction[]): void;
  deleteMessage(channelId: string, messageId: string): void;
  updateAuthorProfile(userId: string, fields: AuthorProfileFields): void;
  /** Folds a re-fetched newest page into a loaded timeline (after a lost connection). */
  mergeNewestPage(channelId: string, page: ChannelMessage[], hasMore: boolean, oldestId: string | null): void;
  setLoading(channelId: string, loading: boolean): void;
  setReplyTarget(channelId: string, message: ChannelMessage | null): void;
  clearReplyTarget(channelId: string): void;
  queueJumpTarget(target: JumpTarget): void;
  clearPendingJumpTarget(): void;
  setHighlightedMessageId(id: string | null): void;
  setJumpLoading(flag: boolean): void;
  setDetached(channelId: string, state: DetachedState | null): void;
  reset(): void;
}

export type ChannelMessageStore = ChannelMessageStoreState & ChannelMessageStoreActions;

const initialState = (): ChannelMessageStoreState => ({
  messages: {},
  hasMore: {},
  oldestId: {},
  loading: {},
  replyTargets: {},
  pendingJumpTarget: null,
  highlightedMessageId: null,
  jumpLoading: false,
  detached: {},
});

function sameTarget(a: JumpTarget | null, b: JumpTarget): boolean {
  return (
    !!a &&
    (a.serverId ?? null) === (b.serverId ?? null) &&
    a.channelId === b.channelId &&
    a.messageId === b.messageId &&
    a.source === b.source
  );
}

export const useChannelMessageStore = create<ChannelMessageStore>()((set) => {
  const withList = (s: ChannelMessageStore, channelId: string, next: MessageList<ChannelMessage> | null) =>
    next ? { ...s, messages: setEntry(s.messages, channelId, next) } : s;

  return {
    ...initialState(),

    setMessages: (channelId, list, hasMore, oldestId) => set((s) => patch(s, pageFields(s, channelId, MessageList.from(list), hasMore, oldestId))),
    prependMessages: (channelId, older, hasMore, oldestId) =>
      set((s) => patch(s, pageFields(s, channelId, prependUnique(s.messages[channelId], older), hasMore, oldestId))),
    appendMessage: (message) =>
      set((s) =>
        s.detached[message.channelId]
          ? patch(s, { detached: setEntry(s.detached, message.channelId, 'newer') })
          : withList(s, message.channelId, appendUnique(s.messages[message.channelId], message)),
      ),
    updateMessage: (message) =>
      set((s) => withList(s, message.channelId, replaceById(s.messages[message.channelId], message))),
    setMessageReactions: (channelId, messageId, reactions) =>
      set((s) => withList(s, channelId, withReactions(s.messages[channelId], messageId, reactions))),
    deleteMessage: (channelId, messageId) =>
      set((s) => withList(s, channelId, withoutMessage(s.messages[channelId], messageId))),
    updateAuthorProfile: (userId, fields) =>
      set((s) => {
        let messages = s.messages;
        for (const channelId of Object.keys(s.messages)) {
          const next = s.messages[channelId].mapItems((m) => withAuthorProfile(m, userId, fields));
          if (next !== s.messages[channelId]) messages = setEntry(messages, channelId, next);
        }
        let replyTargets = s.replyTargets;
        for (const channelId of Object.keys(s.replyTargets)) {
          const target = s.replyTargets[channelId];
          const next = target ? withAuthorProfile(target, userId, fields) : target;
          if (next !== target) replyTargets = setEntry(replyTargets, channelId, next);
        }
        return patch(s, { messages, replyTargets });
      }),
    mergeNewestPage: (channelId, page, hasMore, oldestId) =>
      set((s) => {
        const merged = mergeNewestPage(s.messages[channelId], page);
        if (merged.keepsPaging) return patch(s, { messages: setEntry(s.messages, channelId, merged.messages) });
        return patch(s, pageFields(s, channelId, merged.messages, hasMore, oldestId));
      }),
    setLoading: (channelId, loading) =>
      set((s) => ((s.loading[channelId] ?? false) === loading ? s : { ...s, loading: { ...s.loading, [channelId]: loading } })),
    setReplyTarget: (channelId, message) => set((s) => patch(s, { replyTargets: setEntry(s.replyTargets, channelId, message) })),
    clearReplyTarget: (channelId) =>
      set((s) => (s.replyTargets[channelId] == null ? s : { ...s, replyTargets: { ...s.replyTargets, [channelId]: null } })),
    queueJumpTarget: (target) =>
      set((s) =>
        sameTarget(s.pendingJumpTarget, target) && s.jumpLoading ? s : { ...s, pendingJumpTarget: target, jumpLoading: true },
      ),
    clearPendingJumpTarget: () => set((s) => patch(s, { pendingJumpTarget: null })),
    setHighlightedMessageId: (id) => set((s) => patch(s, { highlightedMessageId: id })),
    setJumpLoading: (flag) => set((s) => patch(s, { jumpLoading: flag })),
    setDetached: (channelId, state) =>
      set((s) => patch(s, { detached: state ? setEntry(s.detached, channelId, state) : removeEntry(s.detached, channelId) })),
    reset: () => set((s) => ({ ...s, ...initialState() })),
  };
});

registerStoreReset('channelMessages', () => useChannelMessageStore.getState().reset());
