import './ReactionBar.css';
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import type { CustomEmoji, Reaction } from '../../foundation/records';
import { Icon } from '../../foundation/shell/ui/Icon';
import { useEmojiCatalogStore } from '../../foundation/stores/emojiCatalogStore';
import { emptyList } from '../../foundation/stores/shared';
import { loadCustomEmoji, toggleOwnReaction, type ReactionScope } from './actions';
import { EmojiPicker } from './EmojiPicker';
import { emojiLabel, targetKey, targetOf, type ReactionTarget } from './emoji';
import { visibleReactions } from './merge';
import { useReactionPickerStore } from './pickerStore';
import { EmojiGlyph, ReactionDetailsDialog } from './ReactionDetailsDialog';

export interface ReactionBarProps {
  scope: ReactionScope;
  messageId: string;
  reactions: Reaction[];
  canAdd: boolean;
  canManage?: boolean;
  /** Whether a message without reactions shows the add button. */
  showAddWhenEmpty?: boolean;
}

function scopeKey(scope: ReactionScope): string {
  return scope.kind === 'channel' ? `server:${scope.serverId}` : 'me';
}

/** One pill per reaction, the people list beside each, an add button and the picker. */
export function ReactionBar({ scope, messageId, reactions, canAdd, canManage = false, showAddWhenEmpty = true }: ReactionBarProps) {
  const pickerOpen = useReactionPickerStore((s) => s.messageId === messageId);
  const [pending, setPending] = useState<string | null>(null);
  const [details, setDetails] = useState<Reaction | null>(null);
  const source = scopeKey(scope);
  // The emoji catalogue store holds the list; hub events keep it current or drop it to be loaded again.
  const list = useEmojiCatalogStore((s) => (scope.kind === 'channel' ? s.servers[scope.serverId] : (s.mine ?? undefined)));
  const [loadingFor, setLoadingFor] = useState<string | null>(null);
  const missing = list === undefined;

  // The custom list is fetched when the picker opens and the source's list is not loaded; a failure leaves it empty.
  useEffect(() => {
    if (!pickerOpen || !missing || loadingFor === source) return;
    setLoadingFor(source);
    void loadCustomEmoji(scope)
      .catch(() => undefined)
      .then(() => setLoadingFor((current) => (current === source ? null : current)));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pickerOpen, source, missing]);

  const visible = visibleReactions(reactions);
  const closePicker = () => {
    if (useReactionPickerStore.getState().messageId === messageId) useReactionPickerStore.getState().close();
  };

  const apply = async (target: ReactionTarget, emoji: Reaction['customEmoji'], fromPicker: boolean) => {
    const key = targetKey(target);
    setPending(key);
    await toggleOwnReaction(scope, messageId, target, emoji);
    setPending((current) => (current === key ? null : current));
    if (fromPicker) closePicker();
  };

  if (visible.length === 0 && !(canAdd && showAddWhenEmpty) && !pickerOpen) return null;
  return (
    <div className="reaction-bar">
      {visible.map((reaction) => {
        const label = emojiLabel(reaction);
        const target = targetOf(reaction);
        return (
          <span key={reaction.key} className="reaction-pill-group">
            <button
              type="button"
              className={reaction.reactedByCurrentUser ? 'reaction-pill is-current-user' : 'reaction-pill'}
              aria-label={`${label} ile tepki verildi, ${reaction.count} kişi`}
              aria-pressed={reaction.reactedByCurrentUser}
              title={label}
              disabled={pending === targetKey(target)}
              onClick={() => {
                if (canAdd) void apply(target, reaction.customEmoji, false);
              }}
            >
              <EmojiGlyph reaction={reaction} size={16} />
              <span className="reaction-count">{reaction.count}</span>
            </button>
            <button
              type="button"
              className="reaction-people"
              aria-label={`${label} tepkisini görüntüle`}
              title="Kimler tepki verdi"
              onClick={() => setDetails(reaction)}
            >
              <Icon name="users" size={12} />
            </button>
          </span>
        );
      })}
      {canAdd && (visible.length > 0 || showAddWhenEmpty) ? (
        <button
          type="button"
          className={pickerOpen ? 'reaction-add is-active' : 'reaction-add'}
          aria-label="Tepki ekle"
          title="Tepki ekle"
          aria-expanded={pickerOpen}
          onClick={() => (pickerOpen ? closePicker() : useReactionPickerStore.getState().open(messageId))}
        >
          <Icon name="plus" size={14} />
        </button>
      ) : null}
      {pickerOpen ? (
        <EmojiPicker
          custom={{ loading: missing && loadingFor === source, list: list ?? emptyList<CustomEmoji>() }}
          onClose={closePicker}
          onPickUnicode={(emoji) => void apply({ unicodeEmoji: emoji }, null, true)}
          onPickCustom={(emoji) =>
            void apply(
              { customEmojiId: emoji.id },
              { id: emoji.id, name: emoji.name, imageUrl: emoji.imageUrl, isAnimated: emoji.isAnimated },
              true,
            )
          }
        />
      ) : null}
      {/* Rows sit in a moved layer; the modal belongs to the page. */}
      {details
        ? createPortal(
            <ReactionDetailsDialog
              scope={scope}
              messageId={messageId}
              reaction={visible.find((r) => r.key === details.key) ?? details}
              canManage={canManage}
              onClose={() => setDetails(null)}
            />,
            document.body,
          )
        : null}
    </div>
  );
}
