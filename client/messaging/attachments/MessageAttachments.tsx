import './attachments.css';
import { useState } from 'react';
import { useLocale } from '../../foundation/i18n';
import type { Attachment, ChannelMessage } from '../../foundation/records';
import { FileIcon } from './icons';
import { ImageViewer } from './ImageViewer';
import { fileSizeText } from './rules';
import { SaveButton } from './SaveButton';
import { useAttachmentSave } from './useAttachmentSave';
import { useFreshUrl } from './useFreshUrl';

function InlineImage({ message, attachment, onOpen }: { message: ChannelMessage; attachment: Attachment; onOpen: () => void }) {
  const { t } = useLocale();
  const { url } = useFreshUrl(message.channelId, message.id, attachment.id, attachment.url);
  return (
    <button
      type="button"
      className="message-attachment is-image is-previewable"
      aria-label={t('chat.imagePreviewButtonAria', { name: attachment.fileName })}
      onClick={onOpen}
    >
      <img src={url} alt={attachment.fileName} loading="lazy" />
      <span className="message-attachment-caption">
        <span className="message-attachment-name">{attachment.fileName}</span>
        <span className="message-attachment-size">{fileSizeText(attachment.sizeBytes)}</span>
      </span>
    </button>
  );
}

/** The attachments block under a message's content. */
export function MessageAttachments({ message }: { message: ChannelMessage }) {
  const { t } = useLocale();
  const [viewing, setViewing] = useState<Attachment | null>(null);
  const saving = useAttachmentSave(message.channelId, message.id);
  return (
    <div className="message-attachments" aria-label={t('chat.attachmentsAria')}>
      {message.attachments.map((attachment) =>
        attachment.isImage ? (
          <InlineImage key={attachment.id} message={message} attachment={attachment} onOpen={() => setViewing(attachment)} />
        ) : (
          <div key={attachment.id} className="message-attachment is-file">
            <span className="message-attachment-icon">
              <FileIcon />
            </span>
            <span className="message-attachment-copy">
              <span className="message-attachment-name" title={attachment.fileName}>
                {attachment.fileName}
              </span>
              <span className="message-attachment-size">{fileSizeText(attachment.sizeBytes)}</span>
            </span>
            <SaveButton
              saving={saving.savingId === attachment.id}
              busy={saving.savingId !== null}
              progress={saving.savingId === attachment.id ? saving.progress : null}
              onSave={() => void saving.save(attachment)}
              onCancel={saving.cancel}
            />
          </div>
        ),
      )}
      {viewing ? <ImageViewer message={message} attachment={viewing} onClose={() => setViewing(null)} /> : null}
    </div>
  );
}
