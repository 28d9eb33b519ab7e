import { useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useLocale } from '../foundation/i18n';
import type { ChannelMessage, ConversationMessage } from '../foundation/records';
import { useCurrentUserId } from '../foundation/session/store';
import { useChannelMessageStore } from '../foundation/stores';
import { togglePin } from './actions';
import { deleteMessageAfterConfirm, scopeOf, type AnyMessage } from './messageActions';
import { useReactionPickerStore } from './reactions/pickerStore';
import { ReportDialog } from './ReportDialog';
import { rowActions, type RowAction } from './rowActionRules';
import { useMessageEditState, type RowFlags } from './rowExtensions';

const icon = (path: ReactNode) => (
  <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
    {path}
  </svg>
);

const ICONS: Record<Exclude<RowAction, 'react'>, ReactNode> = {
  reply: icon(<path d="M9 14 4 9l5-5M4 9h10a6 6 0 0 1 6 6v5" />),
  pin: icon(<path d="M12 17v5M9 3h6l-1 6 4 4H6l4-4-1-6z" />),
  report: icon(<path d="M5 21V4M5 4h11l-2 4 2 4H5" />),
  edit: icon(<path d="M4 20h4L19 9l-4-4L4 16v4zM13.5 6.5l4 4" />),
  delete: icon(<path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3" />),
};

interface BarProps {
  message: AnyMessage;
  kind: 'channel' | 'conversation';
  flags: Pick<RowFlags, 'canManageMessages' | 'canAddReactions'>;
  onPinsChanged?: () => void;
}

/** The hover actions of a message row, each only where it applies. */
function MessageActionBar({ message, kind, flags, onPinsChanged }: BarProps) {
  const { t } = useLocale();
  const selfId = useCurrentUserId();
  const [pinning, setPinning] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [reporting, setReporting] = useState(false);
  const actions = rowActions({
    kind,
    own: !!selfId && message.authorId === selfId,
    isDeleted: message.isDeleted,
    canManageMessages: flags.canManageMessages,
    canAddReactions: flags.canAddReactions,
  });
  if (actions.length === 0) return null;

  const container = (() => {
    const scope = scopeOf(message);
    return scope.kind === 'channel' ? scope.channelId : scope.conversationId;
  })();
  const run: Record<RowAction, () => void> = {
    reply: () => useChannelMessageStore.getState().setReplyTarget((message as ChannelMessage).channelId, message as ChannelMessage),
    pin: async () => {
      setPinning(true);
      const changed = await togglePin(message as ChannelMessage);
      setPinning(false);
      if (changed) onPinsChanged?.();
    },
    react: () => useReactionPickerStore.getState().open(message.id),
    report: () => setReporting(true),
    edit: () => useMessageEditState.getState().startEdit(message.id, container),
    delete: async () => {
      setDeleting(true);
      await deleteMessageAfterConfirm(message);
      setDeleting(false);
    },
  };
  const label = (action: RowAction) =>
    action === 'pin' ? t(message.pinnedAt ? 'chat.action.unpin' : 'chat.action.pin') : t(`chat.action.${action}`);

  return (
    <div className="message-actions" role="toolbar">
      {actions.map((action) => (
        <button
          key={action}
          type="button"
          className={[
            'message-action',
            action === 'react' ? 'emoji-text' : '',
            action === 'pin' && message.pinnedAt ? 'is-active' : '',
            action === 'delete' || action === 'report' ? 'is-danger' : '',
          ]
            .filter(Boolean)
            .join(' ')}
          data-action={action}
          aria-label={label(action)}
          title={label(action)}
          disabled={(action === 'pin' && pinning) || (action === 'delete' && deleting)}
          onClick={() => void run[action]()}
        >
          {action === 'react' ? '🙂' : ICONS[action]}
        </button>
      ))}
      {/* Drawn at the top of the page: the bar itself shows only while the row is hovered. */}
      {reporting ? createPortal(<ReportDialog message={message} onClose={() => setReporting(false)} />, document.body) : null}
    </div>
  );
}

/** The action bar of a channel row. */
export function RowActions({ message, flags, onPinsChanged }: { message: ChannelMessage; serverId: string; flags: RowFlags; onPinsChanged?: () => void }) {
  return <MessageActionBar message={message} kind="channel" flags={flags} onPinsChanged={onPinsChanged} />;
}

/** The action bar of a conversation row: anyone there may react; no pins or replies. */
export function ConversationRowActions({ message }: { message: ConversationMessage }) {
  return <MessageActionBar message={message} kind="conversation" flags={{ canManageMessages: false, canAddReactions: true }} />;
}
