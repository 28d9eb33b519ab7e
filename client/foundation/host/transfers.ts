// The client's two ways of moving files: through the host inside the desktop app, with the
// browser's own means in a tab.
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
 * Runs a host transfer under a fresh id: the host reports its progress under that id and
 * `cancel_transfer` stops it when the signal aborts.
 */
async function followTransfer<T>(options: TransferOptions, run: (transferId: string) => Promise<T>): Promise<T> {
  const { onProgress, signal } = options;
  if (signal?.aborted) throw cancelled();
  const id = newTransferId();
  const stopListening = onProgress
    ? await listen<TransferProgressPayload>(TRANSFER_PROGRESS_EVENT, (p) => {
        if (p && p.transferId === id) onProgress(p.loaded, p.total);
      })
    : () => undefined;
  const cancel = () => void invoke<null>('cancel_transfer', { transferId: id }).catch(() => undefined);
  signal?.addEventListener('abort', cancel);
  try {
    return await run(id);
  } catch (error) {
    if (signal?.aborted) throw cancelled();
    throw error;
  } finally {
    signal?.removeEventListener('abort', cancel);
    stopListening();
  }
}

const STORAGE_UNREACHABLE = 'Dosya depolama servisine güvenli bağlantı kurulamadı.';

/**
 * The host hands out a one-use loopback address for the file and streams what arrives there into
 * the form post: the bytes never cross the bridge.
 */
async function uploadThroughHost(session: UploadSessionForm, file: File, options: TransferOptions): Promise<void> {
  await followTransfer(options, async (transferId) => {
    const relayUrl = await invoke<string>('open_upload_relay', {
      url: session.uploadUrl,
      fields: session.fields,
      fileName: file.name,
      size: file.size,
      transferId,
    });
    if (options.signal?.aborted) throw cancelled();
    // Without a type the body adds no header that would need a preflight.
    const response = await fetch(relayUrl, {
      method: 'POST',
      body: file.slice(0, file.size, ''),
      signal: options.signal,
      credentials: 'omit',
      cache: 'no-store',
      referrerPolicy: 'no-referrer',
    });
    if (!response.ok) throw new Error(await response.text());
  });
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
    const args = { url, fileName };
    let path: string | null;
    try {
      path =
        options.onProgress || options.signal
          ? await followTransfer(options, (transferId) => invoke<string | null>('download_attachment_to_path', { ...args, transferId }))
          : await invoke<string | null>('download_attachment_to_path', args);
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
