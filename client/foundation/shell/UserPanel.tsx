import './UserPanel.css';
import { useState } from 'react';
import { useAuthStore } from '../session/store';
import { useLocale } from '../i18n';
import { PRESENCE_MENU_LABELS, PRESENCE_VALUES, effectivePresence, presenceAppearance, setPresence, usePresenceStore } from '../presence';
import type { PresenceStatus } from '../records';
import { useConversationStore } from '../stores/conversationStore';
import { useProfileStore } from '../stores/peopleViews';
import { useHubStatusStore } from '../stores/hubStatusStore';
import { useServerStore } from '../stores/serverStore';
import { useVoiceStore } from '../stores/voiceStore';
import { shellSlot } from './features';
import { useSettingsDialogStore } from './settingsDialogStore';
import { useWorkspaceStore } from './workspaceStore';
import { Avatar } from './ui/Avatar';
import { Icon } from './ui/Icon';
import { Menu } from './ui/Menu';

/** The voice room the user is in, as the presence button names it; null when not in one. */
function useVoiceRoomLabel(): string | null {
  return useVoiceStore((voice) => {
    if (voice.activeScope === 'channel' && voice.activeChannelId) {
      const servers = useServerStore.getState();
      for (const server of servers.servers) {
        const channel = servers.channels[server.id]?.find((c) => c.id === voice.activeChannelId);
        if (channel) return `${server.name} / ${channel.name}`;
      }
      return null;
    }
    if (voice.activeScope === 'conversation' && voice.activeConversationId) {
      const summary = useConversationStore.getState().summaries[voice.activeConversationId];
      if (summary?.name) return summary.name;
      const names = (summary?.members ?? []).slice(0, 3).map((m) => m.displayName);
      return names.length > 0 ? names.join(', ') : 'Sesli sohbet';
    }
    return null;
  });
}

/** Bottom-rail panel: who is signed in, their presence, settings and sign-out. */
export function UserPanel() {
  const { t } = useLocale();
  const user = useAuthStore((s) => s.user);
  const logout = useAuthStore((s) => s.logout);
  const preference = usePresenceStore((s) => s.preference);
  const hubStatus = useHubStatusStore((s) => s.status);
  const openSettings = useSettingsDialogStore((s) => s.openSettings);
  const voiceRoom = useVoiceRoomLabel();
  const [menuOpen, setMenuOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const VoiceControls = shellSlot('voiceControls');

  if (!user) return null;
  const own = presenceAppearance(effectivePresence(hubStatus, preference));
  const name = user.displayName || user.username;
  const buttonText = voiceRoom ?? (saving ? 'Kaydediliyor...' : t(own.labelKey));

  // In the server workspace the profile shows the user's roles there.
  const openOwnProfile = () => {
    const serverId = useWorkspaceStore.getState().activeWorkspace === 'server' ? useServerStore.getState().activeServerId : null;
    useProfileStore.getState().openProfile(user.id, serverId);
  };

  const choose = (value: PresenceStatus) => {
    setSaving(true);
    setPresence(value).finally(() => setSaving(false));
  };

  return (
    <div className="user-panel">
      <button type="button" className="user-panel-profile" onClick={openOwnProfile} title="Profili aç" aria-label="Profili aç">
        <Avatar name={name} imageUrl={user.avatarUrl} size={36} status={{ color: own.color, label: t(own.labelKey) }} />
        <span className="user-panel-names">
          <strong className="user-panel-name">{name}</strong>
          <span className="user-panel-username">@{user.username}</span>
        </span>
      </button>
      <div className="user-panel-presence">
        <button
          type="button"
          className="presence-button"
          style={{ color: own.color }}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          <span className="presence-dot" style={{ background: own.color }} aria-hidden="true" />
          <span className="presence-button-text">{buttonText}</span>
          <Icon name="chevron-down" size={12} />
        </button>
        {menuOpen ? (
          <Menu
            label={t(own.labelKey)}
            className="presence-menu"
            onClose={() => setMenuOpen(false)}
            items={PRESENCE_VALUES.map((value) => ({
              key: value,
              label: PRESENCE_MENU_LABELS[value],
              active: value === preference,
              leading: <span className="presence-dot" style={{ background: presenceAppearance(value).color }} aria-hidden="true" />,
              onSelect: () => choose(value),
            }))}
          />
        ) : null}
      </div>
      {VoiceControls ? <VoiceControls /> : null}
      <div className="user-panel-actions">
        <button type="button" className="icon-button" title={t('settings.title')} aria-label={t('settings.title')} onClick={() => openSettings('audio')}>
          <Icon name="settings" size={18} />
        </button>
        <button type="button" className="icon-button is-danger" title="Çıkış yap" aria-label="Çıkış yap" onClick={() => void logout()}>
          <Icon name="logout" size={18} />
        </button>
      </div>
    </div>
  );
}
