import '../foundation/shell/SettingsDialog.css';
import './serverSettings.css';
import { useEffect, useMemo, useState, type ComponentType } from 'react';
import { useLocale } from '../foundation/i18n';
import {
  defaultServerSettingsTab,
  visibleServerSettingsTabs,
  type ServerSettingsTab,
} from '../foundation/permissions/permissions';
import { useAuthStore } from '../foundation/session';
import { shellSlot } from '../foundation/shell/features';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { Icon } from '../foundation/shell/ui/Icon';
import { TabHeader } from '../foundation/shell/ui/TabHeader';
import { TabNav } from '../foundation/shell/ui/TabNav';
import { useServerStore } from '../foundation/stores/serverStore';
import { EmojisTab } from './EmojisTab';
import { GeneralTab } from './GeneralTab';
import { PermissionsTab } from './PermissionsTab';

type TabContent = ComponentType<{ serverId: string }> | undefined;

/** Content of each tab: this feature's own, or what another feature registered (none: no tab). */
function tabContent(tab: ServerSettingsTab): TabContent {
  switch (tab) {
    case 'general':
      return GeneralTab as ComponentType<{ serverId: string }>;
    case 'permissions':
      return PermissionsTab;
    case 'emojis':
      return EmojisTab;
    case 'roles':
      return shellSlot('serverSettingsRolesTab');
    case 'moderation':
      return shellSlot('serverSettingsModerationTab');
    case 'bans':
      return shellSlot('serverSettingsBansTab');
    case 'invites':
      return shellSlot('serverSettingsInvitesTab');
  }
}

/** The tabs a member sees: allowed by their permissions and with content to show. */
export function shownServerSettingsTabs(allowed: readonly ServerSettingsTab[]): ServerSettingsTab[] {
  return allowed.filter((tab) => !!tabContent(tab));
}

/** The server's administration in tabs, by the member's permissions. */
export function ServerSettingsWindow({ serverId, onClose }: { serverId: string; onClose: () => void }) {
  const { t } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const tabs = useMemo(() => shownServerSettingsTabs(visibleServerSettingsTabs(server, userId)), [server, userId]);
  const fallback = defaultServerSettingsTab(tabs);
  const [tab, setTab] = useState<ServerSettingsTab>(fallback);
  // Another server, or a change of rights that moves the default: start again on the default tab.
  useEffect(() => setTab(fallback), [fallback, serverId]);
  if (!server) return null;
  const shown = tabs.includes(tab) ? tab : fallback;
  const Content = tabContent(shown);

  return (
    <Dialog label={t('serverSettings.modal.kicker')} onClose={onClose} className="settings-dialog server-settings-window">
      <div className="settings-layout">
        <nav className="settings-sidebar">
          <div className="settings-sidebar-head">
            <span className="kicker">{t('serverSettings.modal.kicker')}</span>
            <h2 className="settings-sidebar-title server-settings-name">{server.name}</h2>
            <p className="settings-sidebar-subtitle">{t('serverSettings.modal.body')}</p>
          </div>
          <TabNav tabs={tabs} active={shown} onSelect={setTab}>
            {(name) => t(`serverSettings.nav.${name}`)}
          </TabNav>
        </nav>
        <div className="settings-content" role="tabpanel" aria-label={t(`serverSettings.nav.${shown}`)}>
          <button
            type="button"
            className="icon-button settings-close"
            title={t('serverSettings.modal.closeAria')}
            aria-label={t('serverSettings.modal.closeAria')}
            onClick={onClose}
          >
            <Icon name="close" size={18} />
          </button>
          <div className="settings-tab">
            {shown === 'general' ? (
              <TabHeader
                kicker={t('serverSettings.general.headerKicker')}
                title={t('serverSettings.general.title')}
                subtitle={t('serverSettings.general.body')}
              />
            ) : (
              <TabHeader
                kicker={t(`serverSettings.header.${shown}Kicker`)}
                title={t(`serverSettings.header.${shown}Title`)}
                subtitle={t(`serverSettings.header.${shown}Body`)}
              />
            )}
            {shown === 'general' ? (
              <GeneralTab key={serverId} serverId={serverId} onClose={onClose} />
            ) : Content ? (
              <Content key={`${serverId}:${shown}`} serverId={serverId} />
            ) : null}
          </div>
        </div>
      </div>
    </Dialog>
  );
}
