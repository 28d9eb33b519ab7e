import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, registerPeople, startService, type RegisteredUser, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

// Three people against the real stand-in service: the owner makes a moderator role and gives it to
// B, B times C out, B cannot touch the owner, the owner bans C, and the log shows it all. Then, in a
// second server, the owner reorders roles and drags B from one voice channel to another.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots');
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
  opts: { locale?: 'en' | 'tr'; viewport?: { width: number; height: number } } = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: opts.viewport ?? { width: 1280, height: 800 } });
  await startSignedIn(context, people[who], opts.locale ?? 'en');
  const page = await context.newPage();
  await page.goto(service.origin + '/');
  await expect(page.locator('.workspace-page')).toBeVisible();
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  return { context, page };
}

const dockServer = (page: Page, name: string) => page.locator(`.dock-server[aria-label="${name}"]`);
const memberRow = (page: Page, who: keyof typeof people) => page.locator(`.members-panel .member-row[data-user-id="${people[who].user.id}"]`);
const toastWith = (page: Page, text: string) => page.locator('.toast-card', { hasText: text });

async function openTab(page: Page, slot: string, serverId: string) {
  await page.waitForFunction(() => '__parlintCommunityTesting' in window);
  expect(await page.evaluate(([s, id]) => (window as any).__parlintCommunityTesting.openTab(s, id), [slot, serverId])).toBe(true);
  return page.locator(`[data-slot="${slot}"]`);
}
const closeTab = (page: Page) => page.evaluate(() => (window as any).__parlintCommunityTesting.closeTab());

async function openMemberMenu(page: Page, who: keyof typeof people) {
  // Any scroll closes the menu: the row is brought into view and the scroll delivered first.
  await memberRow(page, who).scrollIntoViewIfNeeded();
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await memberRow(page, who).click({ button: 'right' });
  const menu = page.locator('.member-menu');
  await expect(menu).toBeVisible();
  return menu;
}

test('roles, a timeout, the hierarchy, a ban and the log with three people', async ({ browser }) => {
  test.setTimeout(180_000);
  const asAna = api(service.origin, people.ana.accessToken);
  const server = (await asAna('POST', '/servers', { name: 'Night Owls' })).body as { id: string };
  const invite = (await asAna('POST', `/servers/${server.id}/invites`, { expiresInHours: 24, isUnlimited: false })).body as { code: string };
  for (const who of ['bora', 'cem'] as const) {
    expect((await api(service.origin, people[who].accessToken)('POST', `/invites/${invite.code}/join`)).status).toBe(200);
  }
  const { context: contextA, page: a } = await openAs(browser, 'ana');
  const { context: contextB, page: b } = await openAs(browser, 'bora');
  const { context: contextC, page: c } = await openAs(browser, 'cem');
  for (const page of [a, b, c]) await dockServer(page, 'Night Owls').click();

  // The owner creates the moderator role in the roles editor.
  const roles = await openTab(a, 'serverSettingsRolesTab', server.id);
  await roles.getByRole('button', { name: 'Create role' }).click();
  await expect(toastWith(a, 'New role created')).toBeVisible();
  await expect(roles.getByLabel('Role name')).toHaveValue('new role');
  await roles.getByLabel('Role name').fill('Moderator');
  await roles.getByRole('button', { name: '#3498DB' }).click();
  for (const label of ['Kick members', 'Mute members', 'Ban members', 'Apply timeout']) await roles.getByLabel(label).check();
  await roles.getByRole('button', { name: 'Save role' }).click();
  await expect(toastWith(a, 'Role updated')).toBeVisible();
  await expect(roles.locator('.role-row', { hasText: 'Moderator' })).toBeVisible();
  await closeTab(a);

  // ...and gives it to B from B's member menu; B's name takes the role colour.
  const menuA = await openMemberMenu(a, 'bora');
  await menuA.getByRole('menuitem', { name: 'Roles' }).hover();
  const moderatorRow = menuA.getByRole('menuitemcheckbox', { name: /Moderator/ });
  await moderatorRow.click();
  await expect(moderatorRow).toHaveAttribute('aria-checked', 'true');
  await expect(memberRow(b, 'bora').locator('.member-name')).toHaveCSS('color', 'rgb(52, 152, 219)');
  await a.keyboard.press('Escape');
  await expect(a.locator('.member-menu')).toHaveCount(0);

  // B times C out for an hour: C's composer shows it and the service refuses C's messages.
  const menuB = await openMemberMenu(b, 'cem');
  await menuB.getByRole('menuitem', { name: 'Time out' }).click();
  const timeout = b.getByRole('dialog');
  await expect(timeout.getByRole('button', { name: '1 hour' })).toHaveAttribute('aria-pressed', 'true');
  await timeout.getByLabel('Reason').fill('  cool down  ');
  await timeout.getByRole('button', { name: 'Time out' }).click();
  await expect(toastWith(b, 'Timeout applied to Cem')).toBeVisible();
  await expect(b.getByRole('dialog')).toHaveCount(0);
  const composerC = c.locator('.composer-input');
  await expect(composerC).toBeDisabled();
  await expect(composerC).toHaveAttribute('placeholder', 'You cannot send messages here right now.');
  const channels = (await asAna('GET', `/servers/${server.id}/channels`)).body as { id: string; type: string }[];
  const general = channels.find((ch) => ch.type === 'text')!.id;
  const refused = await api(service.origin, people.cem.accessToken)('POST', `/channels/${general}/messages`, { content: 'hi' });
  expect(refused.status).toBe(403);

  // B's menu over the owner offers no moderation, and the service refuses it anyway.
  const overOwner = await openMemberMenu(b, 'ana');
  await expect(overOwner.getByRole('menuitem', { name: 'Message' })).toBeVisible();
  for (const entry of ['Time out', 'Kick', 'Ban']) await expect(overOwner.getByRole('menuitem', { name: entry })).toHaveCount(0);
  await b.keyboard.press('Escape');
  const kick = await api(service.origin, people.bora.accessToken)('DELETE', `/servers/${server.id}/members/${people.ana.user.id}`);
  expect(kick.status).toBe(403);
  expect((kick.body as { code: string }).code).toBe('moderation.hierarchy_denied');

  // The owner bans C: C loses the server live and cannot come back through the invite.
  const menuBan = await openMemberMenu(a, 'cem');
  await menuBan.getByRole('menuitem', { name: 'Ban' }).click();
  const ban = a.getByRole('dialog');
  await ban.getByLabel('Reason').fill('spam links');
  await ban.getByRole('button', { name: 'Ban' }).click();
  await expect(toastWith(a, 'Cem was banned from the server')).toBeVisible();
  await expect(dockServer(c, 'Night Owls')).toHaveCount(0);
  await expect(memberRow(a, 'cem')).toHaveCount(0);
  const rejoin = await api(service.origin, people.cem.accessToken)('POST', `/invites/${invite.code}/join`);
  expect(rejoin.status).toBe(403);
  expect((rejoin.body as { code: string }).code).toBe('invites.server_banned');

  // The log lists each action, newest first.
  const log = await openTab(a, 'serverSettingsModerationTab', server.id);
  await expect(log.locator('.moderation-log .moderation-row')).toHaveCount(2);
  await expect(log.locator('.moderation-log .moderation-row').nth(0)).toContainText('Ban');
  await expect(log.locator('.moderation-log .moderation-row').nth(0)).toContainText('Ana -> Cem');
  await expect(log.locator('.moderation-log .moderation-row').nth(0)).toContainText('spam links');
  await expect(log.locator('.moderation-log .moderation-row').nth(1)).toContainText('Timeout');
  await expect(log.locator('.moderation-log .moderation-row').nth(1)).toContainText('Bora -> Cem');
  await closeTab(a);

  await contextB.close();
  await contextC.close();

  // Screenshots in both languages at the smallest window size.
  for (const locale of ['en', 'tr'] as const) {
    const { context, page } = await openAs(browser, 'ana', { locale, viewport: { width: 900, height: 600 } });
    await dockServer(page, 'Night Owls').click();
    const editor = await openTab(page, 'serverSettingsRolesTab', server.id);
    await editor.locator('.role-row', { hasText: 'Moderator' }).click();
    await editor.evaluate((panel) => panel.scrollTo(0, 0));
    await page.screenshot({ path: join(SHOTS, `roles-editor-${locale}.png`), animations: 'disabled' });
    await closeTab(page);
    const menu = await openMemberMenu(page, 'bora');
    await menu.locator('.menu-item.has-submenu').first().hover();
    await menu.locator('.menu-item.has-submenu').first().click();
    await expect(menu.locator('.member-submenu')).toBeVisible();
    await page.screenshot({ path: join(SHOTS, `roles-member-menu-${locale}.png`), animations: 'disabled' });
    await page.keyboard.press('Escape');
    const bans = await openTab(page, 'serverSettingsBansTab', server.id);
    await expect(bans.locator('.ban-card')).toHaveCount(1);
    await page.screenshot({ path: join(SHOTS, `roles-bans-${locale}.png`), animations: 'disabled' });
    await closeTab(page);
    await context.close();
  }
  await contextA.close();
});

const voiceItem = (page: Page, name: string) =>
  page.locator('.channel-item', { has: page.locator('.channel-row.is-voice', { hasText: name }) });
const participant = (page: Page, name: string, who: keyof typeof people) =>
  voiceItem(page, name).locator(`.voice-member[data-user-id="${people[who].user.id}"]`);

// The media server is stood in for at the room seam; the service, its hub and the built client are real.
test('the owner drags a member to another voice channel and the member follows', async ({ browser }) => {
  test.setTimeout(120_000);
  const asAna = api(service.origin, people.ana.accessToken);
  const server = (await asAna('POST', '/servers', { name: 'Voice Hall' })).body as { id: string };
  expect((await asAna('POST', `/servers/${server.id}/channels`, { name: 'Stage', type: 'voice' })).status).toBe(201);
  const invite = (await asAna('POST', `/servers/${server.id}/invites`, { expiresInHours: 24, isUnlimited: false })).body as { code: string };
  for (const who of ['bora', 'cem'] as const) {
    expect((await api(service.origin, people[who].accessToken)('POST', `/invites/${invite.code}/join`)).status).toBe(200);
  }
  const opened = [];
  for (const who of ['ana', 'bora', 'cem'] as const) {
    const { context, page } = await openAs(browser, who);
    await page.waitForFunction(() => '__parlintVoiceTesting' in window);
    await page.evaluate(() => (window as any).__parlintVoiceTesting.install({ media: 'fake' }));
    await dockServer(page, 'Voice Hall').click();
    await expect(page.locator('.channel-row.is-voice')).toHaveCount(2);
    opened.push({ context, page });
  }
  const [{ page: a }, { page: b }, { page: c }] = opened;

  // Bora joins the first voice channel; everyone sees him under it.
  await voiceItem(b, 'General').locator('.channel-row').click();
  await expect(b.locator('.voice-view .voice-view-chip')).toHaveText('In voice');
  for (const page of [a, c]) await expect(participant(page, 'General', 'bora')).toBeVisible();

  // Only someone allowed to move him gets a drag handle.
  await expect(participant(a, 'General', 'bora')).toHaveClass(/is-draggable/);
  await expect(participant(a, 'General', 'bora')).toHaveAttribute('title', 'Drag to another voice channel to move');
  await expect(participant(c, 'General', 'bora')).not.toHaveClass(/is-draggable/);
  await expect(participant(c, 'General', 'bora')).not.toHaveAttribute('title', /.+/);

  // The owner drags him over Stage: it is marked as the target, the channel he is in is not a target.
  const from = (await participant(a, 'General', 'bora').boundingBox())!;
  const to = (await voiceItem(a, 'Stage').locator('.channel-row').boundingBox())!;
  await a.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await a.mouse.down();
  await a.mouse.move(from.x + from.width / 2 + 3, from.y + from.height / 2);
  // Below the threshold nothing has started yet.
  await expect(a.locator('.channel-drag-preview')).toHaveCount(0);
  await a.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 6 });
  await expect(voiceItem(a, 'Stage').locator('.channel-row')).toHaveAttribute('data-voice-drop', 'target');
  await expect(voiceItem(a, 'General').locator('.channel-row')).not.toHaveAttribute('data-voice-drop', /.*/);
  await expect(a.locator('.channel-drag-preview')).toContainText('Bora');
  await expect(a.locator('.channel-drag-preview')).toContainText('Drop on a voice channel');
  await expect(a.locator('body')).toHaveClass(/is-voice-member-dragging/);
  await a.screenshot({ path: join(SHOTS, 'moderation-voice-drag.png') });
  await a.mouse.up();
  await expect(a.locator('body')).not.toHaveClass(/is-voice-member-dragging/);

  // Bora's client moves into Stage; everyone's sidebar shows him there.
  await expect(participant(b, 'Stage', 'bora')).toBeVisible();
  await expect(participant(b, 'General', 'bora')).toHaveCount(0);
  await expect(b.locator('.voice-controls .voice-control-buttons')).toBeVisible();
  for (const page of [a, c]) {
    await expect(participant(page, 'Stage', 'bora')).toBeVisible();
    await expect(participant(page, 'General', 'bora')).toHaveCount(0);
  }
  // The drop opened no popout.
  await expect(a.locator('.member-popout')).toHaveCount(0);

  // Roles reorder by the same kind of drag (each new role lands lowest): the lower one dropped on the top slot goes first.
  for (const name of ['Alpha', 'Beta']) {
    const role = (await asAna('POST', `/servers/${server.id}/roles`)).body as { id: string };
    expect((await asAna('PATCH', `/servers/${server.id}/roles/${role.id}`, { name, permissions: [] })).status).toBe(200);
  }
  const roles = await openTab(a, 'serverSettingsRolesTab', server.id);
  const names = () => roles.locator('.roles-list .role-row .role-row-name');
  await expect(names()).toHaveText(['Alpha', 'Beta', '@everyone']);
  const beta = (await roles.locator('.role-row', { hasText: 'Beta' }).boundingBox())!;
  const alpha = (await roles.locator('.role-row', { hasText: 'Alpha' }).boundingBox())!;
  await a.mouse.move(beta.x + beta.width / 2, beta.y + beta.height / 2);
  await a.mouse.down();
  await a.mouse.move(beta.x + beta.width / 2, beta.y + beta.height / 2 - 10, { steps: 2 });
  const top = roles.locator('.role-drop-slot[data-slot="0"]');
  await expect(top).toBeVisible();
  const slot = (await top.boundingBox())!;
  await a.mouse.move(alpha.x + alpha.width / 2, slot.y + slot.height / 2, { steps: 4 });
  await expect(top).toHaveClass(/is-target/);
  await a.mouse.up();
  await expect(toastWith(a, 'Role order updated')).toBeVisible();
  await expect(names()).toHaveText(['Beta', 'Alpha', '@everyone']);
  await closeTab(a);
  await Promise.all(opened.map(({ context }) => context.close()));
});
