import './ChannelView.css';
import { useEffect } from 'react';
import { useCurrentUserId } from '../foundation/session/store';
import { joinChannel, leaveChannel } from '../foundation/hub';
import { useServerStore } from '../foundation/stores';
import { canManageChannelMessages, hasChannelOrServerPermission } from '../foundation/permissions/permissions';
import { Icon } from '../foundation/shell/ui/Icon';
import { Composer } from './Composer';
import { MessageTimeline } from './MessageTimeline';
import { TypingLine } from './TypingLine';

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

  const flags = {
    canManageMessages: canManageChannelMessages(server, channel, selfId),
    canAddReactions: hasChannelOrServerPermission(server, channel, 'AddReactions', selfId),
    canManageReactions: hasChannelOrServerPermission(server, channel, 'ManageReactions', selfId),
  };
  const name = channel?.name ?? '';

  return (
    <section className="channel-view is-text" aria-label={`#${name}`}>
      <header className="channel-view-header">
        <Icon name="hash" size={20} className="channel-view-mark" />
        <h2 className="channel-view-title">{name}</h2>
        {channel?.topic ? <p className="channel-view-topic">{channel.topic}</p> : null}
      </header>
      <MessageTimeline channelId={channelId} serverId={serverId} onPinsChanged={onPinsChanged} {...flags} />
      <TypingLine channelId={channelId} />
      <Composer serverId={serverId} channelId={channelId} channelName={name} />
    </section>
  );
}
