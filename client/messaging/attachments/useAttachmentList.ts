// The composer's attachment list, owned by the channel panel: entries in the order added, their
// image previews released whenever they leave.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toast } from '../../foundation/shell/toastStore';
import { MAX_ATTACHMENTS, rejectionText, withFiles, withoutEntry, type ComposerAttachment } from './rules';

export interface AttachmentList {
  attachments: ComposerAttachment[];
  addFiles(files: readonly File[]): void;
  removeAttachment(id: string): void;
  clearAttachments(): void;
  patchAttachment(id: string, changes: Partial<ComposerAttachment>): void;
  hasAttachments: boolean;
  canAddMoreAttachments: boolean;
  /** A send runs: entries stay put. */
  setSending(sending: boolean): void;
}

function newId(): string {
  return typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

function newEntry(file: File): ComposerAttachment {
  const previewUrl = file.type.startsWith('image/') && typeof URL.createObjectURL === 'function' ? URL.createObjectURL(file) : null;
  return { id: newId(), file, previewUrl, objectKey: null, publicUrl: null, status: 'pending', error: null, progress: null };
}

function release(entries: readonly ComposerAttachment[]) {
  for (const entry of entries) if (entry.previewUrl) URL.revokeObjectURL(entry.previewUrl);
}

export function useAttachmentList(): AttachmentList {
  const [attachments, setAttachments] = useState<ComposerAttachment[]>([]);
  const current = useRef(attachments);
  current.current = attachments;
  const sending = useRef(false);

  const commit = useCallback((next: ComposerAttachment[]) => {
    current.current = next;
    setAttachments(next);
  }, []);

  const addFiles = useCallback(
    (files: readonly File[]) => {
      // Like the attach button, a drop adds nothing while a send runs: the send clears the list.
      if (sending.current) return;
      const { list, rejected } = withFiles(current.current, files, newEntry);
      if (list.length !== current.current.length) commit(list);
      if (rejected > 0) toast.error(rejectionText(rejected));
    },
    [commit],
  );

  const removeAttachment = useCallback(
    (id: string) => {
      const { list, removed } = withoutEntry(current.current, id, sending.current);
      if (!removed) return;
      release([removed]);
      commit(list);
    },
    [commit],
  );

  const clearAttachments = useCallback(() => {
    if (current.current.length === 0) return;
    release(current.current);
    commit([]);
  }, [commit]);

  const patchAttachment = useCallback(
    (id: string, changes: Partial<ComposerAttachment>) => {
      if (!current.current.some((entry) => entry.id === id)) return;
      commit(current.current.map((entry) => (entry.id === id ? { ...entry, ...changes } : entry)));
    },
    [commit],
  );

  const setSending = useCallback((value: boolean) => {
    sending.current = value;
  }, []);

  // Closing the composer lets go of every preview.
  useEffect(() => () => release(current.current), []);

  return useMemo(
    () => ({
      attachments,
      addFiles,
      removeAttachment,
      clearAttachments,
      patchAttachment,
      hasAttachments: attachments.length > 0,
      canAddMoreAttachments: attachments.length < MAX_ATTACHMENTS,
      setSending,
    }),
    [attachments, addFiles, removeAttachment, clearAttachments, patchAttachment, setSending],
  );
}
