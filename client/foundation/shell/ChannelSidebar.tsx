import './ChannelSidebar.css';
import { useMemo, useState, type ButtonHTMLAttributes } from 'react';
import { useLocale } from '../i18n';
import { byLayoutPosition } from '../stores/layout';
import type { Channel, ChannelCategory } from '../records';
import { useNotificationStore } from '../stores/notificationStore';
import { useReadStateStore } from '../stores/readStateStore';
import { useServerStore } from '../stores/serverStore';
import { emptyList } from '../stores/shared';
import { shellSlot, type VoiceMemberDragHandle } from './features';
import { selectChannel } from './selection';
import { Avatar } from './ui/Avatar';
import { Icon } from './ui/Icon';

export type LayoutEntry =
  | { kind: 'channel'; channel: Channel }
  | { kind: 'category'; category: ChannelCategory; channels: Channel[] };


/** The sidebar's tree: categories and uncategorised channels in one ordered top level. */
export function channelLayout(categories: readonly ChannelCategory[], channels: readonly Channel[]): LayoutEntry[] {
  const known = new Set(categories.map((category) => category.id));
  const top: Array<{ id: string; position: number; entry: LayoutEntry }> = [];
  for (const category of categories) {
    const inside = channels.filter((channel) => channel.categoryId === category.id).sort(byLayoutPosition);
    top.push({ id: category.id, position: category.position, entry: { kind: 'category', category, channels: inside } });
  }
  for (const channel of channels) {
    // A channel whose category is unknown still shows, at the top level.
    if (channel.categoryId && known.has(channel.categoryId)) continue;
    top.push({ id: channel.id, position: channel.position, entry: { kind: 'channel', channel } });
  }
  return top.sort(byLayoutPosition).map((item) => item.entry);
}

export interface ChannelRowProps {
  channel: Channel;
  active: boolean;
  /** Structure editing: press, context menu and drop-target marks on the row's button. */
  buttonProps?: ButtonHTMLAttributes<HTMLButtonElement> & Record<`data-${string}`, string | undefined>;
  /** Replaces selecting the channel on click (a click that ends a drag is ignored). */
  onSelect?: (channel: Channel) => void;
  /** Dragging the voice channel's participants to another voice channel. */
  memberDrag?: VoiceMemberDragHandle;
}

/** One channel of the tree: mark, name, unread and mention marks, voice participants. */
export function ChannelRow({ channel, active, buttonProps, onSelect = selectChannel, memberDrag }: ChannelRowProps) {
  const unread = useReadStateStore((s) => (channel.type === 'text' ? (s.counts[channel.id] ?? 0) : 0));
  const mentions = useNotificationStore((s) => s.channelTagCounts[channel.id] ?? 0);
  const Participants = shellSlot('voiceChannelParticipants');
  const classes = ['channel-row', `is-${channel.type}`];
  if (active) classes.push('is-active');
  if (unread > 0 && !active) classes.push('is-unread');
  return (
    <li className="channel-item">
      <button
        type="button"
        className={classes.join(' ')}
        aria-current={active ? 'true' : undefined}
        title={channel.topic ?? undefined}
        {...buttonProps}
        onClick={() => onSelect(channel)}
      >
        <Icon name={channel.type === 'voice' ? 'speaker' : 'hash'} size={16} className="channel-mark" />
        <span className="channel-name">{channel.name}</span>
        {mentions > 0 ? (
          <span className="channel-mention-badge">{mentions > 99 ? '99+' : mentions}</span>
        ) : unread > 0 && !active ? (
          <span className="channel-unread-dot" aria-hidden="true" />
        ) : null}
      </button>
      {channel.type === 'voice' && Participants ? <Participants serverId={channel.serverId} channelId={channel.id} memberDrag={memberDrag} /> : null}
    </li>
  );
}

/** Right panel of the server workspace: the server's channels by category. */
export function ChannelSidebar({ serverId }: { serverId: string }) {
  const { t } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const categories = useServerStore((s) => s.categories[serverId] ?? emptyList<ChannelCategory>());
  const channels = useServerStore((s) => s.channels[serverId] ?? emptyList<Channel>());
  const activeChannelId = useServerStore((s) => s.activeChannelId);
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({});
  const layout = useMemo(() => channelLayout(categories, channels), [categories, channels]);
  const Header = shellSlot('channelSidebarHeader');
  const Tree = shellSlot('channelSidebarTree');

  const toggle = (id: string) => setCollapsed((current) => ({ ...current, [id]: !current[id] }));

  return (
    <aside className="channel-panel channel-sidebar" aria-label={t('channelSidebar.toolbar.channels')}>
      {Header ? (
        <Header serverId={serverId} />
      ) : server ? (
        <div className="channel-sidebar-header">
          <Avatar name={server.name} imageUrl={server.iconUrl} size={36} className="is-square" />
          <div className="channel-sidebar-title">
            <strong>{server.name}</strong>
            <span>{t('common.membersCount', { count: server.memberCount })}</span>
          </div>
        </div>
      ) : null}
      {Tree ? (
        <Tree serverId={serverId} />
      ) : (
        <>
          <div className="channel-sidebar-toolbar">
            <span className="kicker">{t('channelSidebar.toolbar.channels')}</span>
          </div>
          <ul className="channel-tree">
            {layout.map((entry) =>
              entry.kind === 'channel' ? (
                <ChannelRow key={entry.channel.id} channel={entry.channel} active={entry.channel.id === activeChannelId} />
              ) : (
                <li key={entry.category.id} className={`channel-category${collapsed[entry.category.id] ? ' is-collapsed' : ''}`}>
                  <button
                    type="button"
                    className="channel-category-row"
                    aria-expanded={!collapsed[entry.category.id]}
                    onClick={() => toggle(entry.category.id)}
                  >
                    <Icon name="chevron-down" size={12} className="channel-category-chevron" />
                    <span className="channel-category-name">{entry.category.name}</span>
                  </button>
                  {collapsed[entry.category.id] ? null : (
                    <ul className="channel-category-children">
                      {entry.channels.map((channel) => (
                        <ChannelRow key={channel.id} channel={channel} active={channel.id === activeChannelId} />
                      ))}
                    </ul>
                  )}
                </li>
              ),
            )}
          </ul>
        </>
      )}
    </aside>
  );
}
