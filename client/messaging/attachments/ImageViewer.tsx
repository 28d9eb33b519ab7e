import './attachments.css';
import { useEffect } from 'react';
import { createPortal } from 'react-dom';
import { useLocale } from '../../foundation/i18n';
import type { Attachment, ChannelMessage } from '../../foundation/records';
import { SaveButton } from './SaveButton';
import { fileSizeText } from './rules';
import { useAttachmentSave } from './useAttachmentSave';
import { useFreshUrl } from './useFreshUrl';

/** A picture over the whole window; the page under it holds still while it is open. */
export function ImageViewer({ message, attachment, onClose }: { message: ChannelMessage; attachment: Attachment; onClose: () => void }) {
  const { t } = useLocale();
  const { url, loading } = useFreshUrl(message.channelId, message.id, attachment.id, attachment.url);
  const saving = useAttachmentSave(message.channelId, message.id);

  useEffect(() => {
    const previous = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      document.body.style.overflow = previous;
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  return createPortal(
    <div
      className="modal-backdrop image-viewer"
      role="dialog"
      aria-modal="true"
      aria-label={t('chat.imagePreviewDialogAria', { name: attachment.fileName })}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="image-viewer-shell">
        <div className="image-viewer-toolbar">
          <span className="image-viewer-title">
            <strong title={attachment.fileName}>{attachment.fileName}</strong>
            <span className="message-attachment-size">{fileSizeText(attachment.sizeBytes)}</span>
          </span>
          <SaveButton
            saving={saving.savingId === attachment.id}
            busy={saving.savingId !== null}
            progress={saving.progress}
            onSave={() => void saving.save(attachment)}
            onCancel={saving.cancel}
          />
          <button type="button" className="image-viewer-close" aria-label={t('chat.imagePreviewClose')} title={t('chat.imagePreviewClose')} onClick={onClose}>
            ×
          </button>
        </div>
        <div className="image-viewer-stage">
          {!url && loading ? <span className="image-viewer-loading">{t('chat.imageLoading')}</span> : <img src={url} alt={attachment.fileName} />}
        </div>
      </div>
    </div>,
    document.body,
  );
}
