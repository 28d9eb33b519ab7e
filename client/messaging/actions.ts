// What the channel view does: load pages, send, run commands, report what was read.
// Sending: the hub's NewMessage normally lists a sent message; the
// answer is listed as well, so a message sent while the hub reconnects shows at once.
// The store drops the second arrival by id, so it shows exactly once.
import { describeError, messageApi, type ExecuteCommandRequest, type SendChannelMessageRequest } from '../foundation/api';
import type { MessageSearchAnswer, MessageSearchQuery, PinsAnswer } from '../foundation/api/types';
import { t } from '../foundation/i18n';
import { toast } from '../foundation/shell/toastStore';
import type { ChannelMessage } from '../foundation/records';
import { useChannelMessageStore, type JumpTarget } from '../foundation/stores';

export const PAGE_SIZE = 50;
export const CONTEXT_SIDE = 25;

export async function sendChannelMessage(channelId: string, body: SendChannelMessageRequest): Promise<ChannelMessage> {
  const message = await messageApi.send(channelId, body);
  if (message && typeof message.id === 'string' && message.id) {
    useChannelMessageStore.getState().appendMessage({ ...message, channelId: message.channelId || channelId });
  }
  return message;
}

/** Runs a slash command in a channel; its result arrives through the hub. */
export async function executeChannelCommand(channelId: string, body: ExecuteCommandRequest): Promise<void> {
  await messageApi.executeCommand(channelId, body);
}

/** Reports the newest message seen in a channel. */
export function postReadState(channelId: string, lastReadMessageId: string) {
  return messageApi.updateReadState(channelId, lastReadMessageId);
}

/**
 * A jump window holding a full side of newer messages may stop short of the live end: the timeline then
 * treats it as detached (no read state, no appending after the hidden gap).
 */
export function jumpWindowDetached(messages: readonly { id: string }[], targetId: string): boolean {
  const index = messages.findIndex((m) => m.id === targetId);
  return index >= 0 && messages.length - index - 1 >= CONTEXT_SIDE;
}

// Newest pages asked for ahead of the channel's view (the first server's channel at start-up): the
// view's opening load takes the page instead of asking again. A page no view took soon is dropped,
// since off screen the list is only a cache and a later opening must load anew.
const prefetched = new Map<string, Promise<void>>();
const PREFETCH_KEPT_MS = 10_000;

export function prefetchChannelPage(channelId: string): void {
  if (prefetched.has(channelId)) return;
  const loading = loadChannelMessages(channelId, null);
  prefetched.set(channelId, loading);
  void loading.then(() =>
    setTimeout(() => {
      if (prefetched.get(channelId) === loading) prefetched.delete(channelId);
    }, PREFETCH_KEPT_MS),
  );
}

/** Newest page, or the window around a jump target; written under the channel it was asked for. */
export async function loadChannelMessages(channelId: string, target: JumpTarget | null): Promise<void> {
  const ahead = target ? undefined : prefetched.get(channelId);
  if (ahead) {
    prefetched.delete(channelId);
    return ahead;
  }
  const store = () => useChannelMessageStore.getState();
  store().setLoading(channelId, true);
  store().setJumpLoading(!!target);
  let jumped = false;
  try {
    if (target) {
      try {
        const context = await messageApi.getMessageContext(channelId, target.messageId, { before: CONTEXT_SIDE, after: CONTEXT_SIDE });
        store().setMessages(channelId, context.messages, !!context.hasOlder, context.messages[0]?.id ?? null);
        store().setDetached(channelId, jumpWindowDetached(context.messages, context.messageId ?? target.messageId) ? 'window' : null);
        store().clearPendingJumpTarget();
        store().setHighlightedMessageId(context.messageId ?? target.messageId);
        jumped = true;
        return;
      } catch (error) {
        console.warn('[messaging] jump context load failed', error);
        store().clearPendingJumpTarget();
        store().setHighlightedMessageId(null);
      }
    }
    try {
      const page = await messageApi.getMessages(channelId, { limit: PAGE_SIZE });
      // Merged, not replaced: a message that arrived live while the page was on its way is newer than it.
      store().mergeNewestPage(channelId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
      store().setDetached(channelId, null);
    } catch (error) {
      console.warn('[messaging] history load failed', error);
    }
  } finally {
    store().setLoading(channelId, false);
    if (!jumped) store().setJumpLoading(false);
  }
}

/** The page before the oldest loaded message, unless a load runs or nothing older exists. */
export async function loadOlderMessages(channelId: string): Promise<void> {
  const state = useChannelMessageStore.getState();
  const cursor = state.oldestId[channelId];
  if (state.loading[channelId] || !state.hasMore[channelId] || !cursor) return;
  state.setLoading(channelId, true);
  try {
    const page = await messageApi.getMessages(channelId, { before: cursor, limit: PAGE_SIZE });
    useChannelMessageStore.getState().prependMessages(channelId, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
  } catch (error) {
    console.warn('[messaging] older page load failed', error);
  } finally {
    useChannelMessageStore.getState().setLoading(channelId, false);
  }
}


/** Pins or unpins; an empty answer still records the new state. Returns whether it changed. */
export async function togglePin(message: ChannelMessage): Promise<boolean> {
  const pinning = !message.pinnedAt;
  try {
    const answer = pinning ? await messageApi.pin(message.channelId, message.id) : await messageApi.unpin(message.channelId, message.id);
    const stored = answer && typeof answer.id === 'string' ? answer : { ...message, pinnedAt: pinning ? new Date().toISOString() : null };
    useChannelMessageStore.getState().updateMessage({ ...stored, channelId: stored.channelId || message.channelId });
    toast.success(t(pinning ? 'chat.pinned' : 'chat.unpinned'));
    return true;
  } catch (error) {
    toast.error(describeError(error, 'chat.pinUpdateFailed'));
    return false;
  }
}

export function loadPins(channelId: string): Promise<PinsAnswer> {
  return messageApi.getPins(channelId);
}

export function searchMessages(channelId: string, query: MessageSearchQuery): Promise<MessageSearchAnswer> {
  return messageApi.search(channelId, query);
}

/** Opens the channel around a message and highlights it (pins and search results). */
export function jumpToMessage(message: Pick<ChannelMessage, 'id' | 'channelId'>, serverId: string | null): void {
  useChannelMessageStore.getState().queueJumpTarget({ serverId, channelId: message.channelId, messageId: message.id, source: 'reply' });
}
