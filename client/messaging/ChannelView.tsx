import './ChannelView.css';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useCurrentUserId } from '../foundation/session/store';
import { joinChannel, leaveChannel } from '../foundation/hub';
import { useServerStore } from '../foundation/stores';
import { canManageChannelMessages, hasChannelOrServerPermission } from '../foundation/permissions/permissions';
import { Icon } from '../foundation/shell/ui/Icon';
import { Composer } from './Composer';
import { MessageTimeline } from './MessageTimeline';
import { TypingLine } from './TypingLine';
import { useAttachmentList } from './attachments/useAttachmentList';
import { useLocale } from '../foundation/i18n';

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

export interface ChannelViewProps {
  serverId: string;
  channelId: string;
  /** Called after a message was pinned or unpinned. */
  onPinsChanged?: () => void;
}

/** The channel panel: timeline, typing line and composer of one text channel. */
export function ChannelView({ serverId, channelId, onPinsChanged }: ChannelViewProps) {
  const selfId = useCurrentUserId();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId));
  const channel = useServerStore((s) => s.channels[serverId]?.find((item) => item.id === channelId));

  // The hub sends this channel's events while it is on screen.
  useEffect(() => {
    void joinChannel(channelId).catch((error) => console.warn('[messaging] join channel failed', error));
    return () => {
      void leaveChannel(channelId).catch((error) => console.warn('[messaging] leave channel failed', error));
    };
  }, [channelId]);

  // Files dropped anywhere on the panel join the composer's list; a counter keeps the overlay up
  // while the pointer crosses child elements.
  const { t } = useLocale();
  const attachmentList = useAttachmentList();
  const { clearAttachments } = attachmentList;
  const [dropping, setDropping] = useState(false);
  const depth = useRef(0);
  useEffect(() => {
    clearAttachments();
    depth.current = 0;
    setDropping(false);
  }, [channelId, clearAttachments]);

  const onDragEnter = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    depth.current += 1;
    setDropping(true);
  };
  const onDragOver = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  };
  const onDragLeave = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setDropping(false);
  };
  const onDrop = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    depth.current = 0;
    setDropping(false);
    const files = Array.from(event.dataTransfer.files ?? []);
    if (files.length) attachmentList.addFiles(files);
  };

  const flags = {
    canManageMessages: canManageChannelMessages(server, channel, selfId),
    canAddReactions: hasChannelOrServerPermission(server, channel, 'AddReactions', selfId),
    canManageReactions: hasChannelOrServerPermission(server, channel, 'ManageReactions', selfId),
  };
  const name = channel?.name ?? '';

  return (
    <section
      className="channel-view is-text"
      aria-label={`#${name}`}
      onDragEnter={onDragEnter}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      <header className="channel-view-header">
        <Icon name="hash" size={20} className="channel-view-mark" />
        <h2 className="channel-view-title">{name}</h2>
        {channel?.topic ? <p className="channel-view-topic">{channel.topic}</p> : null}
      </header>
      <MessageTimeline channelId={channelId} serverId={serverId} onPinsChanged={onPinsChanged} {...flags} />
      <TypingLine channelId={channelId} />
      <Composer serverId={serverId} channelId={channelId} channelName={name} attachmentList={attachmentList} />
      {dropping ? (
        <div className="channel-drop-overlay" aria-hidden="true">
          <div className="channel-drop-card">
            <strong>{t('chat.drop.title')}</strong>
            <span>{t('chat.drop.body')}</span>
          </div>
        </div>
      ) : null}
    </section>
  );
}
