import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../foundation/settings';
import type { StartupUpdateState } from '../foundation/shell/features';
import { installFakeHost } from '../testing/fakeHost';
import { progressPercent } from './UpdateScreen';
import {
  applyProgress,
  checkingState,
  formatByteSize,
  releaseSummary,
  runStartupUpdateFlow,
  type AppUpdateProgressPayload,
} from './updates';

const MB = 1024 * 1024;
const payload = (kind: AppUpdateProgressPayload['kind'], fields: Partial<AppUpdateProgressPayload> = {}): AppUpdateProgressPayload => ({
  kind,
  version: '0.2.0',
  contentLength: null,
  chunkLength: null,
  downloadedBytes: null,
  ...fields,
});

beforeEach(() => useSettingsStore.getState().setLocalePreference('en'));
afterEach(() => vi.unstubAllGlobals());

describe('formatByteSize', () => {
  it.each([
    [0, '0 B'],
    [-3, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [5 * MB, '5.0 MB'],
    [3.2 * MB, '3.2 MB'],
    [2 * 1024 ** 4, '2048.0 GB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text);
  });
});

describe('start-up update state', () => {
  const downloading = (fields: Partial<StartupUpdateState> = {}): StartupUpdateState => ({
    phase: 'downloading',
    version: '0.2.0',
    detail: 'Downloading the update...',
    progress: 0,
    downloadedBytes: 0,
    totalBytes: null,
    ...fields,
  });

  it.each<[string, StartupUpdateState, AppUpdateProgressPayload, Partial<StartupUpdateState>]>([
    [
      'started with a total',
      { ...checkingState(), phase: 'idle', detail: '' },
      payload('started', { contentLength: 10 * MB, downloadedBytes: 0 }),
      { phase: 'downloading', detail: 'Downloading the update...', progress: 0, totalBytes: 10 * MB },
    ],
    [
      'a quarter of 10 MB',
      downloading({ totalBytes: 10 * MB }),
      payload('progress', { contentLength: 10 * MB, downloadedBytes: 2.5 * MB }),
      { progress: 0.25, detail: '2.5 MB / 10.0 MB downloaded', downloadedBytes: 2.5 * MB },
    ],
    [
      'no Content-Length',
      downloading(),
      payload('progress', { downloadedBytes: 3.2 * MB }),
      { progress: null, detail: '3.2 MB downloaded', totalBytes: null },
    ],
    [
      'missing counts keep the known ones',
      downloading({ totalBytes: 4 * MB, downloadedBytes: MB }),
      payload('progress', { version: null }),
      { progress: 0.25, detail: '1.0 MB / 4.0 MB downloaded', downloadedBytes: MB, totalBytes: 4 * MB },
    ],
    ['more than announced stays at 1', downloading({ totalBytes: 100 }), payload('progress', { downloadedBytes: 150 }), { progress: 1 }],
    ['finished', downloading({ progress: 0.9 }), payload('finished'), { progress: 1, detail: 'Finishing installation. The app will restart shortly.' }],
    [
      'an error while downloading offers the retry',
      downloading({ progress: 0.4 }),
      payload('error'),
      { phase: 'error', detail: 'There was a problem downloading the update. Please try again.', progress: 0.4 },
    ],
  ])('%s', (_name, before, event, expected) => {
    expect(applyProgress(before, event)).toMatchObject({ phase: 'downloading', version: '0.2.0', ...expected });
  });

  it.each<StartupUpdateState['phase']>(['idle', 'checking', 'error'])('an error event in phase %s changes nothing', (phase) => {
    const state = { ...checkingState(), phase };
    expect(applyProgress(state, payload('error'))).toBe(state);
  });

  it.each([
    [null, null],
    [0.001, 0],
    [0.25, 25],
    [1, 100],
  ])('progress %s draws %s percent (the bar at least 8)', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });
});

describe('release summary', () => {
  it.each([
    [{ pubDate: '2026-12-01T09:05:00Z', notes: '  Faster  ' }, 'Published on December 01, 2026. Faster'],
    [{ pubDate: '2025-11-20 9:05:00.0 +00:00:00', notes: null }, 'Published on 2025-11-20 9:05:00.0 +00:00:00.'],
    [{ pubDate: null, notes: '   ' }, 'This release is ready to install.'],
  ])('%j', (fields, text) => {
    expect(releaseSummary({ version: '0.2.0', currentVersion: '0.1.2', ...fields })).toBe(text);
  });
});

describe('start-up flow', () => {
  type Reply = (name: string) => Promise<unknown>;

  function start(reply: Reply) {
    const host = installFakeHost((_kind, name) => reply(name));
    let state: StartupUpdateState = { ...checkingState(), phase: 'idle', detail: '' };
    const seen: StartupUpdateState['phase'][] = [];
    let cancelled = false;
    const stop = runStartupUpdateFlow(
      (change) => {
        state = change(state);
        if (seen.at(-1) !== state.phase) seen.push(state.phase);
      },
      () => cancelled,
    );
    return {
      host,
      state: () => state,
      seen,
      stop: () => {
        cancelled = true;
        stop();
      },
    };
  }

  it('no release, or a failed check, lets the app go on', async () => {
    for (const check of [() => Promise.resolve(null), () => Promise.reject(new Error('Güncelleme kontrolü yapılamadı.'))]) {
      const flow = start((name) => (name === 'check_for_app_update' ? check() : Promise.reject(new Error(name))));
      await vi.waitFor(() => expect(flow.state().phase).toBe('idle'));
      expect(flow.seen).toEqual(['checking', 'idle']);
      flow.stop();
    }
  });

  it('a found release installs at once; a failed install offers the retry and ignores late events once stopped', async () => {
    let failInstall!: (error: Error) => void;
    const flow = start((name) => {
      if (name === 'check_for_app_update') return Promise.resolve({ version: '0.2.0', currentVersion: '0.1.2', notes: ' Yeni ', pubDate: null });
      return new Promise((_resolve, reject) => (failInstall = reject));
    });
    await vi.waitFor(() => expect(flow.state().phase).toBe('downloading'));
    expect(flow.state()).toMatchObject({ version: '0.2.0', detail: 'Yeni', progress: 0 });
    flow.host.fire('parlint://updater-progress', payload('started', { contentLength: 100 }));
    flow.host.fire('parlint://updater-progress', payload('progress', { contentLength: 100, downloadedBytes: 40 }));
    expect(flow.state().progress).toBe(0.4);

    failInstall(new Error('Güncelleme indirilemedi veya kurulamadı.'));
    await vi.waitFor(() => expect(flow.state().phase).toBe('error'));
    // The host's own text is not shown; the client's is.
    expect(flow.state()).toMatchObject({ detail: 'There was a problem downloading the update. Please try again.', progress: 0.4 });

    flow.stop();
    expect(flow.host.listeners.get('parlint://updater-progress')?.size).toBe(0);
  });

  it('an install started elsewhere takes over the screen, and its failure event ends on the retry', async () => {
    const flow = start(() => Promise.resolve(null));
    await vi.waitFor(() => expect(flow.state().phase).toBe('idle'));
    flow.host.fire('parlint://updater-progress', payload('started', { contentLength: null }));
    flow.host.fire('parlint://updater-progress', payload('progress', { chunkLength: 10, downloadedBytes: 10 }));
    expect(flow.state()).toMatchObject({ phase: 'downloading', progress: null, detail: '10 B downloaded' });
    flow.host.fire('parlint://updater-progress', payload('error'));
    expect(flow.state()).toMatchObject({ phase: 'error', detail: 'There was a problem downloading the update. Please try again.' });
    flow.stop();
  });

  it('a build without an update key, and a browser tab, never ask the host', async () => {
    const reply = vi.fn(() => Promise.resolve(null));
    const host = installFakeHost(reply);
    (window as { __PARLINT_CONFIG__?: unknown }).__PARLINT_CONFIG__ = { apiOrigin: 'x', webOrigin: 'x', updaterConfigured: false };
    let state = checkingState();
    runStartupUpdateFlow((change) => (state = change(state)), () => false)();
    expect(state.phase).toBe('idle');
    expect(reply).not.toHaveBeenCalled();
    expect(host.listeners.size).toBe(0);

    vi.unstubAllGlobals();
    state = checkingState();
    runStartupUpdateFlow((change) => (state = change(state)), () => false)();
    expect(state.phase).toBe('idle');
  });
});
