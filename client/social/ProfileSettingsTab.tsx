import './ProfileSettingsTab.css';
// The profile and privacy tab of the settings: avatar, display name, the direct-message switch, blocked people.
import { useEffect, useRef, useState } from 'react';
import { formatDate, useLocale } from '../foundation/i18n';
import { useAuthStore } from '../foundation/session/store';
import { useFriendsStore } from '../foundation/stores/friendsStore';
import { Switch } from '../foundation/shell/ui/Switch';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { AVATAR_TYPES, removeAvatar, saveDisplayName, toggleDirectMessages, unblockFromSettings, uploadAvatar } from './actions';

const LONG_DATE: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'long', year: 'numeric' };

export function ProfileSettingsTab() {
  const { t, locale } = useLocale();
  const user = useAuthStore((s) => s.user);
  const blocked = useFriendsStore((s) => s.blockedUsers);
  const [name, setName] = useState(user?.displayName ?? '');
  const [savingName, setSavingName] = useState(false);
  const [avatarBusy, setAvatarBusy] = useState(false);
  const [dmBusy, setDmBusy] = useState(false);
  const [unblocking, setUnblocking] = useState<string | null>(null);
  const chooser = useRef<HTMLInputElement>(null);

  useEffect(() => setName(user?.displayName ?? ''), [user?.displayName]);
  if (!user) return null;
  const label = user.displayName || user.username;

  const pick = async (file: File | undefined) => {
    if (!file) return;
    setAvatarBusy(true);
    try {
      await uploadAvatar(file);
    } finally {
      setAvatarBusy(false);
      if (chooser.current) chooser.current.value = '';
    }
  };

  return (
    <>
      <div className="settings-card profile-card">
        <Avatar name={label} imageUrl={user.avatarUrl} size={56} />
        <div className="profile-card-text">
          <strong>{label}</strong>
          <span>@{user.username}</span>
        </div>
        <div className="profile-card-actions">
          <input ref={chooser} type="file" accept={AVATAR_TYPES.join(',')} hidden onChange={(e) => void pick(e.target.files?.[0])} />
          <button type="button" className="button is-small" disabled={avatarBusy} onClick={() => chooser.current?.click()}>
            {t('settings.profile.uploadAvatar')}
          </button>
          <button
            type="button"
            className="button is-small is-ghost"
            disabled={avatarBusy || !user.avatarUrl}
            onClick={() => {
              setAvatarBusy(true);
              void removeAvatar().finally(() => setAvatarBusy(false));
            }}
          >
            {t('settings.profile.removeAvatar')}
          </button>
        </div>
      </div>
      <form
        className="settings-card settings-row"
        onSubmit={(event) => {
          event.preventDefault();
          if (!name.trim() || savingName) return;
          setSavingName(true);
          void saveDisplayName(name).finally(() => setSavingName(false));
        }}
      >
        <label className="field settings-grow">
          <span className="field-label">{t('login.field.displayName')}</span>
          <input className="input" name="displayName" maxLength={64} value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <button type="submit" className="button is-primary" disabled={!name.trim() || savingName}>
          {savingName ? t('settings.profile.saving') : t('settings.profile.save')}
        </button>
      </form>
      <div className="settings-card settings-row">
        <div className="settings-row-text">
          <strong>{t('settings.profile.directMessagesTitle')}</strong>
          <span>{t('settings.profile.directMessagesSubtitle')}</span>
        </div>
        <Switch
          checked={!!user.allowDirectMessagesFromNonFriends}
          disabled={dmBusy}
          label={t('settings.profile.directMessagesTitle')}
          onChange={() => {
            setDmBusy(true);
            void toggleDirectMessages(!!user.allowDirectMessagesFromNonFriends).finally(() => setDmBusy(false));
          }}
        />
      </div>
      <div className="settings-card">
        <div className="friends-card-head">
          <div className="settings-row-text">
            <strong>{t('settings.profile.blockedTitle')}</strong>
            <span>{t('settings.profile.blockedSubtitle')}</span>
          </div>
          <span className="chip">{t('common.peopleCount', { count: blocked.length })}</span>
        </div>
        {blocked.length === 0 ? (
          <p className="friends-hint">{t('settings.profile.blockedEmpty')}</p>
        ) : (
          <ul className="person-list" aria-label={t('settings.profile.blockedTitle')}>
            {blocked.map((b) => {
              const at = Number.isFinite(Date.parse(b.blockedAt)) ? formatDate(b.blockedAt, LONG_DATE, locale) : b.blockedAt;
              return (
                <li key={b.userId} className="person-row">
                  <Avatar name={b.displayName || b.username} imageUrl={b.avatarUrl} size={34} />
                  <span className="person-text">
                    <strong className="person-name">{b.displayName}</strong>
                    <span className="person-username">
                      @{b.username} · {t('settings.profile.blockedAt', { value: at })}
                    </span>
                  </span>
                  <span className="person-actions">
                    <button
                      type="button"
                      className="button is-small"
                      disabled={unblocking !== null}
                      onClick={() => {
                        setUnblocking(b.userId);
                        void unblockFromSettings(b.userId).finally(() => setUnblocking(null));
                      }}
                    >
                      {unblocking === b.userId ? t('settings.profile.unblocking') : t('settings.profile.unblock')}
                    </button>
                  </span>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </>
  );
}
