import { expect, test, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, startService, type ApiCall, type RunningService } from '../support/service';
import { acceptAgreements } from '../support/forms';
import { startSignedIn } from '../support/session';

// The built client served by the real stand-in service, in a browser tab.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots/shell');

let service: RunningService;

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  // The demo seed gives a server with a second member (invites are not served yet).
  service = await startService({ webRoot: WEB_ROOT, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
});
test.afterAll(async () => {
  await service?.stop();
});

async function openWith(page: Page, locale: 'en' | 'tr' | 'system') {
  await page.addInitScript((preference) => {
    if (!localStorage.getItem('parlint-settings')) {
      localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: preference }, version: 0 }));
    }
  }, locale);
  await page.goto(service.origin + '/');
}

async function registerThroughForm(page: Page, username: string, displayName: string) {
  await page.locator('.auth-switch-action').click();
  await page.locator('input[name="username"]').fill(username);
  await page.locator('input[name="displayName"]').fill(displayName);
  await page.locator('input[name="email"]').fill(`${username}@example.test`);
  await page.locator('input[name="password"]').fill('correct-horse');
  await acceptAgreements(page);
  await page.locator('.auth-submit').click();
}

async function tokenOf(page: Page): Promise<string> {
  const token = await page.evaluate(() => localStorage.getItem('accessToken'));
  expect(token).toBeTruthy();
  return token!;
}

/** Categories with text and voice channels. */
async function furnishServer(call: ApiCall, serverId: string) {
  const category = (await call('POST', `/servers/${serverId}/channels/categories`, { name: 'Projects' })).body;
  const lounge = (await call('POST', `/servers/${serverId}/channels/categories`, { name: 'Lounge' })).body;
  for (const [name, type, categoryId, topic] of [
    ['roadmap', 'text', category.id, 'Where the next release is planned'],
    ['design-review', 'text', category.id, null],
    ['Daily standup', 'voice', lounge.id, null],
    ['Quiet room', 'voice', lounge.id, null],
  ] as const) {
    const res = await call('POST', `/servers/${serverId}/channels`, { name, type, categoryId, topic });
    expect(res.status, JSON.stringify(res.body)).toBeLessThan(300);
  }
}

test('sign up, the workspace loads, a server shows its channels, the banner follows the live connection, a reload keeps the session', async ({
  page,
}) => {
  test.setTimeout(150_000);
  await openWith(page, 'en');
  await expect(page.locator('.auth-layout')).toBeVisible();
  // No server-side rendering of the workspace: the login stage comes first.
  await expect(page.locator('main.login-stage')).toBeVisible();

  // Hold the server list back so the loading screen can be seen.
  let release!: () => void;
  const held = new Promise<void>((done) => (release = done));
  await page.route('**/api/servers', async (route) => {
    if (route.request().method() === 'GET') await held;
    await route.fallback();
  });
  await registerThroughForm(page, `grace${Date.now() % 100000}`, 'Grace Hopper');
  await expect(page.locator('.loading-screen')).toBeVisible();
  await expect(page.locator('.loading-screen')).toContainText('Getting your workspace ready');
  release();
  await page.unroute('**/api/servers');

  // Nothing joined yet: the empty state.
  await expect(page.locator('.empty-state')).toContainText('You are not in any server yet');
  await expect(page.locator('.user-panel')).toContainText('Grace Hopper');
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  await page.screenshot({ path: join(SHOTS, 'empty-en-1280x800.png') });

  const call = api(service.origin, await tokenOf(page));
  const created = await call('POST', '/servers', { name: 'Night Shift' });
  expect(created.status, JSON.stringify(created.body)).toBeLessThan(300);
  await furnishServer(call, created.body.id);

  // The list is read when the workspace opens: reload, still signed in, same language.
  await page.reload();
  await expect(page.locator('.user-panel')).toContainText('Grace Hopper');
  const dockButton = page.locator('.server-dock .dock-server', { hasText: 'NS' });
  await expect(dockButton).toBeVisible();
  await expect(dockButton).toHaveClass(/is-active/);
  await expect(page.locator('html')).toHaveAttribute('lang', /en/);

  // The first server is selected on load; its channels show in order, the first text channel open.
  const sidebar = page.locator('.channel-sidebar');
  await expect(sidebar.locator('.channel-category-name')).toHaveText(['Text channels', 'Voice channels', 'Projects', 'Lounge']);
  await expect(sidebar.locator('.channel-row')).toHaveText(['general', 'General', 'roadmap', 'design-review', 'Daily standup', 'Quiet room']);
  await expect(sidebar.locator('.channel-row.is-active')).toHaveText('general');
  await expect(page.locator('.workspace-center')).toContainText('general');

  await sidebar.locator('.channel-row', { hasText: 'roadmap' }).click();
  await expect(sidebar.locator('.channel-row.is-active')).toHaveText('roadmap');
  await expect(page.locator('.workspace-center')).toContainText('roadmap');

  // The only member, online while the live connection is up.
  const members = page.locator('.members-panel');
  await expect(members.locator('.member-section-title')).toHaveText(['Online — 1']);
  await expect(members.locator('.member-name')).toHaveText(['Grace Hopper']);

  // The dock's home button opens the friends workspace, the server button returns.
  await page.locator('.dock-home').click();
  await expect(page.locator('.workspace-page')).toHaveClass(/is-friends/);
  await page.screenshot({ path: join(SHOTS, 'friends-en-1280x800.png') });
  await dockButton.click();
  await expect(page.locator('.channel-sidebar')).toBeVisible();

  // The presence picker is a keyboard menu; the choice is remembered on this machine.
  await page.locator('.presence-button').click();
  await expect(page.getByRole('menuitemradio', { name: 'Çevrim içi' })).toBeFocused();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await expect(page.getByRole('menuitemradio', { name: 'Meşgul' })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(page.locator('.presence-button')).toHaveText('Do not disturb');
  expect(await page.evaluate(() => localStorage.getItem('presencePreference'))).toBe('dnd');

  // Live connection up: no banner. Service gone: reconnecting, then lost.
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  await service.stop();
  await expect(page.locator('.floating-banner.is-connecting')).toContainText('Reconnecting');
  await expect(page.locator('.floating-banner-action')).toBeDisabled();
  await expect(page.locator('.floating-banner.is-disconnected')).toContainText('Connection lost', { timeout: 60_000 });
  const button = page.locator('.floating-banner-action');
  await expect(button).toHaveText('Reconnect');
  await expect(button).toBeEnabled();
  await page.screenshot({ path: join(SHOTS, 'banner-en-1280x800.png') });

  await service.restart();
  await button.click();
  await expect(page.locator('.floating-banner')).toHaveCount(0, { timeout: 30_000 });

  // A reload keeps the session, the language and the selection of the first server.
  await page.reload();
  await expect(page.locator('.user-panel')).toContainText('Grace Hopper');
  await expect(page.locator('.channel-sidebar .channel-row.is-active')).toHaveText('general');
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  await expect(page.locator('.presence-button')).toHaveText('Do not disturb');

  // The owner's dock menu offers settings and deletion; deleting asks for the exact name.
  await dockButton.click({ button: 'right' });
  const menu = page.getByRole('menu');
  await expect(menu.getByRole('menuitem')).toHaveText(['Server settings', 'Delete server']);
  await page.keyboard.press('Escape');
  await expect(menu).toHaveCount(0);
  await dockButton.click({ button: 'right' });
  await menu.getByRole('menuitem', { name: 'Delete server' }).click();
  const confirm = page.getByRole('dialog').getByRole('button', { name: 'Delete server' });
  await expect(confirm).toBeDisabled();
  await page.getByRole('dialog').locator('input').fill('night shift');
  await expect(confirm).toBeDisabled();
  await page.getByRole('dialog').locator('input').fill(' Night Shift ');
  await confirm.click();
  await expect(page.locator('.toast-card.is-success')).toHaveText(/Server deleted/);
  await expect(page.locator('.server-dock .dock-server')).toHaveCount(0);
  await expect(page.locator('.empty-state')).toBeVisible();
});

test('page guards keep reload and developer keys away, text fields keep their menu', async ({ page }) => {
  await openWith(page, 'en');
  await expect(page.locator('.auth-layout')).toBeVisible();
  const prevented = await page.evaluate(() => {
    const results: Record<string, boolean> = {};
    const combos: Array<[string, KeyboardEventInit]> = [
      ['ctrl+r', { key: 'r', ctrlKey: true }],
      ['f5', { key: 'F5' }],
      ['f12', { key: 'F12' }],
      ['ctrl+shift+i', { key: 'I', ctrlKey: true, shiftKey: true }],
      ['plain r', { key: 'r' }],
    ];
    for (const [name, init] of combos) {
      const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      results[name] = event.defaultPrevented;
    }
    const menuOn = (target: Element) => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    results['menu on text'] = menuOn(document.querySelector('.auth-title')!);
    results['menu in input'] = menuOn(document.querySelector('input[name="identifier"]')!);
    return results;
  });
  expect(prevented).toEqual({
    'ctrl+r': true,
    f5: true,
    f12: true,
    'ctrl+shift+i': true,
    'plain r': false,
    'menu on text': true,
    'menu in input': false,
  });
});

let furnished = false;

async function signInDemo(page: Page, locale: 'en' | 'tr') {
  const account = service.demoAccounts.find((a) => a.username === 'demo');
  expect(account, 'the service seeds a demo account').toBeTruthy();
  const session = (await api(service.origin)('POST', '/auth/login', { identifier: account!.username, password: account!.password })).body;
  const call = api(service.origin, session.accessToken);
  if (!furnished) {
    const servers = (await call('GET', '/servers')).body as Array<{ id: string; name: string }>;
    const lounge = servers.find((s) => s.name === 'Parlint Lounge')!;
    await furnishServer(call, lounge.id);
    furnished = true;
  }
  await startSignedIn(page, session, locale);
}

const TEXTS = {
  en: { settings: 'Settings', server: 'Server', mentions: 'Receive mention notifications in this server', language: 'App language' },
  tr: { settings: 'Ayarlar', server: 'Sunucu', mentions: 'Bu sunucuda etiketleme bildirimi al', language: 'Uygulama dili' },
} as const;

for (const locale of ['en', 'tr'] as const) {
  test(`workspace, settings and toast screens, ${locale}`, async ({ page }) => {
    await signInDemo(page, locale);
    for (const size of [
      { width: 1280, height: 800 },
      { width: 900, height: 600 },
    ]) {
      const name = `${locale}-${size.width}x${size.height}`;
      await page.setViewportSize(size);
      await page.goto(service.origin + '/');
      await expect(page.locator('.channel-sidebar .channel-row', { hasText: 'roadmap' })).toBeVisible();
      await page.locator('.channel-sidebar .channel-row', { hasText: 'roadmap' }).click();
      await expect(page.locator('.members-panel .member-row')).toHaveCount(2);
      // Narrow windows stack the panels below the centre; the click scrolled there.
      await page.locator('.workspace-grid').evaluate((grid) => grid.scrollTo(0, 0));
      await expect(page.locator('.floating-banner')).toHaveCount(0);
      // Nothing sticks out sideways.
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth)).toBe(true);
      await page.screenshot({ path: join(SHOTS, `workspace-${name}.png`) });

      // Settings: the gear opens the voice & language tab; the server tab holds the mention switch.
      await page.getByRole('button', { name: TEXTS[locale].settings, exact: true }).click();
      const dialog = page.getByRole('dialog');
      await expect(dialog.locator('select[name="localePreference"]')).toHaveValue(locale);
      await expect(dialog).toContainText(TEXTS[locale].language);
      await page.screenshot({ path: join(SHOTS, `settings-audio-${name}.png`) });
      await dialog.getByRole('tab', { name: TEXTS[locale].server }).click();
      const toggle = dialog.getByRole('switch', { name: TEXTS[locale].mentions });
      await expect(toggle).toHaveAttribute('aria-checked', 'true');
      await page.screenshot({ path: join(SHOTS, `settings-server-${name}.png`) });
      // Focus stays inside the dialog; Escape closes it.
      for (let i = 0; i < 8; i += 1) await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'))).toBe(true);
      await page.keyboard.press('Escape');
      await expect(page.getByRole('dialog')).toHaveCount(0);

      // An invite code in the address waits for the session, is taken out of the address, and its failure is a toast.
      await page.goto(service.origin + '/?invite=%20no-such-code%20&code=');
      await expect(page.locator('.toast-card.is-error')).toBeVisible();
      expect(new URL(page.url()).search).toBe('');
      await expect(page.locator('.workspace-bottom-rail')).toBeVisible();
      await page.screenshot({ path: join(SHOTS, `toast-${name}.png`) });
    }
  });
}
