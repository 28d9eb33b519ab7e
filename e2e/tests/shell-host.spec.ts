// The shell inside the real desktop host: title bar window buttons and the tray's presence menu.
import { expect, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startService, type RunningService } from '../support/service';
import { HOST_BIN, domClick, domCount, domType, startHost, waitFor, type RunningHost } from '../support/host';

const SHOTS = resolve(import.meta.dirname, '../screenshots/shell');

let service: RunningService;
let host: RunningHost;

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);

test.beforeAll(async () => {
  service = await startService({ env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  host = await startHost({ tray: true, windowManager: true, service: service.origin });
  await host.clientReady();
  await host.waitForMapState('IsViewable');
});
test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

const xprop = async (h: RunningHost, property: string) => h.display.x('xprop', ['-id', await h.mainWindow(), property]);

const click = domClick;
const type = domType;

const textOf = (h: RunningHost, selector: string) =>
  h.page.evaluate((sel) => document.querySelector(sel)?.textContent ?? null, selector);
const countOf = domCount;

/** Opens the tray icon's menu and walks it with the keyboard. */
async function trayMenu(h: RunningHost, keys: string[]) {
  await h.clickTrayIcon(3);
  await h.waitForMenu();
  await h.display.x('xdotool', ['key', '--delay', '120', ...keys]);
}

test('signs in inside the host; the window buttons and the tray menu work with the client', async () => {
  test.setTimeout(120_000);
  const page = host.page;
  const account = service.demoAccounts.find((a) => a.username === 'demo')!;

  // The test's own service on a free port: the host wrote it into the page's policy.
  expect(await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content'))).toContain(
    `connect-src 'self' ${service.origin} `,
  );
  // No release is published: the start-up check finds nothing and the login screen shows.
  await expect.poll(() => countOf(host, '.auth-layout')).toBe(1);
  expect(await countOf(host, '.desktop-titlebar .titlebar-button')).toBe(3);
  await type(host, 'input[name="identifier"]', account.username);
  await type(host, 'input[name="password"]', account.password);
  await click(host, '.auth-submit');
  await expect.poll(() => textOf(host, '.user-panel')).toContain('Demo User');
  await expect.poll(() => countOf(host, '.floating-banner')).toBe(0);
  await page.screenshot({ path: join(SHOTS, 'host-workspace-1280x800.png') });

  // Maximise and restore from the title bar; the button follows the window's state.
  await click(host, '.titlebar-button[aria-label="Büyüt"]');
  await waitFor('the window to be maximised', async () => (await xprop(host, '_NET_WM_STATE')).includes('MAXIMIZED'));
  await expect.poll(() => countOf(host, '.titlebar-button[aria-label="Eski boyuta getir"]')).toBe(1);
  await click(host, '.titlebar-button[aria-label="Eski boyuta getir"]');
  await waitFor('the window to be restored', async () => !(await xprop(host, '_NET_WM_STATE')).includes('MAXIMIZED'));
  await expect.poll(() => countOf(host, '.titlebar-button[aria-label="Büyüt"]')).toBe(1);

  // Minimise, then bring it back.
  await click(host, '.titlebar-button[aria-label="Küçült"]');
  await waitFor('the window to be iconified', async () => (await xprop(host, 'WM_STATE')).includes('Iconic'));
  await page.evaluate(() => window.__PARLINT_HOST__!.call('window:unminimize'));
  await waitFor('the window to come back', async () => (await xprop(host, 'WM_STATE')).includes('Normal'));

  // The tray's presence items are enabled only after the client told the host someone signed in:
  // Show, Durum değiştir ▸ Çevrim içi, Dışarıda, Meşgul.
  await trayMenu(host, ['Down', 'Down', 'Right', 'Down', 'Down', 'Return']);
  await expect.poll(() => textOf(host, '.presence-button')).toMatch(/Do not disturb|Meşgul/);
  expect(await page.evaluate(() => localStorage.getItem('presencePreference'))).toBe('dnd');

  // Close hides the window to the tray; the page keeps running.
  await click(host, '.titlebar-button[aria-label="Kapat"]');
  await host.waitForMapState('IsUnMapped');
  await host.clickTrayIcon(1);
  await host.waitForMapState('IsViewable');

  // The tray's "Çıkış yap" (enabled by the same sync) signs out.
  await trayMenu(host, ['Up', 'Up', 'Return']);
  await expect.poll(() => countOf(host, '.auth-layout')).toBe(1);
  expect(await page.evaluate(() => localStorage.getItem('accessToken'))).toBeNull();
});
