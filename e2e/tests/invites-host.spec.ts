// Invite and sign-in links handed to a second launch of the real host under Xvfb.
import { expect, test } from '@playwright/test';
import { startHost, type RunningHost } from '../support/host';
import { api, registerUser, startService, type RegisteredUser, type RunningService } from '../support/service';

const PASSWORD = 'correct horse battery';

let service: RunningService;
let host: RunningHost;
let ana: RegisteredUser;
let bora: RegisteredUser;

test.beforeAll(async () => {
  service = await startService();
  ana = await registerUser(service.origin, { username: 'ana', displayName: 'Ana', password: PASSWORD });
  bora = await registerUser(service.origin, { username: 'bora', displayName: 'Bora', password: PASSWORD });
  host = await startHost({ service: service.origin });
  await host.clientReady();
});

test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

test('an invite link given to a second launch joins and opens the server; a sign-in link asks before switching', async () => {
  test.setTimeout(120_000);
  const asAna = api(service.origin, ana.accessToken);
  const server = await asAna('POST', '/servers', { name: 'Night Owls' });
  const invite = await asAna('POST', `/servers/${server.body.id}/invites`, { expiresInHours: 24, isUnlimited: false });
  expect(invite.status).toBe(201);

  // Bora is signed in in the running window.
  const page = host.page;
  await page.evaluate((s) => {
    localStorage.setItem('accessToken', s.accessToken);
    localStorage.setItem('refreshToken', s.refreshToken);
    localStorage.setItem('user', JSON.stringify(s.user));
    localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: 'en' }, version: 0 }));
  }, bora);
  await page.reload();
  await expect(page.locator('.user-panel')).toContainText('Bora');

  expect(await host.launchAgain([`parlint://invite/${invite.body.code}`])).toBe(0);
  await expect(page.locator('.toast-card', { hasText: 'You joined the server.' })).toBeVisible();
  await expect(page.locator('.dock-server[aria-label="Night Owls"]')).toHaveAttribute('aria-current', 'true');
  await expect(page.locator('.channel-view-title')).toHaveText('general');

  // Ana's sign-in link while Bora is signed in: asked first, then the window shows Ana.
  const login = await api(service.origin)('POST', '/auth/login', { identifier: 'ana', password: PASSWORD });
  const handoff = await api(service.origin, login.body.accessToken)('POST', '/auth/handoff', {});
  expect(await host.launchAgain([`parlint://auth?code=${handoff.body.code}`])).toBe(0);
  const ask = page.getByRole('dialog');
  await expect(ask.getByTestId('switch-current')).toHaveText('Bora (@bora)');
  await expect(ask.getByTestId('switch-next')).toHaveText('Ana (@ana)');
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('user')!).username)).toBe('bora');
  await ask.getByRole('button', { name: 'Switch to Ana (@ana)' }).click();
  await expect(page.locator('.user-panel')).toContainText('Ana');
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('user')!).username)).toBe('ana');
});
