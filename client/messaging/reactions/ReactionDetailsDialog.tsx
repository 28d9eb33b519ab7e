import { useCallback, useEffect, useRef, useState } from 'react';
import { describeError } from '../../foundation/api';
import type { ReactionDetailEntry } from '../../foundation/api/types';
import { useLocale } from '../../foundation/i18n';
import type { Reaction } from '../../foundation/records';
import { Avatar } from '../../foundation/shell/ui/Avatar';
import { Dialog } from '../../foundation/shell/ui/Dialog';
import { Icon } from '../../foundation/shell/ui/Icon';
import { clearAllReactions, loadReactionDetails, removeUserReaction, toggleOwnReaction, type ReactionScope } from './actions';
import { emojiLabel, targetOf } from './emoji';

export interface ReactionDetailsDialogProps {
  scope: ReactionScope;
  messageId: string;
  reaction: Reaction;
  canManage: boolean;
  onClose(): void;
}

function EmojiGlyph({ reaction, size }: { reaction: Pick<Reaction, 'customEmoji' | 'unicodeEmoji'>; size: number }) {
  return reaction.customEmoji ? (
    <img className="reaction-emoji-image" src={reaction.customEmoji.imageUrl} alt="" width={size} height={size} />
  ) : (
    <span className="emoji-text" style={{ fontSize: size }}>
      {reaction.unicodeEmoji}
    </span>
  );
}

export { EmojiGlyph };

/** Who reacted with one emoji; removal and clearing for those allowed. */
export function ReactionDetailsDialog({ scope, messageId, reaction, canManage, onClose }: ReactionDetailsDialogProps) {
  const { t } = useLocale();
  const target = targetOf(reaction);
  const label = emojiLabel(reaction);
  const [entries, setEntries] = useState<ReactionDetailEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const generation = useRef(0);

  const reload = useCallback(() => {
    const mine = ++generation.current;
    setLoading(true);
    setError(null);
    loadReactionDetails(scope, messageId, target)
      .then((answer) => {
        if (mine === generation.current) setEntries(Array.isArray(answer?.reactions) ? answer.reactions : []);
      })
      .catch((err: unknown) => {
        if (mine === generation.current) setError(describeError(err, 'chat.reactionUsersLoadFailed'));
      })
      .finally(() => {
        if (mine === generation.current) setLoading(false);
      });
    // The dialog stays on one reaction.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [messageId, reaction.key]);

  useEffect(() => {
    reload();
    return () => {
      generation.current += 1;
    };
  }, [reload]);

  const run = async (step: () => Promise<boolean>, then: 'reload' | 'close') => {
    setBusy(true);
    const ok = await step();
    setBusy(false);
    if (ok && then === 'close') onClose();
    else if (ok) reload();
  };

  const users = entries.flatMap((entry) => entry.users.map((user) => ({ entry, user })));
  return (
    <Dialog label={label} onClose={onClose} className="reaction-details" closeOn="click">
      <header className="reaction-details-header">
        <div>
          <h3 className="reaction-details-title">{label}</h3>
          <p className="reaction-details-subtitle">{`${reaction.count} tepki`}</p>
        </div>
        <button type="button" className="icon-button reaction-details-close" onClick={onClose} aria-label={t('common.close')}>
          <Icon name="close" size={16} />
        </button>
      </header>
      <div className="reaction-details-summary">
        <EmojiGlyph reaction={reaction} size={32} />
        <div>
          <strong>{reaction.customEmoji?.name || reaction.unicodeEmoji || t('chat.reaction.emojiFallback')}</strong>
          <span>{t('chat.reaction.count', { count: reaction.count })}</span>
        </div>
      </div>
      <div className="reaction-details-actions">
        {reaction.reactedByCurrentUser ? (
          <button
            type="button"
            className="button is-small"
            disabled={busy}
            onClick={() => void run(() => toggleOwnReaction(scope, messageId, target, reaction.customEmoji, true), 'reload')}
          >
            {t('chat.reaction.removeOwn')}
          </button>
        ) : null}
        {canManage ? (
          <button type="button" className="button is-danger is-small" disabled={busy} onClick={() => void run(() => clearAllReactions(scope, messageId), 'close')}>
            {t('chat.reaction.clearAll')}
          </button>
        ) : null}
      </div>
      <h4 className="reaction-details-list-title">{t('chat.reaction.usersTitle')}</h4>
      {error ? <p className="reaction-details-error">{error}</p> : null}
      {loading ? (
        <p className="reaction-details-note">{t('chat.reaction.usersLoading')}</p>
      ) : users.length === 0 ? (
        <p className="reaction-details-note">{t('chat.reaction.usersEmpty')}</p>
      ) : (
        <ul className="reaction-details-users">
          {users.map(({ entry, user }) => {
            const entryTarget = entry.unicodeEmoji || entry.customEmoji ? targetOf({ ...entry, customEmoji: entry.customEmoji }) : null;
            return (
              <li key={`${entry.key}:${user.userId}`} className="reaction-details-user">
                <Avatar name={user.displayName || user.username} imageUrl={user.avatarUrl} size={28} />
                <span className="reaction-details-user-name">{user.displayName}</span>
                <span className="reaction-details-user-handle">@{user.username}</span>
                {user.isCurrentUser && entryTarget ? (
                  <button
                    type="button"
                    className="button is-small reaction-details-remove"
                    disabled={busy}
                    onClick={() => void run(() => removeUserReaction(scope, messageId, user.userId, entryTarget), 'reload')}
                  >
                    {t('chat.reaction.remove')}
                  </button>
                ) : canManage && entryTarget && scope.kind === 'channel' ? (
                  <button
                    type="button"
                    className="icon-button reaction-details-remove-icon"
                    aria-label={`${t('chat.reaction.remove')} @${user.username}`}
                    disabled={busy}
                    onClick={() => void run(() => removeUserReaction(scope, messageId, user.userId, entryTarget), 'reload')}
                  >
                    <Icon name="close" size={14} />
                  </button>
                ) : null}
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}
