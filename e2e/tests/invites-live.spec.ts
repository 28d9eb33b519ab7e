import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, registerPeople, startService, type RegisteredUser, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

// Three people in separate browser contexts against the real stand-in service: a server is
// made, shared by an invite link, chatted in live, the link revoked, and the server deleted.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots/invites');
const PASSWORD = 'correct horse battery';

let service: RunningService;
const people: Record<'ana' | 'bora' | 'cem', RegisteredUser> = {} as never;

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  service = await startService({ webRoot: WEB_ROOT });
  Object.assign(people, await registerPeople(service.origin, ['ana', 'bora', 'cem'] as const, PASSWORD));
});
test.afterAll(async () => {
  await service?.stop();
});

async function openAs(
  browser: Browser,
  who: keyof typeof people,
  opts: { path?: string; locale?: 'en' | 'tr'; viewport?: { width: number; height: number } } = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: opts.viewport ?? { width: 1280, height: 800 } });
  const session = people[who];
  await startSignedIn(context, session, opts.locale ?? 'en');
  const page = await context.newPage();
  await page.goto(service.origin + (opts.path ?? '/'));
  await expect(page.locator('.workspace-page')).toBeVisible();
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  return { context, page };
}

const dockServer = (page: Page, name: string) => page.locator(`.dock-server[aria-label="${name}"]`);
const rowWith = (page: Page, text: string) => page.locator('.message-row', { hasText: text });

async function send(page: Page, text: string) {
  const input = page.locator('.composer-input');
  await input.click();
  await input.pressSequentially(text);
  await input.press('Enter');
  await expect(input).toHaveValue('');
}

test('a server is shared by an invite link, chatted in live, revoked and deleted for everyone', async ({ browser }) => {
  test.setTimeout(150_000);
  const { context: contextA, page: a } = await openAs(browser, 'ana');

  // A has no server yet: the empty state offers the create-or-join dialog.
  await a.getByRole('button', { name: 'Create or join a server' }).click();
  const dialog = a.getByRole('dialog');
  await expect(dialog.getByRole('button', { name: 'Create server' })).toBeDisabled();
  await a.screenshot({ path: join(SHOTS, 'create-or-join-en.png'), animations: 'disabled' });
  await dialog.getByRole('tab', { name: 'Join' }).click();
  // A code outside the accepted charset is refused before any request.
  await dialog.getByPlaceholder('Paste the code or a parlint://invite/... link').fill('parlint://invite/not a code');
  await dialog.getByRole('button', { name: 'Join server' }).click();
  await expect(dialog.getByRole('alert')).toHaveText('The invite code is invalid.');
  await a.screenshot({ path: join(SHOTS, 'create-or-join-join-en.png'), animations: 'disabled' });
  await dialog.getByRole('tab', { name: 'Create' }).click();
  await dialog.getByLabel('Server name').fill('  Night Owls  ');
  await dialog.getByRole('button', { name: 'Create server' }).click();
  await expect(a.getByRole('dialog')).toHaveCount(0);
  await expect(dockServer(a, 'Night Owls')).toHaveAttribute('aria-current', 'true');
  await expect(a.locator('.channel-view-title')).toHaveText('general');

  // The server menu's invite window makes a 24-hour invite at once.
  await a.getByRole('button', { name: 'Server menu' }).click();
  await a.getByRole('menuitem', { name: 'Create invite' }).click();
  const invite = a.getByRole('dialog');
  await expect(invite.getByTestId('invite-code')).toHaveText(/^[A-Za-z0-9]{10}$/);
  await expect(invite.getByText('24 hours')).toBeVisible();
  const code = (await invite.getByTestId('invite-code').textContent())!;
  await expect(invite.getByTestId('invite-link')).toHaveValue(`${service.origin}/en/invite/${code}`);
  await a.screenshot({ path: join(SHOTS, 'invite-window-en.png'), animations: 'disabled' });
  await invite.getByRole('button', { name: 'Copy code' }).click();
  await expect(invite.getByRole('button', { name: 'Copied' })).toBeVisible();
  await invite.getByRole('button', { name: 'Close' }).click();

  // B follows the web link and continues in the browser: joined and opened.
  const { context: contextB, page: b } = await openAs(browser, 'bora');
  await b.goto(`${service.origin}/en/invite/${code}`);
  await b.getByRole('link', { name: 'Continue in the browser' }).click();
  await expect(b.locator('.toast-card', { hasText: 'You joined the server.' })).toBeVisible();
  await expect(dockServer(b, 'Night Owls')).toHaveAttribute('aria-current', 'true');
  await expect(b.locator('.channel-view-title')).toHaveText('general');
  expect(new URL(b.url()).search).toBe('');

  // Both chat live, with a mention between the two members.
  await send(a, 'Welcome aboard');
  await expect(rowWith(b, 'Welcome aboard')).toBeVisible();
  const input = b.locator('.composer-input');
  await input.click();
  await input.pressSequentially('Thanks @an');
  await expect(b.locator('.mention-popover-item')).toHaveText([/Ana\s*@ana/]);
  await input.press('Enter');
  await input.pressSequentially('glad to be here');
  await input.press('Enter');
  const mention = rowWith(a, 'glad to be here');
  await expect(mention.locator('.message-mention-pill.is-self')).toHaveText('@Ana');

  // A revokes the invite (the settings window's Invites tab is covered by its own tests); C cannot use it any more.
  const serverId = await serverIdOf(a, 'Night Owls');
  const asAna = api(service.origin, people.ana.accessToken);
  const history = await asAna('GET', `/servers/${serverId}/invites`);
  const revoked = (history.body as { id: string; code: string; useCount: number }[]).find((i) => i.code === code)!;
  expect(revoked.useCount).toBe(1);
  expect((await asAna('DELETE', `/servers/${serverId}/invites/${revoked.id}`)).status).toBe(204);
  const { context: contextC, page: c } = await openAs(browser, 'cem', { path: `/?invite=${code}` });
  await expect(c.locator('.toast-card.is-error', { hasText: 'This invite could not be found.' })).toBeVisible();
  await expect(c.locator('.dock-server')).toHaveCount(0);

  // A deletes the server (the exact name is required); it disappears for B at once.
  await a.getByRole('button', { name: 'Server menu' }).click();
  await a.getByRole('menuitem', { name: 'Delete server' }).click();
  const confirm = a.getByRole('dialog');
  await confirm.getByLabel('Server name').fill('night owls');
  await expect(confirm.getByRole('button', { name: 'Delete server' })).toBeDisabled();
  await confirm.getByLabel('Server name').fill(' Night Owls ');
  await confirm.getByRole('button', { name: 'Delete server' }).click();
  await expect(a.locator('.toast-card', { hasText: 'Server deleted' })).toBeVisible();
  await expect(b.locator('.dock-server')).toHaveCount(0);
  await expect(b.getByRole('button', { name: 'Create or join a server' })).toBeVisible();

  await contextA.close();
  await contextB.close();
  await contextC.close();
});

test('B leaves the server while in its voice room and ends in no room', async ({ browser }) => {
  const asAna = api(service.origin, people.ana.accessToken);
  const server = (await asAna('POST', '/servers', { name: 'Voice Cove' })).body as { id: string };
  const invite = (await asAna('POST', `/servers/${server.id}/invites`, { expiresInHours: 24, isUnlimited: false })).body as { code: string };
  expect((await api(service.origin, people.bora.accessToken)('POST', `/invites/${invite.code}/join`)).status).toBe(200);

  const { context: contextA, page: a } = await openAs(browser, 'ana');
  const { context: contextB, page: b } = await openAs(browser, 'bora');
  // The media server is stood in for at the room seam; the service and the hub are real.
  await b.waitForFunction(() => '__parlintVoiceTesting' in window);
  await b.evaluate(() => (window as any).__parlintVoiceTesting.install({ media: 'fake' }));
  for (const page of [a, b]) await dockServer(page, 'Voice Cove').click();
  await b.locator('.channel-row.is-voice').first().click();
  await expect(b.locator('.voice-view .voice-view-chip')).toHaveText('In voice');
  await expect(a.locator('.voice-members .voice-member')).toHaveCount(1);

  await b.getByRole('button', { name: 'Server menu' }).click();
  await b.getByRole('menuitem', { name: 'Leave server' }).click();
  await b.getByRole('dialog').getByRole('button', { name: 'Leave server' }).click();
  await expect(b.locator('.toast-card', { hasText: 'You left the server' })).toBeVisible();

  // B is in no room: no voice controls, and the room is empty for A as well.
  await expect(b.locator('.voice-controls .voice-control-buttons')).toHaveCount(0);
  await expect(dockServer(b, 'Voice Cove')).toHaveCount(0);
  await expect(a.locator('.voice-members .voice-member')).toHaveCount(0);
  const rooms = (await asAna('GET', `/servers/${server.id}/voice-state`)).body as { participants: unknown[] }[];
  expect(rooms.flatMap((room) => room.participants)).toEqual([]);

  await contextA.close();
  await contextB.close();
  // Ana is left without servers, as the other cases expect.
  expect((await asAna('DELETE', `/servers/${server.id}`)).status).toBe(204);
});

async function serverIdOf(page: Page, name: string): Promise<string> {
  return page.evaluate(async (n) => {
    const res = await fetch('/api/servers', { headers: { Authorization: `Bearer ${localStorage.getItem('accessToken')}` } });
    const list = (await res.json()) as { id: string; name: string }[];
    return list.find((s) => s.name === n)!.id;
  }, name);
}

test('a sign-in link while signed in asks first, naming both accounts', async ({ browser }) => {
  for (const locale of ['en', 'tr'] as const) {
    const login = await api(service.origin)('POST', '/auth/login', { identifier: 'cem', password: PASSWORD });
    const handoff = await api(service.origin, login.body.accessToken)('POST', '/auth/handoff', {});
    expect(handoff.status).toBe(201);
    const { context, page } = await openAs(browser, 'bora', { locale, viewport: { width: 900, height: 600 } });
    await page.goto(`${service.origin}/?code=${handoff.body.code}`);
    const ask = page.getByRole('dialog');
    await expect(ask.getByTestId('switch-current')).toHaveText('Bora (@bora)');
    await expect(ask.getByTestId('switch-next')).toHaveText('Cem (@cem)');
    await page.screenshot({ path: join(SHOTS, `switch-confirmation-${locale}.png`), animations: 'disabled' });
    if (locale === 'en') {
      // Declining keeps Bora signed in.
      await ask.getByRole('button', { name: 'Stay signed in' }).click();
      await expect(page.getByRole('dialog')).toHaveCount(0);
      expect(await page.evaluate(() => JSON.parse(localStorage.getItem('user')!).username)).toBe('bora');
    } else {
      await ask.getByRole('button', { name: 'Cem (@cem) hesabına geç' }).click();
      await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('user') ?? 'null')?.username)).toBe('cem');
      await expect(page.locator('.workspace-page')).toBeVisible();
    }
    await context.close();
  }
});

test('dialogs read well at 900x600 in Turkish', async ({ browser }) => {
  const { context, page } = await openAs(browser, 'ana', { locale: 'tr', viewport: { width: 900, height: 600 } });
  await page.getByRole('button', { name: 'Sunucu oluştur ya da katıl' }).click();
  await page.screenshot({ path: join(SHOTS, 'create-or-join-tr.png'), animations: 'disabled' });
  await page.getByRole('dialog').getByLabel(/Sunucu ad/).fill('Gece Kuşları');
  await page.getByRole('dialog').getByRole('button', { name: 'Sunucu oluştur' }).click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await page.getByRole('button', { name: 'Sunucu menüsü' }).click();
  await page.getByRole('menuitem', { name: 'Davet oluştur' }).click();
  await expect(page.getByRole('dialog').getByTestId('invite-code')).toHaveText(/^[A-Za-z0-9]{10}$/);
  await expect(page.getByRole('dialog').getByRole('button', { name: 'Kapat' })).toBeInViewport();
  await page.screenshot({ path: join(SHOTS, 'invite-window-tr.png'), animations: 'disabled' });
  await context.close();
});
