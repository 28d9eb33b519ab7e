// Links leave the app only after the user confirms them in the external-link dialog.
import { create } from 'zustand';
import { invoke, isInHost } from '../foundation/host';
import { isWebLink, linkHost } from './links';

export interface PendingLink {
  title: string | null;
  url: string;
  host: string | null;
}

interface ExternalLinkState {
  pendingLink: PendingLink | null;
  requestLinkOpen(link: PendingLink): void;
  clearPendingLink(): void;
}

export const useExternalLinkStore = create<ExternalLinkState>()((set) => ({
  pendingLink: null,
  requestLinkOpen: (link) => set({ pendingLink: link }),
  clearPendingLink: () => set({ pendingLink: null }),
}));

export const ONLY_WEB_LINKS_MESSAGE = 'Yalnızca http veya https bağlantıları açılabilir.';
export const POPUP_BLOCKED_MESSAGE = 'Bağlantı açılamadı. Tarayıcı açılır pencereleri engelliyor olabilir.';

/** Asks the user to confirm opening a web link; anything else is ignored. */
export function requestExternalLinkOpen(url: string, title?: string | null): void {
  if (!isWebLink(url)) return;
  const trimmed = title?.trim() ?? '';
  useExternalLinkStore.getState().requestLinkOpen({ title: trimmed || null, url, host: linkHost(url) });
}

/** Opens a confirmed link: in the default browser through the host, or in a new tab. */
export async function openExternalLink(url: string): Promise<void> {
  if (!isWebLink(url)) throw new Error(ONLY_WEB_LINKS_MESSAGE);
  if (isInHost()) {
    await invoke<null>('open_external_url', { url });
    return;
  }
  // Opened without the noopener feature so that a refusal (no window) can be told from success;
  // the new tab's link back to this page is cut right after.
  let opened: Window | null;
  try {
    opened = window.open(url, '_blank');
  } catch {
    opened = null;
  }
  if (!opened) throw new Error(POPUP_BLOCKED_MESSAGE);
  opened.opener = null;
}
