// Entry points that later message features (actions, attachments, reactions, member
// popout, author menu) fill in; the row draws a plain fallback until they do.
import type { ComponentType } from 'react';
import { create } from 'zustand';
import type { ChannelMessage } from '../foundation/records';

export interface RowFlags {
  canManageMessages: boolean;
  canAddReactions: boolean;
  canManageReactions: boolean;
}

export interface MessageRowExtensions {
  actionBar: ComponentType<{ message: ChannelMessage; serverId: string; flags: RowFlags; onPinsChanged?: () => void }>;
  attachments: ComponentType<{ message: ChannelMessage }>;
  reactionBar: ComponentType<{ message: ChannelMessage; serverId: string; flags: RowFlags }>;
  /** Shown instead of the bubble while the message is edited in place. */
  editor: ComponentType<{ message: ChannelMessage; serverId: string }>;
  openMemberPopout: (userId: string, anchor: HTMLElement, source: 'message-author' | 'message-mention') => void;
  openAuthorMenu: (message: ChannelMessage, x: number, y: number) => void;
}

const extensions: Partial<MessageRowExtensions> = {};

export function registerMessageRowExtensions(entries: Partial<MessageRowExtensions>): () => void {
  Object.assign(extensions, entries);
  return () => {
    for (const key of Object.keys(entries) as (keyof MessageRowExtensions)[]) {
      if (extensions[key] === entries[key]) delete extensions[key];
    }
  };
}

export function rowExtension<K extends keyof MessageRowExtensions>(key: K): MessageRowExtensions[K] | undefined {
  return extensions[key];
}

/**
 * The message being edited in place (one at a time), and its draft (encoded) so a row drawn again
 * while scrolling comes back with what was typed.
 */
export interface MessageEditState {
  editingMessageId: string | null;
  /** Where the edited message lives: channel or conversation id. */
  editingIn: string | null;
  draft: string | null;
  startEdit(messageId: string, containerId: string): void;
  setDraft(encoded: string): void;
  endEdit(): void;
}

export const useMessageEditState = create<MessageEditState>()((set) => ({
  editingMessageId: null,
  editingIn: null,
  draft: null,
  startEdit: (messageId, containerId) => set({ editingMessageId: messageId, editingIn: containerId, draft: null }),
  setDraft: (encoded) => set({ draft: encoded }),
  endEdit: () => set({ editingMessageId: null, editingIn: null, draft: null }),
}));
