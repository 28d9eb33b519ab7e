import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { HubConnection } from '@microsoft/signalr';
import { messageApi } from '../foundation/api';
import { restoreSessionUser, useAuthStore } from '../foundation/session/store';
import { registerEventHandlers } from '../foundation/hub/handlers';
import { useChannelMessageStore, useReadStateStore } from '../foundation/stores';
import { message, messages } from '../testing/fixtures';
import { loadChannelMessages, prefetchChannelPage, sendChannelMessage } from './actions';

Object.assign(globalThis, {
  localStorage: { getItem: () => JSON.stringify({ id: 'me' }), setItem: () => undefined, removeItem: () => undefined },
});

// The real hub handlers, registered on a stand-in connection that only records them.
const handlers = new Map<string, (payload: unknown) => void>();
registerEventHandlers(
  { on: (event: string, fn: (payload: unknown) => void) => void handlers.set(event, fn) } as unknown as HubConnection,
  { leaveServer: () => undefined, leaveChannel: () => undefined },
  () => true,
);
const hubNewMessage = (payload: unknown) => handlers.get('NewMessage')!(payload);

const body = { content: 'hello', replyToMessageId: null, attachments: [] };

beforeEach(() => {
  useChannelMessageStore.getState().reset();
  useReadStateStore.getState().reset();
  useAuthStore.setState({ user: restoreSessionUser({ id: 'me' }), isAuthenticated: true });
  useChannelMessageStore.getState().setMessages('c1', messages(1, 3), false, 'm1');
  vi.restoreAllMocks();
});

describe('a sent message shows exactly once', () => {
  it.each([
    ['the hub event comes first', 'before'],
    ['the answer comes first', 'after'],
    ['no hub event (reconnecting)', 'never'],
  ] as const)('%s', async (_name, hubTiming) => {
    const sent = message('m4', { authorId: 'me', content: 'hello', createdAt: '2026-01-01T10:04:00.000Z' });
    let answer!: (m: typeof sent) => void;
    vi.spyOn(messageApi, 'send').mockImplementation(() => new Promise((resolve) => (answer = resolve)));

    const sending = sendChannelMessage('c1', body);
    if (hubTiming === 'before') hubNewMessage({ ...sent });
    answer({ ...sent });
    await sending;
    if (hubTiming === 'after') hubNewMessage({ ...sent });

    const ids = useChannelMessageStore.getState().messages.c1.map((m) => m.id);
    expect(ids).toEqual(['m1', 'm2', 'm3', 'm4']);
    // One's own message never counts as unread.
    expect(useReadStateStore.getState().counts.c1 ?? 0).toBe(0);
  });

  it('a failed send lists nothing', async () => {
    vi.spyOn(messageApi, 'send').mockRejectedValue(new Error('offline'));
    await expect(sendChannelMessage('c1', body)).rejects.toThrow('offline');
    expect(useChannelMessageStore.getState().messages.c1).toHaveLength(3);
  });
});

describe('a page asked for ahead of the channel view', () => {
  const page = { messages: messages(1, 2), hasMore: false, oldestId: 'm1' };

  it('is taken by the opening load, which asks nothing more; the next opening loads anew', async () => {
    const getMessages = vi.spyOn(messageApi, 'getMessages').mockResolvedValue(page);
    prefetchChannelPage('c2');
    prefetchChannelPage('c2');
    await loadChannelMessages('c2', null);
    expect(getMessages).toHaveBeenCalledTimes(1);
    expect(useChannelMessageStore.getState().messages.c2.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(useChannelMessageStore.getState().loading.c2).toBe(false);

    await loadChannelMessages('c2', null);
    expect(getMessages).toHaveBeenCalledTimes(2);
  });

  it('does not stand in for an opening at a jump target', async () => {
    vi.spyOn(messageApi, 'getMessages').mockResolvedValue(page);
    const context = vi
      .spyOn(messageApi, 'getMessageContext')
      .mockResolvedValue({ messages: messages(5, 6), messageId: 'm5', hasOlder: false } as never);
    prefetchChannelPage('c3');
    await loadChannelMessages('c3', { channelId: 'c3', messageId: 'm5', source: 'reply' });
    expect(context).toHaveBeenCalledTimes(1);
    expect(useChannelMessageStore.getState().highlightedMessageId).toBe('m5');
  });
});
