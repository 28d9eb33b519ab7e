import { useCallback, useEffect, useRef, useState } from 'react';
import { describeError } from '../foundation/api';
import { useLocale } from '../foundation/i18n';
import type { CustomEmoji } from '../foundation/records';
import { toast } from '../foundation/shell/toastStore';
import { useEmojiCatalogStore } from '../foundation/stores/emojiCatalogStore';
import { createEmoji, deleteEmoji, loadEmojis, refreshServer, renameEmoji } from './actions';
import { clipEmojiName, EMOJI_FILE_TYPES, emojiCreateProblem, emojiRenameValue } from './emojiRules';

/** Edit-name drafts after a load: names that changed (here or elsewhere) start over, others keep what is typed. */
function nextDrafts(drafts: Record<string, string>, before: readonly CustomEmoji[] | undefined, after: readonly CustomEmoji[]): Record<string, string> {
  const previous = new Map((before ?? []).map((emoji) => [emoji.id, emoji.name]));
  return Object.fromEntries(
    after.map((emoji) => [emoji.id, previous.get(emoji.id) === emoji.name ? (drafts[emoji.id] ?? emoji.name) : emoji.name]),
  );
}

/** The server's custom emoji catalogue: add, rename, delete; other servers' emojis read-only. */
export function EmojisTab({ serverId }: { serverId: string }) {
  const { t } = useLocale();
  // The catalogue follows the store, which hub events keep current while the tab is open.
  const list = useEmojiCatalogStore((s) => s.servers[serverId]);
  const [failed, setFailed] = useState(false);
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const [name, setName] = useState('');
  const [file, setFile] = useState<File | null>(null);
  const [creating, setCreating] = useState(false);
  const [working, setWorking] = useState<{ id: string; kind: 'save' | 'delete' } | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const shown = useRef<CustomEmoji[] | undefined>(undefined);

  const reload = useCallback(async () => {
    try {
      await loadEmojis(serverId);
      setFailed(false);
    } catch (error) {
      setFailed(true);
      toast.error(describeError(error, 'serverSettings.emojisLoadFailed'));
    }
  }, [serverId]);

  useEffect(() => {
    setName('');
    setFile(null);
    setFailed(false);
    shown.current = undefined;
    void reload();
  }, [reload]);

  // Another server's change drops this list from the store (its external entries may differ): load it again.
  useEffect(() => {
    if (list === undefined && shown.current !== undefined) void reload();
  }, [list, reload]);

  useEffect(() => {
    if (!list) return;
    const before = shown.current;
    setDrafts((current) => nextDrafts(current, before, list));
    shown.current = list;
  }, [list]);

  const clearForm = () => {
    setName('');
    setFile(null);
    if (fileInput.current) fileInput.current.value = '';
  };

  const create = async () => {
    const problem = emojiCreateProblem(file, name);
    if (problem) {
      toast.error(t(`serverSettings.emojis.${problem}`));
      return;
    }
    if (!file || creating) return;
    setCreating(true);
    try {
      await createEmoji(serverId, name, file);
      toast.success(t('serverSettings.emojis.createSuccess'));
      clearForm();
      await reload();
      void refreshServer(serverId);
    } catch (error) {
      toast.error(describeError(error, 'serverSettings.emojiCreateFailed'));
    } finally {
      setCreating(false);
    }
  };

  const rename = async (emoji: CustomEmoji) => {
    const value = emojiRenameValue(drafts[emoji.id] ?? '');
    if (value === null) {
      toast.error(t('serverSettings.emojis.nameEmpty'));
      return;
    }
    setWorking({ id: emoji.id, kind: 'save' });
    try {
      await renameEmoji(serverId, emoji.id, value);
      toast.success(t('serverSettings.emojis.updateSuccess'));
      await reload();
      void refreshServer(serverId);
    } catch (error) {
      toast.error(describeError(error, 'serverSettings.emojiUpdateFailed'));
    } finally {
      setWorking(null);
    }
  };

  const remove = async (emoji: CustomEmoji) => {
    if (!window.confirm(t('serverSettings.emojis.deleteConfirm', { name: emoji.name }))) return;
    setWorking({ id: emoji.id, kind: 'delete' });
    try {
      await deleteEmoji(serverId, emoji.id);
      toast.success(t('serverSettings.emojis.deleteSuccess'));
      await reload();
      void refreshServer(serverId);
    } catch (error) {
      toast.error(describeError(error, 'serverSettings.emojiDeleteFailed'));
    } finally {
      setWorking(null);
    }
  };

  const emojis = list ?? [];
  const own = emojis.filter((emoji) => !emoji.isExternal);
  const external = emojis.filter((emoji) => emoji.isExternal);

  return (
    <>
      <form
        className="settings-card emoji-create-card"
        onSubmit={(event) => {
          event.preventDefault();
          void create();
        }}
      >
        <div className="settings-row">
          <div className="settings-row-text">
            <strong>{t('serverSettings.emojis.createTitle')}</strong>
            <span>{t('serverSettings.emojis.createBody')}</span>
          </div>
          <span className="chip">{t('serverSettings.emojis.createChip')}</span>
        </div>
        <div className="emoji-create-fields">
          <label className="field">
            <span className="field-label">{t('serverSettings.emojis.nameLabel')}</span>
            <input
              className="input"
              name="emojiName"
              value={name}
              placeholder={t('serverSettings.emojis.namePlaceholder')}
              onChange={(event) => setName(clipEmojiName(event.target.value))}
            />
          </label>
          <div className="field">
            <span className="field-label">{t('serverSettings.emojis.fileLabel')}</span>
            <span className="emoji-file-row">
              <input
                ref={fileInput}
                type="file"
                accept={EMOJI_FILE_TYPES}
                hidden
                data-testid="emoji-file-input"
                onChange={(event) => setFile(event.target.files?.[0] ?? null)}
              />
              <button type="button" className="button" onClick={() => fileInput.current?.click()}>
                {t(file ? 'serverSettings.emojis.changeFile' : 'serverSettings.emojis.selectFile')}
              </button>
              <span className="emoji-file-name">{file ? file.name : t('serverSettings.emojis.noFile')}</span>
            </span>
          </div>
        </div>
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={clearForm} disabled={creating}>
            {t('serverSettings.emojis.clear')}
          </button>
          <button type="submit" className="button is-primary" disabled={creating || !file || !name.trim()}>
            {t(creating ? 'serverSettings.emojis.createBusy' : 'serverSettings.emojis.create')}
          </button>
        </div>
      </form>

      <section className="settings-card">
        <div className="settings-row">
          <div className="settings-row-text">
            <strong>{t('serverSettings.emojis.catalogTitle')}</strong>
            <span>{t('serverSettings.emojis.catalogBody')}</span>
          </div>
          <span className="chip is-muted" data-testid="emoji-count">
            {emojis.length}
          </span>
        </div>
        {list === undefined && !failed ? <p className="muted-text">{t('serverSettings.emojis.loading')}</p> : null}
        {list !== undefined && emojis.length === 0 ? <p className="muted-text">{t('serverSettings.emojis.empty')}</p> : null}
        <ul className="emoji-grid">
          {own.map((emoji) => {
            const busy = working?.id === emoji.id ? working.kind : null;
            return (
              <li key={emoji.id} className="emoji-card" data-emoji={emoji.name}>
                <img src={emoji.imageUrl} alt={emoji.name} className="emoji-image" />
                <span className="emoji-card-text">
                  <strong>{emoji.name}</strong>
                  <span>{t(emoji.isAnimated ? 'serverSettings.emojis.animated' : 'serverSettings.emojis.static')}</span>
                </span>
                <input
                  className="input"
                  aria-label={t('serverSettings.emojis.editName')}
                  value={drafts[emoji.id] ?? ''}
                  onChange={(event) => setDrafts((current) => ({ ...current, [emoji.id]: clipEmojiName(event.target.value) }))}
                />
                <span className="emoji-card-actions">
                  <button type="button" className="button is-small" disabled={working !== null} onClick={() => void rename(emoji)}>
                    {t(busy === 'save' ? 'serverSettings.emojis.saveBusy' : 'serverSettings.emojis.save')}
                  </button>
                  <button type="button" className="button is-small is-danger" disabled={working !== null} onClick={() => void remove(emoji)}>
                    {t(busy === 'delete' ? 'serverSettings.emojis.deleteBusy' : 'serverSettings.emojis.delete')}
                  </button>
                </span>
              </li>
            );
          })}
        </ul>
      </section>

      {external.length > 0 ? (
        <section className="settings-card">
          <div className="settings-row-text">
            <strong>{t('serverSettings.emojis.externalTitle')}</strong>
            <span>{t('serverSettings.emojis.externalBody')}</span>
          </div>
          <ul className="emoji-grid">
            {external.map((emoji) => (
              <li key={emoji.id} className="emoji-card is-external">
                <img src={emoji.imageUrl} alt={emoji.name} className="emoji-image" />
                <span className="emoji-card-text">
                  <strong>{emoji.name}</strong>
                  <span>
                    {emoji.sourceServerName ?? ''}
                    {emoji.isAnimated ? ` • ${t('serverSettings.emojis.animated')}` : ''}
                  </span>
                </span>
                <span className="chip is-muted">{t('serverSettings.emojis.externalChip')}</span>
              </li>
            ))}
          </ul>
        </section>
      ) : null}
    </>
  );
}
