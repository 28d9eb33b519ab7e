import './ServerDock.css';
import { useMemo, useState } from 'react';
import { canOpenServerSettings, serverManageAction } from '../permissions/permissions';
import { useCurrentUserId } from '../session/store';
import { useLocale } from '../i18n';
import type { ServerSummary } from '../records';
import { useNotificationStore } from '../stores/notificationStore';
import { useReadStateStore } from '../stores/readStateStore';
import { useServerStore } from '../stores/serverStore';
import { goHome, selectServer } from './selection';
import { shellSlot } from './features';
import { Avatar } from './ui/Avatar';
import { Icon } from './ui/Icon';
import { Menu } from './ui/Menu';
import { useWorkspaceStore } from './workspaceStore';
import logoUrl from '../assets/128x128.png';

export function badgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 99 ? '99+' : String(count);
}

export interface ServerDockProps {
  onAddServer: (() => void) | null;
  onOpenServerSettings: ((serverId: string) => void) | null;
}

export function ServerDock({ onAddServer, onOpenServerSettings }: ServerDockProps) {
  const { t } = useLocale();
  const servers = useServerStore((s) => s.servers);
  const activeServerId = useServerStore((s) => s.activeServerId);
  const workspace = useWorkspaceStore((s) => s.activeWorkspace);
  const notificationUnread = useNotificationStore((s) => s.unreadCount);
  const counts = useReadStateStore((s) => s.counts);
  const userId = useCurrentUserId();
  const [menu, setMenu] = useState<{ server: ServerSummary; x: number; y: number } | null>(null);
  const [manage, setManage] = useState<ServerSummary | null>(null);
  const ManageDialog = shellSlot('serverManageDialog');

  const total = useMemo(() => notificationUnread + Object.values(counts).reduce((sum, n) => sum + (n > 0 ? n : 0), 0), [notificationUnread, counts]);
  const badge = badgeText(total);

  return (
    <nav className="server-dock" aria-label={t('serverSidebar.dockLabel')}>
      <button
        type="button"
        className={`dock-button dock-home${workspace === 'friends' ? ' is-active' : ''}`}
        title="Parlint"
        aria-label={t('serverSidebar.homeAria')}
        onClick={goHome}
      >
        <img src={logoUrl} alt="Parlint" className="dock-home-image" draggable={false} />
        {badge ? <span className="dock-badge">{badge}</span> : null}
      </button>
      <span className="dock-separator" aria-hidden="true" />
      <div className="dock-servers">
        {servers.map((server) => {
          const active = workspace === 'server' && server.id === activeServerId;
          return (
            <button
              key={server.id}
              type="button"
              className={`dock-button dock-server${active ? ' is-active' : ''}`}
              title={server.name}
              aria-label={server.name}
              aria-current={active ? 'true' : undefined}
              onClick={() => void selectServer(server.id)}
              onContextMenu={(event) => {
                event.preventDefault();
                setMenu({ server, x: event.clientX, y: event.clientY });
              }}
            >
              <Avatar name={server.name} imageUrl={server.iconUrl} size={40} className="dock-server-icon" />
            </button>
          );
        })}
      </div>
      <button
        type="button"
        className="dock-button dock-add"
        title={t('serverSidebar.addServer')}
        aria-label={t('serverSidebar.addServer')}
        disabled={!onAddServer}
        onClick={() => onAddServer?.()}
      >
        <Icon name="plus" size={20} />
      </button>
      {menu ? (
        <Menu
          label={menu.server.name}
          at={{ x: menu.x, y: menu.y }}
          margin={{ right: 212, bottom: 96 }}
          onClose={() => setMenu(null)}
          items={[
            ...(canOpenServerSettings(menu.server, userId)
              ? [
                  {
                    key: 'settings',
                    label: t('serverSidebar.menu.settings'),
                    disabled: !onOpenServerSettings,
                    onSelect: () => onOpenServerSettings?.(menu.server.id),
                  },
                ]
              : []),
            serverManageAction(menu.server, userId) === 'delete'
              ? { key: 'delete', label: t('serverSidebar.menu.delete'), danger: true, onSelect: () => setManage(menu.server) }
              : { key: 'leave', label: t('serverSidebar.menu.leave'), danger: true, onSelect: () => setManage(menu.server) },
          ]}
        />
      ) : null}
      {manage && ManageDialog ? (
        <ManageDialog server={manage} action={serverManageAction(manage, userId)} origin="dock" onClose={() => setManage(null)} />
      ) : null}
    </nav>
  );
}
