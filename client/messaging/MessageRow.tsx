import './MessageRow.css';
import { memo, type MouseEvent } from 'react';
import { useCurrentUserId } from '../foundation/session/store';
import { formatTime, useLocale } from '../foundation/i18n';
import { emptyList, useServerStore } from '../foundation/stores';
import type { Attachment, ChannelMessage, Member, Reaction, Role } from '../foundation/records';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { LinkPreviewCard } from './LinkPreviewCard';
import { MessageContent } from './MessageContent';
import { decodeMentions } from './mentions';
import { rowExtension, useMessageEditState, type RowFlags } from './rowExtensions';
import { previewText } from './timelineRules';
import { fileSizeText } from './attachments/rules';

export interface MessageRowProps {
  message: ChannelMessage;
  showHeader: boolean;
  highlighted: boolean;
  unread: boolean;
  canManageMessages: boolean;
  canAddReactions: boolean;
  canManageReactions: boolean;
  serverId: string | null;
  onPinsChanged?: () => void;
}

// The language's own clock (12-hour in English, 24-hour in Turkish); unparsable times come back as sent.
function timeText(createdAt: string, locale: 'en' | 'tr'): string {
  return formatTime(createdAt, undefined, locale);
}

function FallbackAttachments({ attachments }: { attachments: Attachment[] }) {
  return (
    <div className="message-attachments">
      {attachments.map((file) => (
        <span key={file.id} className="message-attachment-chip" title={file.fileName}>
          <span className="message-attachment-name">{file.fileName}</span>
          <span className="message-attachment-size">{fileSizeText(file.sizeBytes)}</span>
        </span>
      ))}
    </div>
  );
}

function FallbackReactions({ reactions }: { reactions: Reaction[] }) {
  return (
    <div className="reaction-bar">
      {reactions.map((r) => (
        <span key={r.key} className={r.reactedByCurrentUser ? 'reaction-chip is-active' : 'reaction-chip'}>
          {r.customEmoji ? <img src={r.customEmoji.imageUrl} alt={r.customEmoji.name} /> : <span>{r.unicodeEmoji}</span>}
          <span className="reaction-count">{r.count}</span>
        </span>
      ))}
    </div>
  );
}

/** One channel message: header or compact side, bubble with reply, content, preview, files, reactions. */
export const MessageRow = memo(function MessageRow(props: MessageRowProps) {
  const { message, showHeader, highlighted, unread, serverId } = props;
  const { t, locale } = useLocale();
  const selfId = useCurrentUserId();
  const isOwn = message.authorId === selfId;
  const editing = useMessageEditState((s) => s.editingMessageId === message.id);
  const members = useServerStore((s) => (serverId ? s.members[serverId] : undefined) ?? emptyList<Member>());
  const roles = useServerStore((s) => (serverId ? s.roles[serverId] : undefined) ?? emptyList<Role>());
  const flags: RowFlags = {
    canManageMessages: props.canManageMessages,
    canAddReactions: props.canAddReactions,
    canManageReactions: props.canManageReactions,
  };
  const mentionsMe = !!selfId && message.content.includes(`<@${selfId}>`);

  const classes = ['message-row', isOwn ? 'is-own' : '', showHeader ? 'has-header' : 'is-continuation'];
  if (highlighted) classes.push('is-highlighted');
  if (unread) classes.push('is-unread-recent');
  if (mentionsMe) classes.push('is-mentioning-me');

  const openPopout = (event: MouseEvent<HTMLElement>) => {
    if (serverId) rowExtension('openMemberPopout')?.(message.authorId, event.currentTarget, 'message-author');
  };
  const openMenu = (event: MouseEvent<HTMLElement>) => {
    const menu = rowExtension('openAuthorMenu');
    if (!menu) return;
    event.preventDefault();
    menu(message, event.clientX, event.clientY);
  };
  const time = timeText(message.createdAt, locale);
  const ActionBar = rowExtension('actionBar');
  const Attachments = rowExtension('attachments');
  const ReactionBar = rowExtension('reactionBar');
  const Editor = rowExtension('editor');
  const reply = message.replyTo;
  const replyPreview = reply
    ? reply.isDeleted
      ? t('chat.deletedMessage')
      : previewText(decodeMentions(reply.content ?? '', members, roles, locale).text, 72)
    : '';
  const hasContent = message.content.trim() !== '';
  const showReactions = !message.isDeleted && (props.canAddReactions || message.reactions.length > 0);

  return (
    <div className={classes.join(' ')} data-message-id={message.id}>
      <div className="message-side">
        {showHeader ? (
          <button type="button" className="message-avatar-button" onClick={openPopout} onContextMenu={openMenu} aria-label={message.authorDisplayName}>
            <Avatar name={message.authorDisplayName || '?'} imageUrl={message.authorAvatarUrl} size={38} />
          </button>
        ) : (
          <time className="message-compact-time" dateTime={message.createdAt}>
            {time}
          </time>
        )}
      </div>
      <div className="message-main">
        {showHeader ? (
          <div className="message-header">
            <button type="button" className="message-author" onClick={openPopout} onContextMenu={openMenu}>
              {message.authorDisplayName}
            </button>
            <time className="message-time" dateTime={message.createdAt}>
              {time}
            </time>
          </div>
        ) : null}
        {editing && Editor ? (
          <Editor message={message} serverId={serverId ?? ''} />
        ) : (
          <div className={isOwn ? 'message-bubble is-own' : 'message-bubble'}>
            {message.pinnedAt ? <span className="message-pinned-badge">{t('chat.pinnedBadge')}</span> : null}
            {reply ? (
              <div className="message-reply-preview">
                <span className="message-reply-line" aria-hidden="true" />
                <span className="message-reply-author">{reply.authorDisplayName}</span>
                <span className="message-reply-text">{replyPreview}</span>
              </div>
            ) : null}
            {hasContent ? (
              <div className="message-text">
                <MessageContent content={message.content} serverId={serverId} />
                {message.editedAt ? <span className="message-edited"> {t('chat.edited')}</span> : null}
              </div>
            ) : null}
            {message.linkPreview ? <LinkPreviewCard preview={message.linkPreview} /> : null}
            {message.attachments.length > 0 ? (
              Attachments ? <Attachments message={message} /> : <FallbackAttachments attachments={message.attachments} />
            ) : null}
            {showReactions ? (
              ReactionBar ? (
                <ReactionBar message={message} serverId={serverId ?? ''} flags={flags} />
              ) : message.reactions.length > 0 ? (
                <FallbackReactions reactions={message.reactions} />
              ) : null
            ) : null}
          </div>
        )}
      </div>
      {!editing && ActionBar ? (
        <div className="message-action-slot">
          <ActionBar message={message} serverId={serverId ?? ''} flags={flags} onPinsChanged={props.onPinsChanged} />
        </div>
      ) : null}
    </div>
  );
});
