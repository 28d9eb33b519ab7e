import { useEffect, useRef, useState } from 'react';
import { describeError } from '../foundation/api';
import { formatDate, formatNumber, useLocale } from '../foundation/i18n';
import { hasServerPermission } from '../foundation/permissions/permissions';
import { useAuthStore } from '../foundation/session';
import { toast } from '../foundation/shell/toastStore';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { useServerStore } from '../foundation/stores/serverStore';
import { refreshServer, removeServerPicture, renameServer, uploadServerPicture, type ServerPicture } from './actions';
import { SERVER_PICTURE_TYPES } from './emojiRules';

const SERVER_NAME_MAX = 100;

const PICTURE_TEXTS = {
  icon: {
    add: 'serverSettings.general.iconAdd',
    change: 'serverSettings.general.iconChange',
    busy: 'serverSettings.general.iconUploading',
    remove: 'serverSettings.general.removeIcon',
    updated: 'serverSettings.general.iconUpdated',
    removed: 'serverSettings.general.iconRemoved',
    uploadFailed: 'serverSettings.avatarUploadFailed',
    removeFailed: 'serverSettings.avatarRemoveFailed',
  },
  background: {
    add: 'serverSettings.general.backgroundAdd',
    change: 'serverSettings.general.backgroundChange',
    busy: 'serverSettings.general.backgroundUploading',
    remove: 'serverSettings.general.removeBackground',
    updated: 'serverSettings.general.backgroundUpdated',
    removed: 'serverSettings.general.backgroundRemoved',
    uploadFailed: 'serverSettings.bannerUploadFailed',
    removeFailed: 'serverSettings.bannerRemoveFailed',
  },
} as const;

/** The server's name, avatar and banner, and a summary. */
export function GeneralTab({ serverId, onClose }: { serverId: string; onClose?: () => void }) {
  const { t } = useLocale();
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId) ?? null);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const [name, setName] = useState(server?.name ?? '');
  const [saving, setSaving] = useState(false);
  const [busy, setBusy] = useState<ServerPicture | null>(null);
  const inputs = { icon: useRef<HTMLInputElement>(null), background: useRef<HTMLInputElement>(null) };
  const serverName = server?.name;
  // A rename from anywhere resets the draft.
  useEffect(() => setName(serverName ?? ''), [serverName]);
  if (!server) return null;

  const allowed = hasServerPermission(server, 'ManageServerSettings', userId);
  const owner = server.ownerId === userId;
  const has = { icon: !!server.iconUrl, background: !!server.backgroundUrl };

  const upload = async (kind: ServerPicture, file: File | undefined) => {
    const input = inputs[kind].current;
    if (!file) return;
    setBusy(kind);
    try {
      await uploadServerPicture(serverId, kind, file);
      await refreshServer(serverId);
      toast.success(t(PICTURE_TEXTS[kind].updated));
    } catch (error) {
      toast.error(describeError(error, PICTURE_TEXTS[kind].uploadFailed));
    } finally {
      setBusy(null);
      if (input) input.value = '';
    }
  };

  const remove = async (kind: ServerPicture) => {
    setBusy(kind);
    try {
      await removeServerPicture(serverId, kind);
      await refreshServer(serverId);
      toast.success(t(PICTURE_TEXTS[kind].removed));
    } catch (error) {
      toast.error(describeError(error, PICTURE_TEXTS[kind].removeFailed));
    } finally {
      setBusy(null);
    }
  };

  const save = async () => {
    if (!allowed || saving || !name.trim()) return;
    setSaving(true);
    try {
      await renameServer(serverId, name);
      toast.success(t('serverSettings.general.updateSuccess'));
      void refreshServer(serverId);
      onClose?.();
    } catch (error) {
      toast.error(describeError(error, 'serverSettings.updateFailed'));
      setSaving(false);
    }
  };

  const banner = server.backgroundUrl
    ? `linear-gradient(180deg, rgba(6, 10, 18, 0.08), rgba(6, 10, 18, 0.72)), url("${encodeURI(server.backgroundUrl)}")`
    : 'linear-gradient(180deg, rgba(6, 10, 18, 0.08), rgba(6, 10, 18, 0.72))';

  return (
    <>
      <section className="settings-card server-media-card">
        <div className="server-banner" style={{ backgroundImage: banner }}>
          <span className="kicker">{t('serverSettings.general.bannerKicker')}</span>
          <strong className="server-banner-name">{server.name}</strong>
          <span className="server-banner-body">{t('serverSettings.general.bannerBody')}</span>
        </div>
        <div className="server-media-row">
          <Avatar name={server.name} imageUrl={server.iconUrl} size={72} className="is-square server-media-avatar" />
          <div className="settings-row-text">
            <strong>{t('serverSettings.general.appearanceTitle')}</strong>
            <span>{t('serverSettings.general.appearanceBody')}</span>
          </div>
        </div>
        <div className="server-media-actions">
          {(['icon', 'background'] as const).map((kind) => (
            <span key={kind} className="server-media-pair">
              <input
                ref={inputs[kind]}
                type="file"
                accept={SERVER_PICTURE_TYPES}
                hidden
                data-testid={`server-${kind}-input`}
                onChange={(event) => void upload(kind, event.target.files?.[0])}
              />
              <button
                type="button"
                className="button"
                disabled={!allowed || busy !== null}
                onClick={() => inputs[kind].current?.click()}
              >
                {t(busy === kind ? PICTURE_TEXTS[kind].busy : has[kind] ? PICTURE_TEXTS[kind].change : PICTURE_TEXTS[kind].add)}
              </button>
              <button
                type="button"
                className="button is-ghost"
                disabled={!allowed || busy !== null || !has[kind]}
                onClick={() => void remove(kind)}
              >
                {t(PICTURE_TEXTS[kind].remove)}
              </button>
            </span>
          ))}
        </div>
      </section>

      <form
        className="settings-card"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <div className="settings-row">
          <div className="settings-row-text">
            <strong>{t('serverSettings.general.identityTitle')}</strong>
            <span>{t('serverSettings.general.identityBody')}</span>
          </div>
          <span className="chip">{t(owner ? 'serverSettings.general.ownerChip' : 'serverSettings.general.adminChip')}</span>
        </div>
        <label className="field">
          <span className="field-label">{t('serverSettings.general.nameLabel')}</span>
          <input
            className="input"
            name="serverName"
            value={name}
            maxLength={SERVER_NAME_MAX}
            disabled={!allowed || saving}
            onChange={(event) => setName(event.target.value.slice(0, SERVER_NAME_MAX))}
          />
        </label>
        <div className="dialog-actions">
          <button type="submit" className="button is-primary" disabled={!allowed || saving || !name.trim()}>
            {t(saving ? 'serverSettings.general.saveBusy' : 'serverSettings.general.save')}
          </button>
        </div>
      </form>

      <section className="settings-card">
        <div className="settings-row-text">
          <strong>{t('serverSettings.general.summaryTitle')}</strong>
          <span>{t('serverSettings.general.summaryBody')}</span>
        </div>
        <dl className="server-summary">
          <div>
            <dt>{t('serverSettings.general.memberLabel')}</dt>
            <dd>{formatNumber(server.memberCount)}</dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.ownershipLabel')}</dt>
            <dd>{t(owner ? 'serverSettings.general.ownershipSelf' : 'serverSettings.general.ownershipOther')}</dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.createdAtLabel')}</dt>
            <dd>{formatDate(server.createdAt, { day: '2-digit', month: 'long', year: 'numeric' })}</dd>
          </div>
          <div>
            <dt>{t('serverSettings.general.appearanceLabel')}</dt>
            <dd>
              {t(has.icon || has.background ? 'serverSettings.general.appearanceRich' : 'serverSettings.general.appearanceDefault')}
            </dd>
          </div>
        </dl>
      </section>
    </>
  );
}
