import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, startService, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

// Reactions, pins and search between two people: "demo" owns the seeded server (moderator), "demo.friend" is a member.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots');

let service: RunningService;
const sessions: Record<string, { accessToken: string; refreshToken: string; user: { id: string; displayName: string } }> = {};
let channelId = '';

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  service = await startService({ webRoot: WEB_ROOT, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  for (const account of service.demoAccounts) {
    const res = await api(service.origin)('POST', '/auth/login', { identifier: account.username, password: account.password });
    expect(res.status, JSON.stringify(res.body)).toBe(200);
    sessions[account.username] = res.body;
  }
  const owner = api(service.origin, sessions.demo.accessToken);
  const servers = (await owner('GET', '/servers')).body;
  const channels = (await owner('GET', `/servers/${servers[0].id}/channels`)).body;
  channelId = channels.find((c: { type: string; name: string }) => c.type === 'text' && c.name === 'general').id;
});
test.afterAll(async () => {
  await service?.stop();
});

async function openAs(browser: Browser, username: string, locale: 'en' | 'tr' = 'en', viewport = { width: 1280, height: 800 }): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport });
  await startSignedIn(context, sessions[username], locale);
  const page = await context.newPage();
  await page.goto(service.origin + '/');
  await expect(page.locator('.channel-view-title')).toHaveText('general');
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  return { context, page };
}

const rowWith = (page: Page, text: string) => page.locator('.message-row', { hasText: text });
const post = (username: string, content: string) => api(service.origin, sessions[username].accessToken)('POST', `/channels/${channelId}/messages`, { content });

test('a reaction counts live on both sides and a moderator clears it', async ({ browser }) => {
  await post('demo', 'Reactions welcome here');
  const { context: ca, page: a } = await openAs(browser, 'demo.friend');
  const { context: cb, page: b } = await openAs(browser, 'demo');

  // A reacts through the row's action and the picker.
  const rowA = rowWith(a, 'Reactions welcome here');
  await rowA.hover();
  await rowA.getByRole('button', { name: 'Add reaction' }).click();
  const picker = rowA.locator('.emoji-picker');
  await expect(picker.locator('.emoji-picker-item')).toHaveCount(48);
  await picker.getByRole('button', { name: 'React with 🎉' }).click();
  await expect(picker).toHaveCount(0);
  await expect(rowA.locator('.reaction-pill.is-current-user')).toHaveAccessibleName('🎉 ile tepki verildi, 1 kişi');

  // B sees it live and adds the same.
  const pillB = rowWith(b, 'Reactions welcome here').locator('.reaction-pill');
  await expect(pillB).toHaveAccessibleName('🎉 ile tepki verildi, 1 kişi');
  await expect(pillB).not.toHaveClass(/is-current-user/);
  await pillB.click();
  await expect(pillB).toHaveClass(/is-current-user/);
  await expect(rowA.locator('.reaction-pill')).toHaveAccessibleName('🎉 ile tepki verildi, 2 kişi');

  // The people list, then the moderator clears everything.
  await rowWith(b, 'Reactions welcome here').getByRole('button', { name: '🎉 tepkisini görüntüle' }).click();
  const dialog = b.locator('.reaction-details');
  await expect(dialog.locator('.reaction-details-user-handle')).toHaveText(['@demo.friend', '@demo']);
  await dialog.getByRole('button', { name: 'Clear all reactions' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(rowWith(b, 'Reactions welcome here').locator('.reaction-pill')).toHaveCount(0);
  await expect(rowA.locator('.reaction-pill')).toHaveCount(0);
  await ca.close();
  await cb.close();
});

test('a pinned message is listed for others and jumps into view', async ({ browser }) => {
  await post('demo', 'Pin me: the meeting is at noon');
  const { context: ca, page: a } = await openAs(browser, 'demo');

  // A pins it from the row; later talk then pushes it out of the newest page.
  const row = rowWith(a, 'Pin me: the meeting is at noon');
  await row.hover();
  await row.getByRole('button', { name: 'Pin message' }).click();
  await expect(row.locator('.message-pinned-badge')).toHaveText('Pinned');
  await ca.close();
  for (let i = 0; i < 60; i++) await post('demo.friend', `filler line ${i}`);
  const { context: cb, page: b } = await openAs(browser, 'demo.friend');
  await expect(rowWith(b, 'Pin me: the meeting is at noon')).toHaveCount(0);

  // B opens the pins and jumps to it.
  await b.getByRole('button', { name: 'Pinned messages' }).click();
  const panel = b.locator('.pins-panel');
  await expect(panel.locator('.message-panel-meta')).toHaveText('1 pinned message');
  await panel.locator('.message-panel-entry', { hasText: 'Pin me: the meeting is at noon' }).click();
  await expect(panel).toHaveCount(0);
  await expect(b.locator('.message-row.is-highlighted')).toContainText('Pin me: the meeting is at noon');
  await expect(rowWith(b, 'Pin me: the meeting is at noon').locator('.message-pinned-badge')).toBeVisible();
  await cb.close();
});

test('search pages through old matches, jumps with the highlight, and a new message brings back the live end', async ({ browser }) => {
  for (let i = 0; i < 30; i++) await post('demo', `zephyrine report number ${i}`);
  for (let i = 0; i < 60; i++) await post('demo.friend', `later chatter ${i}`);
  const { context: cb, page: b } = await openAs(browser, 'demo.friend');

  const field = b.getByRole('searchbox', { name: 'Search messages' });
  await field.fill('ze');
  const panel = b.locator('.search-panel');
  await expect(panel.locator('.message-panel-meta')).toHaveText('Type at least 3 characters.');
  await field.fill('zephyrine');
  await expect(panel.locator('.message-panel-meta')).toHaveText('25 results');
  await panel.getByRole('button', { name: 'Load more results' }).click();
  await expect(panel.locator('.message-panel-meta')).toHaveText('30 results');
  await expect(panel.getByRole('button', { name: 'Load more results' })).toHaveCount(0);

  await panel.locator('.message-panel-entry', { hasText: /zephyrine report number 2$/ }).click();
  await expect(panel).toHaveCount(0);
  await expect(field).toHaveValue('');
  await expect(b.locator('.message-row.is-highlighted .message-text')).toHaveText('zephyrine report number 2');
  // The window around it stops short of the newest messages.
  await expect(rowWith(b, 'later chatter 59')).toHaveCount(0);

  // A new message does not land after the hidden gap: the newest page comes back with it.
  await post('demo', 'fresh news after the jump');
  await expect(rowWith(b, 'fresh news after the jump')).toBeVisible();
  await expect(rowWith(b, 'later chatter 59')).toHaveCount(1);
  await expect(rowWith(b, 'zephyrine report number 2')).toHaveCount(0);
  await cb.close();
});

for (const locale of ['en', 'tr'] as const) {
  test(`screenshots: the picker open and the search panel (${locale})`, async ({ browser }) => {
    await post('demo', `Emoji check ${locale} 🫡 🫶 and a zephyrine mention`);
    const { context, page } = await openAs(browser, 'demo.friend', locale, { width: 900, height: 600 });
    const row = rowWith(page, `Emoji check ${locale}`);
    await row.hover();
    await row.locator('.message-action[data-action="react"]').click();
    await expect(row.locator('.emoji-picker')).toBeVisible();
    await row.locator('.emoji-picker').scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(SHOTS, `reactions-picker-${locale}.png`) });
    await page.keyboard.press('Escape');
    await expect(row.locator('.emoji-picker')).toHaveCount(0);

    await page.locator('.channel-search-input').fill('zephyrine');
    await expect(page.locator('.search-panel .message-panel-entry').first()).toBeVisible();
    await page.screenshot({ path: join(SHOTS, `reactions-search-${locale}.png`) });
    await context.close();
  });
}
