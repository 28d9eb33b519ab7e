// The start-up update inside the real host: a signed release offered by the stand-in service is
// downloaded with its progress on screen and installed into a copy of the application directory,
// which then restarts; a download that stalls ends on the retry screen.
import { expect, test } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { createServer, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { HOST_BIN, startHost, waitFor, type RunningHost } from '../support/host';
import { startService, type RunningService } from '../support/service';

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);
test.describe.configure({ mode: 'serial' });

const TARGET = `linux-${process.arch === 'arm64' ? 'aarch64' : 'x86_64'}-tar`;
const SCREENSHOTS = join(import.meta.dirname, '..', 'screenshots');

let work: string;
let secretKey: string;
let publicKeyBase64: string;

test.beforeAll(() => {
  work = mkdtempSync(join(tmpdir(), 'parlint-updates-'));
  const publicKey = join(work, 'release.pub');
  secretKey = join(work, 'release.key');
  execFileSync('minisign', ['-G', '-W', '-p', publicKey, '-s', secretKey], { stdio: 'ignore' });
  publicKeyBase64 = Buffer.from(readFileSync(publicKey)).toString('base64');
});
test.afterAll(() => rmSync(work, { recursive: true, force: true }));

/** Publishes version 0.2.0 (the given application directory content) in the service's releases folder. */
function publishRelease(service: RunningService, content: string): void {
  const release = join(service.dataDir, 'releases', '0.2.0');
  mkdirSync(release, { recursive: true });
  const archive = `parlint-0.2.0-${TARGET}.tar.gz`;
  execFileSync('tar', ['-czf', join(release, archive), '-C', content, '.']);
  execFileSync('minisign', ['-S', '-s', secretKey, '-m', join(release, archive)], { stdio: 'ignore' });
  writeFileSync(join(release, 'release.json'), JSON.stringify({ notes: 'Faster start-up', pub_date: '2026-12-01T09:05:00Z', platforms: { [TARGET]: archive } }));
}

interface ScreenSnapshot {
  title: string;
  detail: string;
  meta: string;
  width: string;
  indeterminate: boolean;
  retry: boolean;
}

/** What the update screen shows now, or null; runs in the page. */
function snapshotScreen(): ScreenSnapshot | null {
  const card = document.querySelector('.startup-update-card');
  if (!card) return null;
  const fill = card.querySelector<HTMLElement>('.startup-update-progress-fill');
  return {
    title: card.querySelector('h1')?.textContent ?? '',
    detail: card.querySelector('h1 + p')?.textContent ?? '',
    meta: card.querySelector('.startup-update-meta')?.textContent ?? '',
    width: fill?.style.width ?? '',
    indeterminate: fill?.classList.contains('is-indeterminate') ?? false,
    retry: card.querySelector('.startup-update-actions .primary-button-inline') !== null,
  };
}

const readScreen = (host: RunningHost) => host.page.evaluate(snapshotScreen);

/**
 * Serves the release archive in place of the service (which names this server as its public
 * origin): the first `share` of the bytes at once, the rest only when `finish` is called.
 */
async function startArchiveGate(share: number) {
  const held: ServerResponse[] = [];
  let archive = Buffer.alloc(0);
  const server: Server = createServer((_request, response) => {
    held.push(response);
    response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(archive.length) });
    response.write(archive.subarray(0, Math.floor(archive.length * share)));
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));
  return {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    held,
    serve(file: string) {
      archive = readFileSync(file);
    },
    finish() {
      for (const response of held) response.end(archive.subarray(Math.floor(archive.length * share)));
    },
    async stop() {
      for (const response of held) response.destroy();
      await new Promise((closed) => server.close(closed));
    },
  };
}

const archiveOf = (service: RunningService) => join(service.dataDir, 'releases', '0.2.0', `parlint-0.2.0-${TARGET}.tar.gz`);

const screen = (host: RunningHost, what: string, test: (s: ScreenSnapshot) => boolean) =>
  waitFor(what, async () => {
    const s = await readScreen(host);
    return s && test(s) ? s : undefined;
  }, 30_000);

test('a signed release is downloaded with its progress shown, installed into the application directory, and started', async () => {
  test.setTimeout(120_000);
  // The application directory: a copy of the built program, never the build tree itself.
  const appDir = join(work, 'app');
  mkdirSync(appDir);
  copyFileSync(HOST_BIN, join(appDir, 'parlint'));
  chmodSync(join(appDir, 'parlint'), 0o755);
  const builtSize = statSync(HOST_BIN).size;
  // The new version: a program that records that it was started, plus data enough for a visible download.
  const marker = join(work, 'restarted.txt');
  const content = join(work, 'release-content');
  mkdirSync(join(content, 'share'), { recursive: true });
  const program = `#!/bin/sh\nprintf '0.2.0 started %s\\n' "$*" > '${marker}'\n`;
  writeFileSync(join(content, 'parlint'), program, { mode: 0o755 });
  const payload = randomBytes(2 * 1024 * 1024);
  writeFileSync(join(content, 'share', 'payload.bin'), payload);

  const gate = await startArchiveGate(0.5);
  const service = await startService({ args: ['--public-origin', gate.origin] });
  publishRelease(service, content);
  gate.serve(archiveOf(service));
  const host = await startHost({ bin: join(appDir, 'parlint'), service: service.origin, env: { PARLINT_TEST_UPDATER_PUBKEY: publicKeyBase64, LANG: 'en_US.UTF-8' } });
  try {
    await host.clientReady();
    // The start-up check found the release and the download is half way: the screen says so.
    expect(await screen(host, 'half of the download', (s) => s.meta === '50% completed')).toEqual({
      title: 'Updating Parlint · v0.2.0',
      detail: '1.0 MB / 2.0 MB downloaded',
      meta: '50% completed',
      width: '50%',
      indeterminate: false,
      retry: false,
    });

    gate.finish();
    await waitFor('the old process to end', () => host.process.exitCode !== null || host.process.signalCode !== null, 60_000);
    expect(await waitFor('the new version to start', () => existsSync(marker) && readFileSync(marker, 'utf8'))).toBe('0.2.0 started \n');

    // Installed in place: the application directory now holds the release; the build is untouched.
    expect(readFileSync(join(appDir, 'parlint'), 'utf8')).toBe(program);
    expect(readFileSync(join(appDir, 'share', 'payload.bin')).equals(payload)).toBe(true);
    expect(statSync(HOST_BIN).size).toBe(builtSize);
  } finally {
    await host.stop();
    await service.stop();
    await gate.stop();
  }
});

test('a download that stops arriving ends on the retry screen, which starts over', async () => {
  test.setTimeout(180_000);
  // The archive's first quarter arrives, then nothing more on an open connection.
  const gate = await startArchiveGate(0.25);
  const service = await startService({ args: ['--public-origin', gate.origin] });
  const content = join(work, 'stalled-content');
  mkdirSync(content);
  writeFileSync(join(content, 'parlint'), '#!/bin/sh\n', { mode: 0o755 });
  writeFileSync(join(content, 'payload.bin'), randomBytes(4 * 1024 * 1024));
  publishRelease(service, content);
  gate.serve(archiveOf(service));
  const held = gate.held;

  const host = await startHost({
    service: service.origin,
    env: { PARLINT_TEST_UPDATER_PUBKEY: publicKeyBase64, PARLINT_TEST_UPDATER_STALL_MS: '6000', LANG: 'en_US.UTF-8' },
  });
  const quarter = (s: ScreenSnapshot) => s.meta === '25% completed' || s.meta === '%25 tamamlandı';
  try {
    await host.clientReady();
    await host.page.setViewportSize({ width: 900, height: 600 });

    expect(await screen(host, 'a quarter downloaded', quarter)).toEqual({
      title: 'Updating Parlint · v0.2.0',
      detail: '1.0 MB / 4.0 MB downloaded',
      meta: '25% completed',
      width: '25%',
      indeterminate: false,
      retry: false,
    });
    await host.page.screenshot({ path: join(SCREENSHOTS, 'desktop-update-progress-en.png') });
    expect(await screen(host, 'the retry screen', (s) => s.retry)).toEqual({
      title: 'The update could not be completed',
      detail: 'There was a problem downloading the update. Please try again.',
      meta: 'A newer release is mandatory, so it needs to be retried before continuing.',
      width: '25%',
      indeterminate: false,
      retry: true,
    });
    expect(held.length).toBe(1);
    await host.page.screenshot({ path: join(SCREENSHOTS, 'desktop-update-retry-en.png') });

    // Retry runs the whole flow again: a second download, then the same end.
    await host.page.$eval('.startup-update-actions .primary-button-inline', (button) => (button as HTMLElement).click());
    await screen(host, 'the download again', quarter);
    expect(held.length).toBe(2);
    await screen(host, 'the retry screen again', (s) => s.retry);

    // In Turkish.
    await host.page.evaluate(() => localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: 'tr' }, version: 0 })));
    await host.page.reload();
    expect(await screen(host, 'a quarter downloaded, in Turkish', quarter)).toMatchObject({
      title: 'Parlint güncelleniyor · v0.2.0',
      detail: '1.0 MB / 4.0 MB indirildi',
      meta: '%25 tamamlandı',
    });
    await host.page.screenshot({ path: join(SCREENSHOTS, 'desktop-update-progress-tr.png') });
    expect(await screen(host, 'the retry screen, in Turkish', (s) => s.retry)).toMatchObject({
      title: 'Güncelleme tamamlanamadı',
      detail: 'Güncelleme indirilirken bir sorun oluştu. Lütfen yeniden dene.',
      meta: 'Yeni sürüm zorunlu olduğu için devam etmeden önce yeniden denenmeli.',
    });
    await host.page.screenshot({ path: join(SCREENSHOTS, 'desktop-update-retry-tr.png') });
  } finally {
    await host.stop();
    await service.stop();
    await gate.stop();
  }
});
