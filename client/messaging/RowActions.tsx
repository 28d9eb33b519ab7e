import { useState } from 'react';
import { useLocale } from '../foundation/i18n';
import type { ChannelMessage } from '../foundation/records';
import { togglePin } from './actions';
import { useReactionPickerStore } from './reactions/pickerStore';
import type { RowFlags } from './rowExtensions';

/** The hover actions of a channel message row: react, and pin or unpin for those who manage messages. */
export function RowActions({ message, flags, onPinsChanged }: { message: ChannelMessage; serverId: string; flags: RowFlags; onPinsChanged?: () => void }) {
  const { t } = useLocale();
  const [pinning, setPinning] = useState(false);
  if (message.isDeleted) return null;
  const pinLabel = t(message.pinnedAt ? 'chat.action.unpin' : 'chat.action.pin');
  return (
    <div className="message-actions" role="toolbar">
      {flags.canAddReactions ? (
        <button
          type="button"
          className="message-action emoji-text"
          aria-label={t('chat.action.react')}
          title={t('chat.action.react')}
          onClick={() => useReactionPickerStore.getState().open(message.id)}
        >
          🙂
        </button>
      ) : null}
      {flags.canManageMessages ? (
        <button
          type="button"
          className={message.pinnedAt ? 'message-action is-active' : 'message-action'}
          aria-label={pinLabel}
          title={pinLabel}
          disabled={pinning}
          onClick={async () => {
            setPinning(true);
            const changed = await togglePin(message);
            setPinning(false);
            if (changed) onPinsChanged?.();
          }}
        >
          <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
            <path d="M12 17v5M9 3h6l-1 6 4 4H6l4-4-1-6z" />
          </svg>
        </button>
      ) : null}
    </div>
  );
}
