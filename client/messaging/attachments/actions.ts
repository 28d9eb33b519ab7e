// Attachments on the road of a message: uploaded one by one before the send, fetched and saved
// through short-lived addresses afterwards.
import { describeError, messageApi } from '../../foundation/api';
import { t } from '../../foundation/i18n';
import { isTransferCancelled, saveRemoteFile, uploadPresignedFile, type SaveRemoteFileResult } from '../../foundation/host/transfers';
import type { TransferOptions } from '../../foundation/host/transfers';
import { contentTypeFor, type ComposerAttachment } from './rules';

export interface SentAttachment {
  objectKey: string;
  fileName: string;
}

/** A file that could not be uploaded; the message names it. */
export class AttachmentUploadError extends Error {
  constructor(
    readonly fileName: string,
    readonly reason: string,
  ) {
    super(`${fileName}: ${reason}`);
    this.name = 'AttachmentUploadError';
  }
}

type Patch = (id: string, changes: Partial<ComposerAttachment>) => void;

/**
 * Uploads the listed files in order and returns what the message refers to. An entry uploaded by
 * an earlier send keeps its key; the first failure stops the run (later entries stay as they are).
 * A cancelled upload puts its entry back to pending and rejects with the cancellation.
 */
export async function uploadComposerAttachments(
  channelId: string,
  entries: readonly ComposerAttachment[],
  patch: Patch,
  signal?: AbortSignal,
): Promise<SentAttachment[]> {
  const sent: SentAttachment[] = [];
  for (const entry of entries) {
    const { file } = entry;
    if (entry.objectKey) {
      sent.push({ objectKey: entry.objectKey, fileName: file.name });
      continue;
    }
    patch(entry.id, { status: 'uploading', error: null, progress: { loaded: 0, total: file.size } });
    try {
      const session = await messageApi.createAttachmentUploadSession(channelId, {
        fileName: file.name,
        contentType: contentTypeFor(file),
        size: file.size,
      });
      await uploadPresignedFile(session, file, {
        signal,
        onProgress: (loaded, total) => patch(entry.id, { progress: { loaded, total } }),
      });
      patch(entry.id, { status: 'uploaded', objectKey: session.objectKey, publicUrl: session.publicUrl ?? null, progress: null });
      sent.push({ objectKey: session.objectKey, fileName: file.name });
    } catch (error) {
      if (isTransferCancelled(error) || signal?.aborted) {
        patch(entry.id, { status: 'pending', error: null, progress: null });
        throw error;
      }
      const reason = describeError(error, 'chat.uploadFailed');
      patch(entry.id, { status: 'error', error: reason, progress: null });
      throw new AttachmentUploadError(file.name, reason);
    }
  }
  return sent;
}

/** A current address of an attachment; the record's own address may have expired. */
export async function fetchAttachmentUrl(channelId: string, messageId: string, attachmentId: string): Promise<string> {
  const { url } = await messageApi.getAttachmentAccessUrl(channelId, messageId, attachmentId);
  if (typeof url !== 'string' || url === '') throw new Error(t('chat.fileSaveFailed'));
  return url;
}

/** Saves an attachment through a fresh address (never the record's old one). */
export async function saveAttachment(
  channelId: string,
  messageId: string,
  attachment: { id: string; fileName: string },
  options: TransferOptions = {},
): Promise<SaveRemoteFileResult> {
  const url = await fetchAttachmentUrl(channelId, messageId, attachment.id);
  return saveRemoteFile(url, attachment.fileName, options);
}
