// A message edited in place may be deleted by someone else meanwhile: the edit ends and what was
// typed moves to the composer of its channel or conversation instead of vanishing with the row.
import { t } from '../foundation/i18n';
import { toast } from '../foundation/shell/toastStore';
import { useChannelMessageStore, useComposerHandoff, useConversationStore } from '../foundation/stores';
import type { MessageList } from '../foundation/stores/messageList';
import { useMessageEditState } from './rowExtensions';

/**
 * Whether the list lost exactly this message while keeping the rest (a deletion), as opposed to a
 * reload that replaced the window.
 */
export function lostOnly<M extends { id: string }>(before: MessageList<M> | undefined, after: MessageList<M> | undefined, id: string): boolean {
  if (!before || !after || before === after) return false;
  return before.has(id) && !after.has(id) && after.length === before.length - 1;
}

function endIfDeleted<M extends { id: string }>(before: Record<string, MessageList<M>>, after: Record<string, MessageList<M>>): void {
  const edit = useMessageEditState.getState();
  if (!edit.editingMessageId || !edit.editingIn) return;
  const containerId = edit.editingIn;
  if (!lostOnly(before[containerId], after[containerId], edit.editingMessageId)) return;
  const draft = edit.draft?.trim() ?? '';
  edit.endEdit();
  if (draft !== '') useComposerHandoff.getState().give(containerId, draft);
  toast.info(t('chat.editEndedDeleted'));
}

/** Follows channel and conversation timelines for the deletion of the message being edited; returns the removal. */
export function followEditedMessageDeletion(): () => void {
  const stops = [
    useChannelMessageStore.subscribe((state, previous) => endIfDeleted(previous.messages, state.messages)),
    useConversationStore.subscribe((state, previous) => endIfDeleted(previous.messages, state.messages)),
  ];
  return () => stops.forEach((stop) => stop());
}
