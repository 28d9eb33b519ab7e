// The app tab of the settings dialog: start at login, then the version and its updates.
import { useEffect, useRef, useState } from 'react';
import { describeError } from '../foundation/api/errors';
import { APP_VERSION } from '../foundation/config';
import { useLocale } from '../foundation/i18n';
import { toast } from '../foundation/shell/toastStore';
import { isAutostartAvailable, readAutostart, setAutostart } from './autostart';
import { checkForAppUpdate, installAppUpdate, isUpdaterAvailable, releaseSummary, type AppUpdateInfo } from './updates';

function AutostartSection() {
  const { t } = useLocale();
  const available = isAutostartAvailable();
  const [enabled, setEnabled] = useState(false);
  const [read, setRead] = useState(!available);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!available) return undefined;
    let closed = false;
    readAutostart()
      .then((on) => {
        if (!closed) setEnabled(on);
      })
      .catch(() => {
        if (!closed) toast.error(t('settings.toast.autostartFailed'));
      })
      .finally(() => {
        if (!closed) setRead(true);
      });
    return () => {
      closed = true;
    };
    // Read once per opening of the tab.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [available]);

  const toggle = async () => {
    if (!available || !read || saving) return;
    const target = !enabled;
    setSaving(true);
    try {
      await setAutostart(target);
      setEnabled(target);
      toast.success(t(target ? 'settings.toast.autostartEnabled' : 'settings.toast.autostartDisabled'));
    } catch (error) {
      toast.error(describeError(error, 'settings.toast.autostartFailed'));
    } finally {
      setSaving(false);
    }
  };

  const title = t('settings.app.autostartTitle');
  return (
    <div className="settings-card settings-row role-toggle-row">
      <div className="settings-row-text">
        <strong>{title}</strong>
        <span>{t(available ? 'settings.app.autostartSubtitle' : 'settings.app.autostartUnavailable')}</span>
      </div>
      <button
        type="button"
        className={`switch toggle-switch${enabled ? ' is-on' : ''}`}
        aria-pressed={enabled}
        aria-label={title}
        disabled={!available || !read || saving}
        onClick={() => void toggle()}
      >
        <span className="switch-thumb toggle-switch-thumb" />
      </button>
    </div>
  );
}

function UpdatesSection() {
  const { t } = useLocale();
  const available = isUpdaterAvailable();
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [availableUpdate, setAvailableUpdate] = useState<AppUpdateInfo | null>(null);
  const open = useRef(true);
  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const check = async () => {
    if (!available) {
      toast.info(t('settings.toast.updaterUnavailable'));
      return;
    }
    setChecking(true);
    try {
      const found = await checkForAppUpdate();
      if (!open.current) return;
      setAvailableUpdate(found);
      if (found) toast.info(t('settings.toast.updateReady', { version: found.version }));
      else toast.success(t('settings.toast.updateAlreadyCurrent'));
    } catch (error) {
      toast.error(describeError(error, 'settings.toast.updateCheckFailed'));
    } finally {
      if (open.current) setChecking(false);
    }
  };

  const install = async () => {
    if (!availableUpdate) return;
    setInstalling(true);
    toast.info(t('settings.toast.updateInstallStarting', { version: availableUpdate.version }));
    try {
      await installAppUpdate();
    } catch (error) {
      toast.error(describeError(error, 'settings.toast.updateInstallFailed'));
      if (open.current) setInstalling(false);
    }
  };

  return (
    <div className="settings-card app-updates">
      <div className="settings-row-text">
        <strong>{t('settings.profile.updatesTitle')}</strong>
        <span>
          {t('settings.profile.currentVersion', { version: APP_VERSION })}{' '}
          {t(available ? 'settings.profile.updatesConfigured' : 'settings.profile.updatesNotConfigured')}
        </span>
      </div>
      {availableUpdate ? (
        <div className="app-update-offer">
          <strong>{t('settings.profile.availableUpdate', { version: availableUpdate.version })}</strong>
          <span>{releaseSummary(availableUpdate)}</span>
        </div>
      ) : null}
      <div className="app-update-actions">
        <button type="button" className="ghost-button-inline" disabled={checking || installing} onClick={() => void check()}>
          {t(checking ? 'settings.profile.checkingUpdates' : 'settings.profile.checkUpdates')}
        </button>
        {availableUpdate ? (
          <button type="button" className="primary-button-inline" disabled={installing || checking} onClick={() => void install()}>
            {installing ? t('settings.profile.installingUpdate') : t('settings.profile.installUpdate', { version: availableUpdate.version })}
          </button>
        ) : null}
      </div>
    </div>
  );
}

export function AppSettings() {
  return (
    <>
      <AutostartSection />
      <UpdatesSection />
    </>
  );
}
