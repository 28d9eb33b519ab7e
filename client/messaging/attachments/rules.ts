// The composer's attachment rules: what may be listed, how sizes read, what type a file is sent as.

export const MAX_ATTACHMENTS = 5;
export const MAX_ATTACHMENT_BYTES = 26214400;

export type AttachmentStatus = 'pending' | 'uploading' | 'uploaded' | 'error';

export interface TransferProgress {
  loaded: number;
  total: number;
}

export interface ComposerAttachment {
  id: string;
  file: File;
  previewUrl: string | null;
  objectKey: string | null;
  publicUrl: string | null;
  status: AttachmentStatus;
  error: string | null;
  /** Bytes sent so far while uploading, else null. */
  progress: TransferProgress | null;
}

/** Below 1024 "n B", below 1 MiB one decimal of KB, else one decimal of MB. */
export function fileSizeText(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 1024) return `${Math.max(0, Math.trunc(Number.isFinite(bytes) ? bytes : 0))} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

/** "12.0 MB / 25.0 MB · 48%": the same in every language. */
export function progressText({ loaded, total }: TransferProgress): string {
  const percent = total > 0 ? Math.min(100, Math.floor((loaded / total) * 100)) : 0;
  return `${fileSizeText(loaded)} / ${fileSizeText(total)} · ${percent}%`;
}

const typesByExtension: Record<string, string> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
  gif: 'image/gif',
  pdf: 'application/pdf',
};

/** The file's own type, else one guessed from its extension. */
export function contentTypeFor(file: { name: string; type: string }): string {
  if (file.type) return file.type;
  const dot = file.name.lastIndexOf('.');
  const extension = dot < 0 ? '' : file.name.slice(dot + 1).toLowerCase();
  return typesByExtension[extension] ?? 'application/octet-stream';
}

export function isAcceptableFile(file: { name: string; size: number }): boolean {
  return file.name.trim() !== '' && file.size > 0 && file.size <= MAX_ATTACHMENT_BYTES;
}

/** Splits picked files into those that fit the list and the number refused. */
export function admitFiles(listed: number, files: readonly File[]): { accepted: File[]; rejected: number } {
  let room = Math.max(0, MAX_ATTACHMENTS - listed);
  const accepted: File[] = [];
  for (const file of files) {
    if (room > 0 && isAcceptableFile(file)) {
      accepted.push(file);
      room -= 1;
    }
  }
  return { accepted, rejected: files.length - accepted.length };
}

/** Shown in every language. */
export function rejectionText(count: number): string {
  return count === 1 ? 'Bir dosya eklenemedi. Dosya başına sınır 25 MB.' : `${count} dosya eklenemedi. Dosya başına sınır 25 MB.`;
}

/** Adds what fits as pending entries, in order; `rejected` counts the rest. */
export function withFiles(
  list: readonly ComposerAttachment[],
  files: readonly File[],
  newEntry: (file: File) => ComposerAttachment,
): { list: ComposerAttachment[]; rejected: number } {
  const { accepted, rejected } = admitFiles(list.length, files);
  return { list: accepted.length ? [...list, ...accepted.map(newEntry)] : [...list], rejected };
}

/** Entries leave the list only while no send runs: a running send holds their keys. */
export function withoutEntry(
  list: readonly ComposerAttachment[],
  id: string,
  sending: boolean,
): { list: ComposerAttachment[]; removed: ComposerAttachment | null } {
  const removed = list.find((entry) => entry.id === id) ?? null;
  if (!removed || sending) return { list: [...list], removed: null };
  return { list: list.filter((entry) => entry !== removed), removed };
}
