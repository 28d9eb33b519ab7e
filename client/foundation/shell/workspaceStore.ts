import { create } from 'zustand';
import { registerStoreReset } from '../session/resetRegistry';
import type { PresenceStatus, ServerSummary } from '../records';

/** A person as the friends workspace shows them; may have no conversation yet. */
export interface DirectContact {
  userId: string;
  username: string;
  displayName: string;
  avatarUrl: string | null;
  status: PresenceStatus;
  directConversationId: string | null;
  friendsSince: string | null;
  isFriend: boolean;
  sharedServers: ServerSummary[];
  sharedServerLabel: string;
}

export type WorkspaceKind = 'server' | 'friends';

export interface WorkspaceState {
  activeWorkspace: WorkspaceKind;
  selectedFriendId: string | null;
  selectedConversationId: string | null;
  /** A draft contact: a person picked for a direct message. */
  selectedDirectContact: DirectContact | null;
}

export interface WorkspaceActions {
  setActiveWorkspace(kind: WorkspaceKind): void;
  setSelectedFriendId(id: string | null): void;
  setSelectedConversationId(id: string | null): void;
  setSelectedDirectContact(contact: DirectContact | null): void;
  /** The draft contact's conversation became known (created or found). */
  updateSelectedDirectConversationId(userId: string, conversationId: string): void;
  reset(): void;
}

export type WorkspaceStore = WorkspaceState & WorkspaceActions;

const initialState = (): WorkspaceState => ({
  activeWorkspace: 'server',
  selectedFriendId: null,
  selectedConversationId: null,
  selectedDirectContact: null,
});

export const useWorkspaceStore = create<WorkspaceStore>()((set) => ({
  ...initialState(),

  setActiveWorkspace: (kind) => set((s) => (s.activeWorkspace === kind ? s : { ...s, activeWorkspace: kind })),
  // The three selections exclude each other: picking one clears the other two.
  setSelectedFriendId: (id) =>
    set((s) => ({ ...s, selectedFriendId: id, selectedConversationId: null, selectedDirectContact: null })),
  setSelectedConversationId: (id) =>
    set((s) => ({ ...s, selectedConversationId: id, selectedFriendId: null, selectedDirectContact: null })),
  setSelectedDirectContact: (contact) =>
    set((s) => ({ ...s, selectedDirectContact: contact, selectedFriendId: null, selectedConversationId: null })),
  updateSelectedDirectConversationId: (userId, conversationId) =>
    set((s) => {
      const contact = s.selectedDirectContact;
      if (!contact || contact.userId !== userId) return s;
      return {
        ...s,
        selectedConversationId: conversationId,
        selectedDirectContact: { ...contact, directConversationId: conversationId },
      };
    }),
  reset: () => set((s) => ({ ...s, ...initialState() })),
}));

registerStoreReset('workspace', () => useWorkspaceStore.getState().reset());
