// The client's two ways of moving files: through the host's transfer commands inside
// the desktop app, with the browser's own means in a tab.
import { invoke, isInHost } from './index';

export interface UploadSessionForm {
  uploadUrl: string;
  fields: Record<string, string>;
}

export interface SaveRemoteFileResult {
  saved: boolean;
  cancelled: boolean;
  path: string | null;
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

/** Posts the file to the upload session's presigned form address. */
export async function uploadPresignedFile(session: UploadSessionForm, file: File): Promise<void> {
  if (isInHost()) {
    try {
      // Sent as base64: far smaller over the bridge than one JSON number per byte.
      const fileBytes = bytesToBase64(await readBytes(file));
      await invoke<null>('upload_presigned_post', {
        url: session.uploadUrl,
        fields: session.fields,
        fileName: file.name,
        fileBytes,
      });
    } catch {
      throw new Error(STORAGE_UNREACHABLE);
    }
    return;
  }
  const form = new FormData();
  for (const key of Object.keys(session.fields)) form.append(key, session.fields[key]);
  form.append('file', file);
  let response: Response;
  try {
    response = await fetch(session.uploadUrl, { method: 'POST', body: form });
  } catch {
    throw new Error(STORAGE_UNREACHABLE);
  }
  if (response.ok) return;
  if (response.status === 404) throw new Error('Dosya depolama alanı hazır değil.');
  if (response.status === 413) throw new Error('Dosya boyutu izin verilen sınırı aşıyor.');
  throw new Error(`Dosya yüklenemedi (${response.status}).`);
}

/**
 * Lets the user save a remote file. Inside the host a failure rejects with the host's
 * message text itself (a string, not an Error).
 */
export async function saveRemoteFile(url: string, fileName: string): Promise<SaveRemoteFileResult> {
  if (isInHost()) {
    let path: string | null;
    try {
      path = await invoke<string | null>('download_attachment_to_path', { url, fileName });
    } catch (error) {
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
