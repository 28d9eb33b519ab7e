import './attachments.css';
import { useRef, type ChangeEvent } from 'react';
import { useLocale } from '../../foundation/i18n';
import { fileSizeText, progressText, type ComposerAttachment } from './rules';
import type { AttachmentList } from './useAttachmentList';
import { FileIcon, ImageIcon, PaperclipIcon } from './icons';

/** The attach button and its hidden file chooser. */
export function AttachButton({ list, disabled }: { list: AttachmentList; disabled: boolean }) {
  const { t } = useLocale();
  const input = useRef<HTMLInputElement>(null);
  const onPicked = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.currentTarget.files ?? []);
    // Reset so the same file can be picked again.
    event.currentTarget.value = '';
    if (files.length) list.addFiles(files);
  };
  return (
    <>
      <button
        type="button"
        className="composer-tool composer-attach"
        aria-label={t('chat.attachFile')}
        title={t('chat.attachFile')}
        disabled={disabled || !list.canAddMoreAttachments}
        onClick={() => input.current?.click()}
      >
        <PaperclipIcon />
      </button>
      <input ref={input} type="file" multiple hidden className="composer-file-input" tabIndex={-1} onChange={onPicked} />
    </>
  );
}

function stateSuffix(entry: ComposerAttachment, t: (key: string) => string): string {
  if (entry.status === 'uploading') return ` - ${t('chat.attachment.uploading')}`;
  if (entry.status === 'uploaded') return ` - ${t('chat.attachment.ready')}`;
  if (entry.status === 'error' && entry.error) return ` - ${entry.error}`;
  return '';
}

/** The listed files above the input: preview, name, size, state, progress and removal. */
export function ComposerAttachments({ list, sending, onCancel }: { list: AttachmentList; sending: boolean; onCancel: () => void }) {
  const { t } = useLocale();
  if (!list.hasAttachments) return null;
  return (
    <ul className="composer-attachments" aria-label={t('chat.attachments')}>
      {list.attachments.map((entry) => {
        const isImage = entry.file.type.startsWith('image/');
        const uploading = entry.status === 'uploading';
        return (
          <li key={entry.id} className={`composer-attachment is-${entry.status}`}>
            <span className="composer-attachment-thumb">
              {entry.previewUrl ? <img src={entry.previewUrl} alt="" /> : isImage ? <ImageIcon /> : <FileIcon />}
            </span>
            <span className="composer-attachment-copy">
              <span className="composer-attachment-name" title={entry.file.name}>
                {entry.file.name}
              </span>
              <span className="composer-attachment-meta">
                {fileSizeText(entry.file.size)}
                {stateSuffix(entry, t)}
              </span>
              {uploading && entry.progress ? (
                <span className="composer-attachment-progress">
                  <span
                    className="transfer-bar"
                    role="progressbar"
                    aria-label={entry.file.name}
                    aria-valuemin={0}
                    aria-valuemax={entry.progress.total}
                    aria-valuenow={entry.progress.loaded}
                  >
                    <span style={{ width: `${entry.progress.total > 0 ? (100 * entry.progress.loaded) / entry.progress.total : 0}%` }} />
                  </span>
                  <span className="transfer-text">{progressText(entry.progress)}</span>
                </span>
              ) : null}
            </span>
            {uploading ? (
              <button type="button" className="composer-attachment-cancel" onClick={onCancel}>
                {t('common.cancel')}
              </button>
            ) : (
              <button
                type="button"
                className="composer-attachment-remove"
                aria-label={t('chat.removeAttachment')}
                title={t('chat.removeAttachment')}
                disabled={sending}
                onClick={() => list.removeAttachment(entry.id)}
              >
                ×
              </button>
            )}
          </li>
        );
      })}
    </ul>
  );
}
