import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, registerPeople, startService, type RegisteredUser, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

// The owner drags a member from one voice channel to another in the sidebar; the member's client
// follows into the new room. A member without the right sees nothing to drag. The media server is
// stood in for at the room seam; the service, its hub and the built client are real.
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

// Wide enough for the channel sidebar to sit beside the centre rather than below it.
async function openAs(browser: Browser, who: keyof typeof people, serverName: string): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await startSignedIn(context, people[who], 'en');
  const page = await context.newPage();
  await page.goto(service.origin + '/');
  await expect(page.locator('.workspace-page')).toBeVisible();
  await page.waitForFunction(() => '__parlintVoiceTesting' in window);
  await page.evaluate(() => (window as any).__parlintVoiceTesting.install({ media: 'fake' }));
  await page.locator(`.dock-server[aria-label="${serverName}"]`).click();
  await expect(page.locator('.channel-row.is-voice')).toHaveCount(2);
  return { context, page };
}

const voiceItem = (page: Page, name: string) =>
  page.locator('.channel-item', { has: page.locator('.channel-row.is-voice', { hasText: name }) });
const participant = (page: Page, name: string, who: keyof typeof people) =>
  voiceItem(page, name).locator(`.voice-member[data-user-id="${people[who].user.id}"]`);

test('the owner drags a member to another voice channel and the member follows', async ({ browser }) => {
  test.setTimeout(120_000);
  const asAna = api(service.origin, people.ana.accessToken);
  const server = (await asAna('POST', '/servers', { name: 'Voice Hall' })).body as { id: string };
  expect((await asAna('POST', `/servers/${server.id}/channels`, { name: 'Stage', type: 'voice' })).status).toBe(201);
  const invite = (await asAna('POST', `/servers/${server.id}/invites`, { expiresInHours: 24, isUnlimited: false })).body as { code: string };
  for (const who of ['bora', 'cem'] as const) {
    expect((await api(service.origin, people[who].accessToken)('POST', `/invites/${invite.code}/join`)).status).toBe(200);
  }
  const { context: contextA, page: a } = await openAs(browser, 'ana', 'Voice Hall');
  const { context: contextB, page: b } = await openAs(browser, 'bora', 'Voice Hall');
  const { context: contextC, page: c } = await openAs(browser, 'cem', 'Voice Hall');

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
  await Promise.all([contextA.close(), contextB.close(), contextC.close()]);
});
