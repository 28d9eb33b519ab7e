import './SettingsDialog.css';
import { useEffect, useState } from 'react';
import { setOwnMentionPreference } from './actions';
import { useAuthStore, useCurrentUserId } from '../session/store';
import { APP_VERSION } from '../config';
import { useLocale, type LocalePreference } from '../i18n';
import { useServerStore } from '../stores/serverStore';
import { shellSlot } from './features';
import { useSettingsDialogStore, type SettingsTab } from './settingsDialogStore';
import { Avatar } from './ui/Avatar';
import { Dialog } from './ui/Dialog';
import { Switch } from './ui/Switch';
import { Icon, type IconName } from './ui/Icon';
import { BrandedText } from './ui/BrandedText';
import { TabHeader } from './ui/TabHeader';
import { TabNav } from './ui/TabNav';

const TAB_ICONS: Record<SettingsTab, IconName> = { profile: 'user', server: 'server', audio: 'headphones', app: 'app' };

/** The tab actually shown: the server tab needs an active server. */
export function visibleSettingsTab(requested: SettingsTab, hasActiveServer: boolean): SettingsTab {
  return requested === 'server' && !hasActiveServer ? 'profile' : requested;
}

function ServerTab({ serverId }: { serverId: string }) {
  const { t } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const userId = useCurrentUserId();
  const member = useServerStore(
    (s) =>
      s.members[serverId]?.find((m) => m.userId === userId) ?? s.memberDirectory[serverId]?.find((m) => m.userId === userId) ?? null,
  );
  const [busy, setBusy] = useState(false);
  if (!server || !member || !userId) return null;

  const toggle = async (next: boolean) => {
    const previous = member.mentionsEnabled;
    setBusy(true);
    try {
      await setOwnMentionPreference(serverId, userId, next, previous);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="settings-tab">
      <TabHeader kicker={t('settings.server.kicker')} title={server.name} />
      <div className="settings-card settings-row">
        <div className="settings-row-text">
          <strong>{t('settings.server.mentionsTitle')}</strong>
          <span>{t('settings.server.mentionsSubtitle')}</span>
        </div>
        <Switch checked={member.mentionsEnabled} disabled={busy} label={t('settings.server.mentionsTitle')} onChange={(next) => void toggle(next)} />
      </div>
    </div>
  );
}

function ProfileTab() {
  const { t } = useLocale();
  const user = useAuthStore((s) => s.user);
  const Slot = shellSlot('settingsProfileTab');
  return (
    <div className="settings-tab">
      <TabHeader kicker={t('settings.profile.kicker')} title={t('settings.profile.title')} subtitle={t('settings.profile.subtitle')} />
      {Slot ? (
        <Slot />
      ) : user ? (
        <div className="settings-card profile-card">
          <Avatar name={user.displayName || user.username} imageUrl={user.avatarUrl} size={56} />
          <div className="profile-card-text">
            <strong>{user.displayName || user.username}</strong>
            <span>@{user.username}</span>
            {user.email ? <span className="profile-card-email">{user.email}</span> : null}
          </div>
        </div>
      ) : null}
    </div>
  );
}

function AudioTab() {
  const { t, localePreference, setLocalePreference } = useLocale();
  const Slot = shellSlot('settingsAudioTab');
  return (
    <div className="settings-tab">
      <TabHeader kicker={t('settings.audio.kicker')} title={t('settings.audio.title')} subtitle={t('settings.audio.subtitle')} />
      {Slot ? <Slot /> : null}
      <div className="settings-card">
        <div className="settings-row-text">
          <strong>{t('settings.audio.localeTitle')}</strong>
          <span>{t('settings.audio.localeSubtitle')}</span>
        </div>
        <label className="field">
          <span className="field-label">{t('settings.audio.localeLabel')}</span>
          <select
            className="select"
            name="localePreference"
            value={localePreference}
            onChange={(event) => setLocalePreference(event.target.value as LocalePreference)}
          >
            <option value="system">{t('settings.audio.locale.system')}</option>
            <option value="en">{t('settings.audio.locale.en')}</option>
            <option value="tr">{t('settings.audio.locale.tr')}</option>
          </select>
        </label>
      </div>
    </div>
  );
}

function AppTab() {
  const { t } = useLocale();
  const Slot = shellSlot('settingsAppTab');
  return (
    <div className="settings-tab">
      <TabHeader kicker={t('settings.app.kicker')} title={t('settings.app.title')} subtitle={t('settings.app.subtitle')} />
      {Slot ? (
        <Slot />
      ) : (
        <div className="settings-card settings-row">
          <div className="settings-row-text">
            <strong>Parlint</strong>
            <span>{t('settings.profile.currentVersion', { version: APP_VERSION })}</span>
          </div>
        </div>
      )}
    </div>
  );
}

/** The user's settings: profile, the active server's preferences, voice and language, the app. */
export function SettingsDialog() {
  const { t } = useLocale();
  const requested = useSettingsDialogStore((s) => s.tab);
  const setTab = useSettingsDialogStore((s) => s.setTab);
  const close = useSettingsDialogStore((s) => s.close);
  const activeServerId = useServerStore((s) => s.activeServerId);
  const tab = visibleSettingsTab(requested, !!activeServerId);
  // The server went away while its tab was shown: stay on the profile tab.
  useEffect(() => {
    if (tab !== requested) setTab(tab);
  }, [tab, requested, setTab]);
  const tabs: SettingsTab[] = activeServerId ? ['profile', 'server', 'audio', 'app'] : ['profile', 'audio', 'app'];

  return (
    <Dialog label={t('settings.title')} onClose={close} className="settings-dialog">
      <div className="settings-layout">
        <nav className="settings-sidebar">
          <div className="settings-sidebar-head">
            <span className="kicker">
              <BrandedText text={t('settings.kicker')} />
            </span>
            <h2 className="settings-sidebar-title">{t('settings.title')}</h2>
            <p className="settings-sidebar-subtitle">{t('settings.subtitle')}</p>
          </div>
          <TabNav tabs={tabs} active={tab} onSelect={setTab}>
            {(name) => (
              <>
                <Icon name={TAB_ICONS[name]} size={16} />
                {t(`settings.nav.${name}`)}
              </>
            )}
          </TabNav>
        </nav>
        <div className="settings-content" role="tabpanel">
          <button type="button" className="icon-button settings-close" title={t('settings.close')} aria-label={t('settings.close')} onClick={close}>
            <Icon name="close" size={18} />
          </button>
          {tab === 'profile' ? <ProfileTab /> : null}
          {tab === 'server' && activeServerId ? <ServerTab serverId={activeServerId} /> : null}
          {tab === 'audio' ? <AudioTab /> : null}
          {tab === 'app' ? <AppTab /> : null}
        </div>
      </div>
    </Dialog>
  );
}
