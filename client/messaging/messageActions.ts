// Editing, deleting and reporting a message of a channel or a conversation: the scope picks the
// endpoints and the store.
import { AxiosError } from 'axios';
import { conversationApi, describeError, messageApi } from '../foundation/api';
import { t } from '../foundation/i18n';
import type { ChannelMessage, ConversationMessage } from '../foundation/records';
import { toast } from '../foundation/shell/toastStore';
import { useChannelMessageStore, useConversationStore } from '../foundation/stores';
import { reportBody } from './rowActionRules';

export type MessageScope = { kind: 'channel'; channelId: string } | { kind: 'conversation'; conversationId: string };

export type AnyMessage = ChannelMessage | ConversationMessage;

export const scopeOf = (message: AnyMessage): MessageScope =>
  typeof (message as ConversationMessage).conversationId === 'string'
    ? { kind: 'conversation', conversationId: (message as ConversationMessage).conversationId }
    : { kind: 'channel', channelId: (message as ChannelMessage).channelId };

function storeMessage(scope: MessageScope, answer: AnyMessage): void {
  if (scope.kind === 'channel') {
    useChannelMessageStore.getState().updateMessage({ ...(answer as ChannelMessage), channelId: scope.channelId });
  } else {
    useConversationStore.getState().updateMessage({ ...(answer as ConversationMessage), conversationId: scope.conversationId });
  }
}

/**
 * Saves an edited text (already encoded); an unchanged text sends nothing. Answers whether the
 * edit is over (saved or unchanged); a failure shows its toast and keeps the edit open.
 */
export async function saveMessageEdit(message: AnyMessage, encoded: string): Promise<boolean> {
  const content = encoded.trim();
  if (content === message.content.trim()) return true;
  const scope = scopeOf(message);
  try {
    const answer =
      scope.kind === 'channel'
        ? await messageApi.edit(scope.channelId, message.id, { content })
        : await conversationApi.editMessage(scope.conversationId, message.id, { content });
    storeMessage(scope, answer && typeof answer.id === 'string' ? answer : { ...message, content, editedAt: new Date().toISOString() });
    return true;
  } catch (error) {
    console.warn('[messaging] edit failed', error);
    toast.error(t('chat.editFailed'));
    return false;
  }
}

/**
 * Asks, then deletes; the message leaves the store once the service took it (its files go with it
 * on the service). A failure leaves it in place and says so.
 */
export async function deleteMessageAfterConfirm(message: AnyMessage): Promise<boolean> {
  if (!window.confirm(t('chat.deleteConfirm'))) return false;
  const scope = scopeOf(message);
  try {
    if (scope.kind === 'channel') {
      await messageApi.delete(scope.channelId, message.id);
      useChannelMessageStore.getState().deleteMessage(scope.channelId, message.id);
    } else {
      await conversationApi.deleteMessage(scope.conversationId, message.id);
      useConversationStore.getState().deleteMessage(scope.conversationId, message.id);
    }
    return true;
  } catch (error) {
    // Said rather than left silent: the message stays, and the user should know why.
    toast.error(describeError(error));
    return false;
  }
}

/** Sends a report; answers whether the dialog may close (sent, or sent before). */
export async function reportMessage(message: AnyMessage, reason: string): Promise<boolean> {
  const scope = scopeOf(message);
  const body = reportBody(reason);
  try {
    if (scope.kind === 'channel') await messageApi.report(scope.channelId, message.id, body.reason);
    else await conversationApi.reportMessage(scope.conversationId, message.id, body.reason);
    toast.success(t('chat.reportSent'));
    return true;
  } catch (error) {
    if (error instanceof AxiosError && error.response?.status === 409) {
      toast.info(t('chat.reportAlreadySent'));
      return true;
    }
    toast.error(describeError(error, 'chat.reportFailed'));
    return false;
  }
}
