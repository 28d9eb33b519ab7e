import { useCallback, useEffect, useRef, useState } from 'react';
import { t } from '../../foundation/i18n';
import { isTransferCancelled } from '../../foundation/host/transfers';
import { toast } from '../../foundation/shell/toastStore';
import type { Attachment } from '../../foundation/records';
import { saveAttachment } from './actions';
import type { TransferProgress } from './rules';

/** One save at a time per row or viewer, with its progress and cancellation. */
export function useAttachmentSave(channelId: string, messageId: string) {
  const [savingId, setSavingId] = useState<string | null>(null);
  const [progress, setProgress] = useState<TransferProgress | null>(null);
  const controller = useRef<AbortController | null>(null);
  useEffect(() => () => controller.current?.abort(), []);

  const save = useCallback(
    async (attachment: Attachment) => {
      if (controller.current) return;
      const current = new AbortController();
      controller.current = current;
      setSavingId(attachment.id);
      setProgress(null);
      try {
        const result = await saveAttachment(channelId, messageId, attachment, {
          signal: current.signal,
          onProgress: (loaded, total) => setProgress({ loaded, total: total > 0 ? total : attachment.sizeBytes }),
        });
        if (result.cancelled) return;
        toast.success(t(result.path ? 'chat.fileSaved' : 'chat.downloadStarted'));
      } catch (error) {
        if (isTransferCancelled(error)) return;
        toast.error(error instanceof Error && error.message ? error.message : t('chat.fileSaveFailed'));
      } finally {
        controller.current = null;
        setSavingId(null);
        setProgress(null);
      }
    },
    [channelId, messageId],
  );

  const cancel = useCallback(() => controller.current?.abort(), []);
  return { savingId, progress, save, cancel };
}
