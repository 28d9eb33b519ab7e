import { useEffect, useId, useRef, useState } from 'react';
import { describeError } from '../foundation/api';
import { useLocale } from '../foundation/i18n';
import { toast } from '../foundation/shell/toastStore';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { Icon } from '../foundation/shell/ui/Icon';
import { createServer, joinByText } from './actions';

type Tab = 'create' | 'join';

const NAME_LIMIT = 100;
const PICTURE_TYPES = 'image/png,image/jpeg,image/gif,image/webp';

function PicturePicker({ file, onChange, disabled }: { file: File | null; onChange: (file: File | null) => void; disabled: boolean }) {
  const { t } = useLocale();
  const input = useRef<HTMLInputElement>(null);
  const [preview, setPreview] = useState<string | null>(null);

  useEffect(() => {
    if (!file || typeof URL.createObjectURL !== 'function') {
      setPreview(null);
      return undefined;
    }
    const url = URL.createObjectURL(file);
    setPreview(url);
    return () => URL.revokeObjectURL(url);
  }, [file]);

  return (
    <div className="picture-picker">
      <button
        type="button"
        className="picture-picker-frame"
        onClick={() => input.current?.click()}
        disabled={disabled}
        aria-label={t('createServer.modal.pictureChoose')}
      >
        {preview ? <img src={preview} alt="" /> : <Icon name="plus" size={22} />}
      </button>
      <div className="picture-picker-text">
        <span className="field-label">{t('createServer.modal.pictureLabel')}</span>
        <div className="picture-picker-actions">
          <button type="button" className="button is-small" onClick={() => input.current?.click()} disabled={disabled}>
            {t('createServer.modal.pictureChoose')}
          </button>
          {file ? (
            <button type="button" className="button is-small is-ghost" onClick={() => onChange(null)} disabled={disabled}>
              {t('createServer.modal.pictureRemove')}
            </button>
          ) : null}
        </div>
      </div>
      <input
        ref={input}
        type="file"
        accept={PICTURE_TYPES}
        hidden
        data-testid="server-picture-input"
        onChange={(event) => {
          onChange(event.target.files?.[0] ?? null);
          event.target.value = '';
        }}
      />
    </div>
  );
}

/** Create a server (name and picture) or join one by code or link. */
export function CreateOrJoinDialog({ onClose }: { onClose: () => void }) {
  const { t } = useLocale();
  const [tab, setTab] = useState<Tab>('create');
  const [name, setName] = useState('');
  const [picture, setPicture] = useState<File | null>(null);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ids = useId();

  const submit = async () => {
    if (busy) return;
    setError(null);
    if (tab === 'create') {
      if (!name.trim()) return;
      setBusy(true);
      try {
        const { pictureFailed } = await createServer(name, picture);
        if (pictureFailed) toast.error(t('createServer.error.pictureFailed'));
        onClose();
      } catch (failure) {
        setError(describeError(failure, 'createServer.error.generic'));
        setBusy(false);
      }
      return;
    }
    setBusy(true);
    try {
      await joinByText(code);
      onClose();
    } catch (failure) {
      setError(describeError(failure, 'createServer.error.invalidInvite'));
      setBusy(false);
    }
  };

  const switchTab = (next: Tab) => {
    if (busy || next === tab) return;
    setTab(next);
    setError(null);
  };

  return (
    <Dialog label={t(tab === 'create' ? 'createServer.modal.createTitle' : 'createServer.modal.joinTitle')} onClose={onClose} className="create-join-dialog" dismissible={!busy}>
      <div className="create-join-tabs" role="tablist">
        {(['create', 'join'] as const).map((name_) => (
          <button
            key={name_}
            type="button"
            role="tab"
            id={`${ids}-${name_}`}
            aria-selected={tab === name_}
            className={`create-join-tab${tab === name_ ? ' is-active' : ''}`}
            onClick={() => switchTab(name_)}
          >
            {t(name_ === 'create' ? 'createServer.modal.tabCreate' : 'createServer.modal.tabJoin')}
          </button>
        ))}
      </div>
      <form
        className="dialog-form"
        role="tabpanel"
        aria-labelledby={`${ids}-${tab}`}
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <span className="kicker">{t(tab === 'create' ? 'createServer.modal.createKicker' : 'createServer.modal.joinKicker')}</span>
        <h2 className="dialog-title">{t(tab === 'create' ? 'createServer.modal.createTitle' : 'createServer.modal.joinTitle')}</h2>
        <p className="dialog-body">{t(tab === 'create' ? 'createServer.modal.createBody' : 'createServer.modal.joinBody')}</p>
        {tab === 'create' ? (
          <>
            <PicturePicker file={picture} onChange={setPicture} disabled={busy} />
            <label className="field">
              <span className="field-label">{t('createServer.modal.nameLabel')}</span>
              <input
                key="name"
                className="input"
                value={name}
                maxLength={NAME_LIMIT}
                placeholder={t('createServer.modal.namePlaceholder')}
                autoFocus
                data-autofocus
                autoComplete="off"
                disabled={busy}
                onChange={(event) => setName(event.target.value)}
              />
            </label>
          </>
        ) : (
          <label className="field">
            <span className="field-label">{t('createServer.modal.joinCodeLabel')}</span>
            <input
              key="code"
              className="input"
              value={code}
              placeholder={t('createServer.modal.joinCodePlaceholder')}
              autoFocus
              autoComplete="off"
              spellCheck={false}
              disabled={busy}
              onChange={(event) => setCode(event.target.value)}
            />
          </label>
        )}
        {error ? (
          <p className="form-error" role="alert">
            {error}
          </p>
        ) : null}
        <div className="dialog-actions">
          <button type="button" className="button is-ghost" onClick={onClose} disabled={busy}>
            {t(tab === 'create' ? 'common.cancel' : 'common.close')}
          </button>
          {tab === 'create' ? (
            <button type="submit" className="button is-primary" disabled={busy || !name.trim()}>
              {busy ? t('common.creating') : t('createServer.modal.createSubmit')}
            </button>
          ) : (
            <button type="submit" className="button is-primary" disabled={busy || !code.trim()}>
              {busy ? t('createServer.modal.validating') : t('createServer.modal.joinSubmit')}
            </button>
          )}
        </div>
      </form>
    </Dialog>
  );
}
