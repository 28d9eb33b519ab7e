// A message edited in place may be deleted by someone else meanwhile: the edit ends and what was
// typed moves to the composer of its channel instead of vanishing with the row.
import { create } from 'zustand';
import { t } from '../foundation/i18n';
import { toast } from '../foundation/shell/toastStore';
import { useChannelMessageStore } from '../foundation/stores';
import type { MessageList } from '../foundation/stores/messageList';
import { useMessageEditState } from './rowExtensions';

/** Encoded texts waiting for the composer of their channel. */
export const useComposerHandoff = create<{ pending: Record<string, string>; take(channelId: string): string | null; give(channelId: string, encoded: string): void }>()(
  (set, get) => ({
    pending: {},
    take: (channelId) => {
      const text = get().pending[channelId];
      if (text === undefined) return null;
      const rest = { ...get().pending };
      delete rest[channelId];
      set({ pending: rest });
      return text;
    },
    give: (channelId, encoded) => set((s) => ({ pending: { ...s.pending, [channelId]: s.pending[channelId] ? `${s.pending[channelId]}\n${encoded}` : encoded } })),
  }),
);

/** The composer's draft after a handoff: what it had, then the moved text on its own line. */
export function joinDraft(current: string, moved: string): string {
  return current.trim() === '' ? moved : `${current.replace(/\s+$/, '')}\n${moved}`;
}

/**
 * Whether the list lost exactly this message while keeping the rest (a deletion), as opposed to a
 * reload that replaced the window.
 */
export function lostOnly<M extends { id: string }>(before: MessageList<M> | undefined, after: MessageList<M> | undefined, id: string): boolean {
  if (!before || !after || before === after) return false;
  return before.has(id) && !after.has(id) && after.length === before.length - 1;
}

/** Follows the channel timelines for the deletion of the message being edited; returns the removal. */
export function followEditedMessageDeletion(): () => void {
  return useChannelMessageStore.subscribe((state, previous) => {
    const edit = useMessageEditState.getState();
    if (!edit.editingMessageId || !edit.editingIn) return;
    const channelId = edit.editingIn;
    if (!lostOnly(previous.messages[channelId], state.messages[channelId], edit.editingMessageId)) return;
    const draft = edit.draft?.trim() ?? '';
    edit.endEdit();
    if (draft !== '') useComposerHandoff.getState().give(channelId, draft);
    toast.info(t('chat.editEndedDeleted'));
  });
}
