import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { HubConnection } from '@microsoft/signalr';
import { conversationApi, friendsApi, notificationApi } from '../foundation/api';
import { registerEventHandlers } from '../foundation/hub/handlers';
import type { ConversationMessage, ConversationSummary, FriendsOverview } from '../foundation/records';
import { restoreSessionUser, useAuthStore } from '../foundation/session/store';
import { useConversationStore, useFriendsStore } from '../foundation/stores';
import { message } from '../testing/fixtures';
import { useToastStore } from '../foundation/shell/toastStore';
import { useWorkspaceStore, type DirectContact } from '../foundation/shell/workspaceStore';
import { blockUser, openConversation, removeFriend, sendConversationMessage } from './actions';

Object.assign(globalThis, {
  localStorage: { getItem: () => JSON.stringify({ id: 'me' }), setItem: () => undefined, removeItem: () => undefined },
});

const handlers = new Map<string, (payload: unknown) => void>();
registerEventHandlers(
  { on: (event: string, fn: (payload: unknown) => void) => void handlers.set(event, fn) } as unknown as HubConnection,
  { leaveServer: () => undefined, leaveChannel: () => undefined },
  () => true,
);

const bob: DirectContact = {
  userId: 'bob',
  username: 'bob',
  displayName: 'Bob',
  avatarUrl: null,
  status: 'online',
  directConversationId: null,
  friendsSince: null,
  isFriend: false,
  sharedServers: [],
  sharedServerLabel: 'Ortak sunucu yok',
};
const summary: ConversationSummary = {
  id: 'dm1',
  type: 'direct',
  name: null,
  members: [],
  lastMessage: null,
  lastMessageAt: null,
  updatedAt: '2026-01-01T00:00:00.000Z',
};
// A channel message fixture moved into the conversation.
const { channelId: _channel, ...fields } = message('x1', { authorId: 'me', content: 'hi Bob' });
const sent: ConversationMessage = { ...fields, conversationId: 'dm1' };
const overview = (friends: string[]): FriendsOverview => ({
  friends: friends.map((userId) => ({ userId, username: userId, displayName: userId, avatarUrl: null, status: 'online', directConversationId: null, friendsSince: 'x' })),
  incomingRequests: [],
  outgoingRequests: [],
  blockedUsers: [],
  blockedByUsers: [],
});

beforeEach(() => {
  vi.restoreAllMocks();
  useConversationStore.getState().reset();
  useFriendsStore.getState().reset();
  useWorkspaceStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  useAuthStore.setState({ user: restoreSessionUser({ id: 'me' }), isAuthenticated: true });
});

describe('the first message to a draft contact', () => {
  it('creates the direct conversation, selects it, lists it and shows the message once', async () => {
    useWorkspaceStore.getState().setSelectedDirectContact(bob);
    vi.spyOn(conversationApi, 'createDirectConversation').mockResolvedValue(summary);
    vi.spyOn(friendsApi, 'getOverview').mockResolvedValue(overview([]));
    vi.spyOn(conversationApi, 'sendMessage').mockImplementation(async () => {
      // The hub echo arrives before the answer.
      handlers.get('ConversationMessageCreated')!({ ...sent });
      return { ...sent };
    });

    const id = await sendConversationMessage({ conversationId: null, draft: bob, content: 'hi Bob', linkPreview: null, suppressLinkPreview: false });

    expect(id).toBe('dm1');
    expect(conversationApi.createDirectConversation).toHaveBeenCalledWith('bob');
    expect(conversationApi.sendMessage).toHaveBeenCalledWith('dm1', { content: 'hi Bob' });
    expect(useWorkspaceStore.getState().selectedConversationId).toBe('dm1');
    expect(Object.keys(useConversationStore.getState().summaries)).toEqual(['dm1']);
    expect(useConversationStore.getState().messages.dm1.map((m) => m.id)).toEqual(['x1']);
  });

  it('a refused send refreshes the friends overview and rejects for the composer', async () => {
    const refused = Object.assign(new Error('403'), { response: { status: 403, data: { code: 'messages.direct_message_blocked' } } });
    vi.spyOn(conversationApi, 'sendMessage').mockRejectedValue(refused);
    const refresh = vi.spyOn(friendsApi, 'getOverview').mockResolvedValue(overview([]));
    await expect(
      sendConversationMessage({ conversationId: 'dm1', draft: null, content: 'hi', linkPreview: null, suppressLinkPreview: true }),
    ).rejects.toBe(refused);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(useToastStore.getState().toasts.map((t) => t.type)).toEqual(['error']);
  });
});

describe('opening a conversation while a message is on its way', () => {
  const older = { ...sent, id: 'o1', content: 'before', createdAt: '2025-12-31T00:00:00.000Z' };
  it.each([
    ['an empty page fetched before the send keeps the sent message', [], false, ['x1'], false, null],
    ['an older page goes in front of it and brings its paging', [older], true, ['o1', 'x1'], true, 'o1'],
    ['a page that already holds it keeps it once', [older, sent], true, ['o1', 'x1'], true, 'o1'],
  ] as const)('%s', async (_name, pageMessages, hasMore, ids, more, oldest) => {
    let answer: (page: { messages: ConversationMessage[]; hasMore: boolean; oldestId: string | null }) => void = () => undefined;
    vi.spyOn(conversationApi, 'getConversation').mockResolvedValue(summary);
    vi.spyOn(conversationApi, 'getMessages').mockReturnValue(new Promise((resolve) => (answer = resolve)));
    vi.spyOn(notificationApi, 'markConversationAsRead').mockResolvedValue(undefined as never);
    vi.spyOn(conversationApi, 'sendMessage').mockResolvedValue({ ...sent });

    const opening = openConversation('dm1', () => true);
    await sendConversationMessage({ conversationId: 'dm1', draft: null, content: 'hi Bob', linkPreview: null, suppressLinkPreview: false });
    answer({ messages: [...pageMessages], hasMore, oldestId: pageMessages[0]?.id ?? null });
    await opening;

    const s = useConversationStore.getState();
    expect(s.messages.dm1.map((m) => m.id)).toEqual(ids);
    expect(!!s.hasMore.dm1).toBe(more);
    expect(s.oldestId.dm1 ?? null).toBe(oldest);
  });
});

describe('a failed overview refresh after an action', () => {
  it.each([
    ['removing a friend', () => removeFriend('bob'), 'removeFriend', 'info'],
    ['blocking', () => blockUser('bob', 'Bob'), 'blockUser', 'success'],
  ] as const)('%s keeps the lists and still shows the action toast', async (_name, act, method, toastType) => {
    useFriendsStore.getState().applyOverview(overview(['bob', 'cat']));
    vi.spyOn(friendsApi, method).mockResolvedValue(undefined);
    vi.spyOn(friendsApi, 'getOverview').mockRejectedValue(new Error('down'));
    vi.spyOn(friendsApi, 'search').mockResolvedValue([]);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await act();
    expect(useFriendsStore.getState().friends.map((f) => f.userId)).toEqual(['bob', 'cat']);
    expect(useFriendsStore.getState().overviewLoading).toBe(false);
    expect(useToastStore.getState().toasts.map((t) => t.type)).toEqual([toastType]);
  });
});

describe('a conversation update the user can no longer read', () => {
  it.each([
    ['removed from the group (404) drops it', 404, []],
    ['a passing failure (500) keeps it', 500, ['dm1']],
  ] as const)('%s', async (_name, status, left) => {
    useConversationStore.getState().upsertConversationSummary(summary);
    vi.spyOn(conversationApi, 'getConversation').mockRejectedValue(Object.assign(new Error(String(status)), { response: { status } }));
    handlers.get('ConversationUpdated')!({ conversationId: 'dm1' });
    await vi.waitFor(() => expect(conversationApi.getConversation).toHaveBeenCalled());
    await Promise.resolve();
    expect(Object.keys(useConversationStore.getState().summaries)).toEqual(left);
  });
});
