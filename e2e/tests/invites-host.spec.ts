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

// The host's engine is older than Playwright's locators expect: the page is read through evaluate.
const textOf = (selector: string) => host.page.evaluate((sel) => document.querySelector(sel)?.textContent ?? null, selector);
const attrOf = (selector: string, name: string) =>
  host.page.evaluate(([sel, attr]) => document.querySelector(sel)?.getAttribute(attr) ?? null, [selector, name] as const);
const signedInAs = () => host.page.evaluate(() => JSON.parse(localStorage.getItem('user') ?? 'null')?.username ?? null);
const clickButton = (text: string) =>
  host.page.evaluate((label) => {
    const button = Array.from(document.querySelectorAll('[role="dialog"] button')).find((b) => b.textContent?.trim() === label);
    (button as HTMLButtonElement | undefined)?.click();
    return !!button;
  }, text);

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
  await expect.poll(() => textOf('.user-panel')).toContain('Bora');

  expect(await host.launchAgain([`parlint://invite/${invite.body.code}`])).toBe(0);
  await expect.poll(() => textOf('.toast-stack')).toContain('You joined the server.');
  await expect.poll(() => attrOf('.dock-server[aria-label="Night Owls"]', 'aria-current')).toBe('true');
  await expect.poll(() => textOf('.channel-view-title')).toBe('general');

  // Ana's sign-in link while Bora is signed in: asked first, then the window shows Ana.
  const login = await api(service.origin)('POST', '/auth/login', { identifier: 'ana', password: PASSWORD });
  const handoff = await api(service.origin, login.body.accessToken)('POST', '/auth/handoff', {});
  expect(await host.launchAgain([`parlint://auth?code=${handoff.body.code}`])).toBe(0);
  await expect.poll(() => textOf('[data-testid="switch-current"]')).toBe('Bora (@bora)');
  expect(await textOf('[data-testid="switch-next"]')).toBe('Ana (@ana)');
  expect(await signedInAs()).toBe('bora');
  expect(await clickButton('Switch to Ana (@ana)')).toBe(true);
  await expect.poll(() => textOf('.user-panel')).toContain('Ana');
  expect(await signedInAs()).toBe('ana');
});
