// Reaction changes for channel and conversation messages: the scope picks the endpoints and the store.
import { conversationApi, describeError, messageApi } from '../../foundation/api';
import type { ReactionDetails } from '../../foundation/api/types';
import type { CustomEmoji, Reaction, ReactionCustomEmoji } from '../../foundation/records';
import { toast } from '../../foundation/shell/toastStore';
import { loadMyEmojis, loadServerEmojis, useChannelMessageStore, useConversationStore } from '../../foundation/stores';
import { hasOwnReaction, mergeOwnReaction } from './merge';
import type { ReactionTarget } from './emoji';

export type ReactionScope = { kind: 'channel'; channelId: string; serverId: string } | { kind: 'conversation'; conversationId: string };

function currentReactions(scope: ReactionScope, messageId: string): Reaction[] {
  const list =
    scope.kind === 'channel'
      ? useChannelMessageStore.getState().messages[scope.channelId]
      : useConversationStore.getState().messages[scope.conversationId];
  return list?.find((m) => m.id === messageId)?.reactions ?? [];
}

function writeReactions(scope: ReactionScope, messageId: string, reactions: Reaction[]): void {
  if (scope.kind === 'channel') useChannelMessageStore.getState().setMessageReactions(scope.channelId, messageId, reactions);
  else useConversationStore.getState().setConversationMessageReactions(scope.conversationId, messageId, reactions);
}

const api = (scope: ReactionScope) =>
  scope.kind === 'channel'
    ? {
        add: (id: string, t: ReactionTarget) => messageApi.addReaction(scope.channelId, id, t),
        remove: (id: string, t: ReactionTarget) => messageApi.removeReaction(scope.channelId, id, t),
        details: (id: string, t: ReactionTarget) => messageApi.getReactionDetails(scope.channelId, id, t),
        clear: (id: string) => messageApi.clearAllReactions(scope.channelId, id),
      }
    : {
        add: (id: string, t: ReactionTarget) => conversationApi.addReaction(scope.conversationId, id, t),
        remove: (id: string, t: ReactionTarget) => conversationApi.removeReaction(scope.conversationId, id, t),
        details: (id: string, t: ReactionTarget) => conversationApi.getReactionDetails(scope.conversationId, id, t),
        clear: (id: string) => conversationApi.clearAllReactions(scope.conversationId, id),
      };

/**
 * Adds the user's reaction, or removes it when they already hold it. The answer's list wins; without one the
 * change is merged into the list as it is when the answer arrives (a hub update may have come first).
 */
export async function toggleOwnReaction(
  scope: ReactionScope,
  messageId: string,
  target: ReactionTarget,
  customEmoji: ReactionCustomEmoji | null = null,
  forceRemove = false,
): Promise<boolean> {
  const remove = forceRemove || hasOwnReaction(currentReactions(scope, messageId), target);
  try {
    const answer = remove ? await api(scope).remove(messageId, target) : await api(scope).add(messageId, target);
    const reactions = Array.isArray(answer?.reactions)
      ? answer.reactions
      : mergeOwnReaction(currentReactions(scope, messageId), target, remove, customEmoji);
    writeReactions(scope, messageId, reactions);
    return true;
  } catch (error) {
    toast.error(describeError(error, 'chat.reactionApplyFailed'));
    return false;
  }
}

export function loadReactionDetails(scope: ReactionScope, messageId: string, target: ReactionTarget): Promise<ReactionDetails> {
  return api(scope).details(messageId, target);
}

/** Removes one person's reaction (channel messages; the own row in conversations goes through the own removal). */
export async function removeUserReaction(scope: ReactionScope, messageId: string, userId: string, target: ReactionTarget): Promise<boolean> {
  if (scope.kind === 'conversation') return toggleOwnReaction(scope, messageId, target, null, true);
  try {
    const answer = await messageApi.removeUserReaction(scope.channelId, messageId, userId, target);
    if (Array.isArray(answer?.reactions)) writeReactions(scope, messageId, answer.reactions);
    return true;
  } catch (error) {
    toast.error(describeError(error, 'chat.reactionRemoveFailed'));
    return false;
  }
}

export async function clearAllReactions(scope: ReactionScope, messageId: string): Promise<boolean> {
  try {
    await api(scope).clear(messageId);
    writeReactions(scope, messageId, []);
    return true;
  } catch (error) {
    toast.error(describeError(error, 'chat.reactionsClearFailed'));
    return false;
  }
}

/** Loads the custom emoji a scope may use into the catalogue: the server's for channels, the user's for conversations. */
export function loadCustomEmoji(scope: ReactionScope): Promise<CustomEmoji[]> {
  return scope.kind === 'channel' ? loadServerEmojis(scope.serverId) : loadMyEmojis();
}
