import { useMemo, useRef, useState } from 'react';
import { useAuthStore } from '../foundation/session';
import { useLocale } from '../foundation/i18n';
import { shellSlot } from '../foundation/shell/features';
import { ServerManageDialog } from './ServerManageDialog';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { Icon } from '../foundation/shell/ui/Icon';
import { Menu, type MenuItem } from '../foundation/shell/ui/Menu';
import { useServerStore } from '../foundation/stores/serverStore';
import { emptyList } from '../foundation/stores/shared';
import type { Channel, ChannelCategory } from '../foundation/records';
import { InviteWindow } from './InviteWindow';
import { layoutOrder } from './layout';
import { CreateStructureDialog } from './StructureDialogs';
import { canOpenServerSettings, hasServerPermission, serverManageAction } from '../foundation/permissions/permissions';

type Open = 'menu' | 'invite' | 'settings' | 'manage' | 'createChannel' | 'createCategory' | null;

/** Top of the channel sidebar: the server's picture and name, and its menu. */
export function ServerHeader({ serverId }: { serverId: string }) {
  const { t } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const [open, setOpen] = useState<Open>(null);
  const categories = useServerStore((s) => s.categories[serverId] ?? emptyList<ChannelCategory>());
  const channels = useServerStore((s) => s.channels[serverId] ?? emptyList<Channel>());
  // The menu's create items put the new item at the end of the top level.
  const topLevelCount = useMemo(() => layoutOrder(categories, channels).top.length, [categories, channels]);
  // The menu closes itself on the press that lands on this button; the click must not reopen it.
  const pressedWhileOpen = useRef(false);
  if (!server) return null;

  const SettingsWindow = shellSlot('serverSettingsWindow');
  const action = serverManageAction(server, userId);
  const items: MenuItem[] = [];
  if (SettingsWindow && canOpenServerSettings(server, userId)) {
    items.push({ key: 'settings', label: t('channelSidebar.serverMenu.settings'), onSelect: () => setOpen('settings') });
  }
  if (hasServerPermission(server, 'CreateInvites', userId)) {
    items.push({ key: 'invite', label: t('channelSidebar.serverMenu.invite'), onSelect: () => setOpen('invite') });
  }
  if (hasServerPermission(server, 'CreateChannels', userId)) {
    items.push(
      { key: 'createChannel', label: t('channelSidebar.serverMenu.createChannel'), separatorBefore: items.length > 0, onSelect: () => setOpen('createChannel') },
      { key: 'createCategory', label: t('channelSidebar.serverMenu.createCategory'), onSelect: () => setOpen('createCategory') },
    );
  }
  items.push({
    key: action,
    label: t(action === 'delete' ? 'channelSidebar.serverMenu.deleteServer' : 'channelSidebar.serverMenu.leaveServer'),
    danger: true,
    separatorBefore: items.length > 0,
    onSelect: () => setOpen('manage'),
  });

  return (
    <div className="channel-sidebar-header server-header">
      <button
        type="button"
        className="server-header-button"
        aria-label={t('channelSidebar.serverMenuAria')}
        aria-haspopup="menu"
        aria-expanded={open === 'menu'}
        style={server.backgroundUrl ? { backgroundImage: `linear-gradient(rgba(17, 19, 24, 0.55), rgba(17, 19, 24, 0.85)), url("${encodeURI(server.backgroundUrl)}")` } : undefined}
        onPointerDown={() => {
          pressedWhileOpen.current = open === 'menu';
        }}
        onClick={() => {
          const wasOpen = pressedWhileOpen.current || open === 'menu';
          pressedWhileOpen.current = false;
          setOpen(wasOpen ? null : 'menu');
        }}
        onContextMenu={(event) => {
          event.preventDefault();
          setOpen('menu');
        }}
      >
        <Avatar name={server.name} imageUrl={server.iconUrl} size={36} className="is-square" />
        <span className="channel-sidebar-title">
          <strong>{server.name}</strong>
          <span>{t('common.membersCount', { count: server.memberCount })}</span>
        </span>
        <Icon name="chevron-down" size={14} />
      </button>
      {open === 'menu' ? <Menu label={server.name} items={items} onClose={() => setOpen(null)} /> : null}
      {open === 'invite' ? <InviteWindow serverId={server.id} onClose={() => setOpen(null)} /> : null}
      {open === 'settings' && SettingsWindow ? <SettingsWindow serverId={server.id} onClose={() => setOpen(null)} /> : null}
      {open === 'createChannel' || open === 'createCategory' ? (
        <CreateStructureDialog
          serverId={server.id}
          what={open === 'createChannel' ? 'channel' : 'category'}
          target={{ kind: 'top', index: topLevelCount }}
          onClose={() => setOpen(null)}
        />
      ) : null}
      {open === 'manage' ? <ServerManageDialog server={server} action={action} origin="sidebar" onClose={() => setOpen(null)} /> : null}
    </div>
  );
}
