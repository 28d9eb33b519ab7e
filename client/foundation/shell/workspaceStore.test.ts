import { beforeEach, describe, expect, it } from 'vitest';
import { useWorkspaceStore, type DirectContact } from './workspaceStore';

const contact = (userId: string, directConversationId: string | null = null): DirectContact => ({
  userId,
  username: userId,
  displayName: userId.toUpperCase(),
  avatarUrl: null,
  status: 'online',
  directConversationId,
  friendsSince: null,
  isFriend: false,
  sharedServers: [],
  sharedServerLabel: 'Ortak sunucu yok',
});

const selections = () => {
  const s = useWorkspaceStore.getState();
  return { friend: s.selectedFriendId, conversation: s.selectedConversationId, contact: s.selectedDirectContact?.userId ?? null };
};

describe('workspace store', () => {
  beforeEach(() => useWorkspaceStore.getState().reset());

  it('keeps exactly one of friend, conversation and draft contact selected', () => {
    const store = useWorkspaceStore.getState();
    const steps: Array<[() => void, ReturnType<typeof selections>]> = [
      [() => store.setSelectedFriendId('f1'), { friend: 'f1', conversation: null, contact: null }],
      [() => store.setSelectedConversationId('c1'), { friend: null, conversation: 'c1', contact: null }],
      [() => store.setSelectedDirectContact(contact('u1')), { friend: null, conversation: null, contact: 'u1' }],
      [() => store.setSelectedFriendId('f2'), { friend: 'f2', conversation: null, contact: null }],
      [() => store.setSelectedConversationId(null), { friend: null, conversation: null, contact: null }],
    ];
    for (const [act, expected] of steps) {
      act();
      expect(selections()).toEqual(expected);
    }
  });

  it.each([
    { name: 'same person', draft: 'u1', given: 'u1', conversation: 'c9', draftConversation: 'c9' },
    { name: 'another person', draft: 'u1', given: 'u2', conversation: null, draftConversation: null },
  ])('updateSelectedDirectConversationId for the $name', ({ draft, given, conversation, draftConversation }) => {
    useWorkspaceStore.getState().setSelectedDirectContact(contact(draft));
    useWorkspaceStore.getState().updateSelectedDirectConversationId(given, 'c9');
    const s = useWorkspaceStore.getState();
    expect(s.selectedConversationId).toBe(conversation);
    expect(s.selectedDirectContact?.userId).toBe(draft);
    expect(s.selectedDirectContact?.directConversationId).toBe(draftConversation);
  });

  it('leaves everything as it is without a draft contact, and reset restores the start', () => {
    const store = useWorkspaceStore.getState();
    store.setActiveWorkspace('friends');
    store.setSelectedConversationId('c1');
    const before = useWorkspaceStore.getState();
    store.updateSelectedDirectConversationId('u1', 'c2');
    expect(useWorkspaceStore.getState()).toBe(before);
    store.reset();
    expect(useWorkspaceStore.getState()).toMatchObject({
      activeWorkspace: 'server',
      selectedFriendId: null,
      selectedConversationId: null,
      selectedDirectContact: null,
    });
  });
});
