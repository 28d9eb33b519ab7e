// The client's two ways of moving files: through the host's transfer commands inside
// the desktop app, with the browser's own means in a tab.
import { invoke, isInHost, listen } from './index';

export interface UploadSessionForm {
  uploadUrl: string;
  fields: Record<string, string>;
}

export interface SaveRemoteFileResult {
  saved: boolean;
  cancelled: boolean;
  path: string | null;
}

/** Progress of one transfer, and its cancellation. */
export interface TransferOptions {
  onProgress?: (loaded: number, total: number) => void;
  signal?: AbortSignal;
}

/** Sent by the host while a transfer that was given an id moves bytes. */
export const TRANSFER_PROGRESS_EVENT = 'parlint://transfer-progress';

interface TransferProgressPayload {
  transferId: string;
  loaded: number;
  total: number;
}

const CANCELLED = 'AbortError';

function cancelled(): Error {
  const error = new Error('cancelled');
  error.name = CANCELLED;
  return error;
}

/** Whether a transfer ended because its signal was aborted. */
export function isTransferCancelled(error: unknown): boolean {
  return error instanceof Error && error.name === CANCELLED;
}

let transferSeq = 0;

function newTransferId(): string {
  transferSeq += 1;
  return `${Date.now().toString(36)}-${transferSeq}-${Math.random().toString(36).slice(2)}`;
}

/**
 * Runs a host transfer command. With options (or a staged upload) it carries a transfer id: the
 * host reports progress under that id and `cancel_transfer` stops it (and drops staged pieces).
 * `before` runs first, inside the same cancellation.
 */
async function hostTransfer<T>(
  command: string,
  args: Record<string, unknown>,
  options: TransferOptions,
  transferId: string | null = null,
  before?: () => Promise<void>,
): Promise<T> {
  const { onProgress, signal } = options;
  if (!onProgress && !signal && !transferId) return invoke<T>(command, args);
  if (signal?.aborted) throw cancelled();
  const id = transferId ?? newTransferId();
  const stopListening = onProgress
    ? await listen<TransferProgressPayload>(TRANSFER_PROGRESS_EVENT, (p) => {
        if (p && p.transferId === id) onProgress(p.loaded, p.total);
      })
    : () => undefined;
  const cancel = () => void invoke<null>('cancel_transfer', { transferId: id }).catch(() => undefined);
  signal?.addEventListener('abort', cancel);
  try {
    await before?.();
    if (signal?.aborted) throw cancelled();
    return await invoke<T>(command, { ...args, transferId: id });
  } catch (error) {
    if (signal?.aborted) throw cancelled();
    if (transferId) cancel(); // staged pieces must not outlive a failed upload
    throw error;
  } finally {
    signal?.removeEventListener('abort', cancel);
    stopListening();
  }
}

const STORAGE_UNREACHABLE = 'Dosya depolama servisine güvenli bağlantı kurulamadı.';

/** Base64 of the bytes; in slices so large files don't overflow the argument list. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const slice = 0x8000;
  for (let i = 0; i < bytes.length; i += slice) {
    binary += String.fromCharCode.apply(null, Array.from(bytes.subarray(i, i + slice)));
  }
  return btoa(binary);
}

async function readBytes(file: Blob): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === 'function') return new Uint8Array(await file.arrayBuffer());
  return new Uint8Array(await new Response(file).arrayBuffer());
}

/** Base64 of a blob, by the engine's own encoder where there is one (far faster than in script). */
async function blobToBase64(blob: Blob): Promise<string> {
  if (typeof FileReader === 'undefined') return bytesToBase64(await readBytes(blob));
  const url = await new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(blob);
  });
  return url.slice(url.indexOf(',') + 1);
}

/** Bytes per bridge message: one message of a whole large file is slow and copied many times over. */
export const BRIDGE_PIECE_BYTES = 2 * 1024 * 1024;

async function uploadThroughHost(session: UploadSessionForm, file: File, options: TransferOptions): Promise<void> {
  const args = { url: session.uploadUrl, fields: session.fields, fileName: file.name };
  // Where the last piece starts: every piece before it is whole.
  const last = Math.max(0, Math.ceil(file.size / BRIDGE_PIECE_BYTES) - 1) * BRIDGE_PIECE_BYTES;
  if (last === 0) {
    await hostTransfer<null>('upload_presigned_post', { ...args, fileBytes: await blobToBase64(file) }, options);
    return;
  }
  // All but the last piece are staged under the transfer's id; the upload brings the last one.
  const transferId = newTransferId();
  const stagePieces = async () => {
    for (let offset = 0; offset < last; offset += BRIDGE_PIECE_BYTES) {
      if (options.signal?.aborted) throw cancelled();
      const end = Math.min(offset + BRIDGE_PIECE_BYTES, last);
      await invoke<null>('stage_transfer_bytes', { transferId, fileBytes: await blobToBase64(file.slice(offset, end)) });
      options.onProgress?.(end, file.size);
    }
  };
  const fileBytes = await blobToBase64(file.slice(last));
  await hostTransfer<null>('upload_presigned_post', { ...args, fileBytes }, options, transferId, stagePieces);
}

/** Posts the file to the upload session's presigned form address. */
export async function uploadPresignedFile(session: UploadSessionForm, file: File, options: TransferOptions = {}): Promise<void> {
  if (isInHost()) {
    const failure = await uploadThroughHost(session, file, options).then(
      () => null,
      (error: unknown) => error,
    );
    if (failure === null) return;
    // Whatever the host said, the page tells of the storage; a cancellation stays one.
    throw isTransferCancelled(failure) ? failure : new Error(STORAGE_UNREACHABLE);
  }
  const form = new FormData();
  for (const key of Object.keys(session.fields)) form.append(key, session.fields[key]);
  form.append('file', file);
  // XMLHttpRequest rather than fetch: only it reports upload progress.
  const status = await new Promise<number>((resolve, reject) => {
    const { onProgress, signal } = options;
    if (signal?.aborted) {
      reject(cancelled());
      return;
    }
    const request = new XMLHttpRequest();
    const abort = () => request.abort();
    const done = () => signal?.removeEventListener('abort', abort);
    request.open('POST', session.uploadUrl);
    if (onProgress) request.upload.onprogress = (event) => onProgress(event.loaded, event.lengthComputable ? event.total : file.size);
    request.onload = () => {
      done();
      resolve(request.status);
    };
    request.onerror = () => {
      done();
      reject(new Error(STORAGE_UNREACHABLE));
    };
    request.onabort = () => {
      done();
      reject(cancelled());
    };
    signal?.addEventListener('abort', abort);
    request.send(form);
  });
  if (status >= 200 && status <= 299) return;
  if (status === 404) throw new Error('Dosya depolama alanı hazır değil.');
  if (status === 413) throw new Error('Dosya boyutu izin verilen sınırı aşıyor.');
  throw new Error(`Dosya yüklenemedi (${status}).`);
}

/**
 * Lets the user save a remote file. Inside the host a failure rejects with the host's
 * message text itself (a string, not an Error).
 */
export async function saveRemoteFile(url: string, fileName: string, options: TransferOptions = {}): Promise<SaveRemoteFileResult> {
  if (isInHost()) {
    let path: string | null;
    try {
      path = await hostTransfer<string | null>('download_attachment_to_path', { url, fileName }, options);
    } catch (error) {
      if (isTransferCancelled(error)) throw error;
      throw error instanceof Error ? error.message : String(error);
    }
    return path === null ? { saved: false, cancelled: true, path: null } : { saved: true, cancelled: false, path };
  }
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.target = '_blank';
  link.rel = 'noreferrer';
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
  }
  return { saved: true, cancelled: false, path: null };
}
