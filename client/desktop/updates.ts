// The update flow of the desktop app: the host's two update commands, its progress events, and
// how the start-up update state advances. A found release is mandatory: once installation has
// begun the start-up screen stays until it succeeds (restart) or fails (retry).
import { describeError } from '../foundation/api/errors';
import {
  invoke,
  isInHost,
  listen,
  UPDATER_PROGRESS_EVENT,
  type AppUpdateInfo,
  type AppUpdateProgressPayload,
} from '../foundation/host';
import { formatDate, t } from '../foundation/i18n';
import type { StartupUpdateState } from '../foundation/shell/features';

export type { AppUpdateInfo, AppUpdateProgressPayload };

const DESKTOP_ONLY = 'Updater yalnızca masaüstü uygulamasında çalışır.';

/** Inside the host, and the build has an update key (a build without one has nothing to check). */
export function isUpdaterAvailable(): boolean {
  return isInHost() && window.__PARLINT_CONFIG__?.updaterConfigured !== false;
}

export async function checkForAppUpdate(): Promise<AppUpdateInfo | null> {
  if (!isInHost()) throw new Error(DESKTOP_ONLY);
  return invoke<AppUpdateInfo | null>('check_for_app_update');
}

/** Completes when the host command does; on success the host restarts the app first. */
export async function installAppUpdate(): Promise<void> {
  if (!isInHost()) throw new Error(DESKTOP_ONLY);
  await invoke<null>('install_app_update');
}

/** Follows the host's download progress; outside the host nothing is followed. */
export function listenToUpdaterProgress(callback: (payload: AppUpdateProgressPayload) => void): Promise<() => void> {
  if (!isInHost()) return Promise.resolve(() => undefined);
  return listen<AppUpdateProgressPayload>(UPDATER_PROGRESS_EVENT, (payload) => {
    if (payload && typeof payload === 'object') callback(payload);
  });
}

const UNITS = ['B', 'KB', 'MB', 'GB'];

/** 512 B, 1.5 KB, 5.0 MB; the same in every language. */
export function formatByteSize(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${Math.round(value)} B` : `${value.toFixed(1)} ${UNITS[unit]}`;
}

// The start-up update state's transitions, each a pure function of the state.

export function checkingState(): StartupUpdateState {
  return { phase: 'checking', version: null, detail: t('app.updater.startupChecking'), progress: null, downloadedBytes: 0, totalBytes: null };
}

export function idleState(): StartupUpdateState {
  return { ...checkingState(), phase: 'idle', detail: '' };
}

/** A release was found and its installation begins. */
export function installingState(info: AppUpdateInfo): StartupUpdateState {
  const notes = info.notes?.trim() ?? '';
  return {
    phase: 'downloading',
    version: info.version,
    detail: notes || t('app.updater.updateFound'),
    progress: 0,
    downloadedBytes: 0,
    totalBytes: null,
  };
}

/** The install failed: the screen offers its retry. */
export function failedState(state: StartupUpdateState, error: unknown): StartupUpdateState {
  return { ...state, phase: 'error', detail: describeError(error, 'app.updater.downloadFailed') };
}

const count = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

export function applyProgress(state: StartupUpdateState, payload: AppUpdateProgressPayload): StartupUpdateState {
  const version = payload.version ?? state.version;
  switch (payload.kind) {
    case 'started':
      return {
        phase: 'downloading',
        version: payload.version,
        detail: t('app.updater.downloading'),
        progress: 0,
        downloadedBytes: 0,
        totalBytes: count(payload.contentLength),
      };
    case 'progress': {
      const downloaded = count(payload.downloadedBytes) ?? state.downloadedBytes;
      const total = count(payload.contentLength) ?? state.totalBytes;
      const known = total !== null && total > 0;
      return {
        phase: 'downloading',
        version,
        detail: known
          ? t('app.updater.downloadProgressWithTotal', { downloaded: formatByteSize(downloaded), total: formatByteSize(total) })
          : t('app.updater.downloadProgress', { downloaded: formatByteSize(downloaded) }),
        progress: known ? Math.min(downloaded / total, 1) : null,
        downloadedBytes: downloaded,
        totalBytes: total,
      };
    }
    case 'finished':
      return { ...state, phase: 'downloading', version, progress: 1, detail: t('app.updater.finishing') };
    case 'error':
      // A download that breaks off must not leave the screen on "downloading" with no way out,
      // also when the install was started from the settings tab.
      return state.phase === 'downloading' ? { ...state, phase: 'error', detail: t('app.updater.downloadFailed') } : state;
    default:
      return state;
  }
}

type Apply = (change: (state: StartupUpdateState) => StartupUpdateState) => void;

/**
 * The start-up check: follows progress events until the returned clean-up runs (so an install
 * started from the settings tab shows too), checks, and installs a found release at once.
 */
export function runStartupUpdateFlow(apply: Apply, isCancelled: () => boolean): () => void {
  if (!isUpdaterAvailable()) {
    apply((state) => (state.phase === 'idle' ? state : idleState()));
    return () => undefined;
  }
  let unsubscribe: (() => void) | null = null;
  let stopped = false;
  listenToUpdaterProgress((payload) => {
    if (!isCancelled()) apply((state) => applyProgress(state, payload));
  })
    .then((off) => {
      if (stopped) off();
      else unsubscribe = off;
    })
    .catch((error) => console.warn('[app] updater progress subscription failed', error));

  apply(() => checkingState());
  let installing = false;
  (async () => {
    const info = await checkForAppUpdate();
    if (isCancelled()) return;
    if (!info) {
      apply(() => idleState());
      return;
    }
    installing = true;
    apply(() => installingState(info));
    await installAppUpdate();
  })().catch((error) => {
    if (isCancelled()) return;
    if (!installing) {
      console.warn('[app] update check failed', error);
      apply(() => idleState());
    } else {
      console.warn('[app] update install failed', error);
      apply((state) => failedState(state, error));
    }
  });

  return () => {
    stopped = true;
    unsubscribe?.();
  };
}

/** The summary line of an offered release: its published date and notes, or a fallback. */
export function releaseSummary(info: AppUpdateInfo): string {
  const parts: string[] = [];
  if (info.pubDate) parts.push(t('settings.updates.publishedAt', { value: formatDate(info.pubDate) }));
  const notes = info.notes?.trim();
  if (notes) parts.push(notes);
  return parts.length > 0 ? parts.join(' ') : t('settings.updates.fallbackSummary');
}
