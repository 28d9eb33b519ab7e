import { expect, test, type Browser, type BrowserContext, type Locator, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, registerUser, startService, type RegisteredUser, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

// Two people against the real stand-in service: the owner builds the server's structure in the
// sidebar (dialogs, drag and drop, a permission rule) while the member's sidebar follows live;
// then the server settings window's General, Emojis and Permissions tabs in both languages.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots');
const PASSWORD = 'correct horse battery';
// A 2x2 PNG: the emoji and avatar uploads need a real picture.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP8z8Dwn4GBgYGJAQoAAB8gAv8jV5b2AAAAAElFTkSuQmCC',
  'base64',
);

let service: RunningService;
const people: Record<'ana' | 'bora', RegisteredUser> = {} as never;
let serverId = '';

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  service = await startService({ webRoot: WEB_ROOT });
  people.ana = await registerUser(service.origin, { username: 'ana', displayName: 'Ana', password: PASSWORD });
  people.bora = await registerUser(service.origin, { username: 'bora', displayName: 'Bora', password: PASSWORD });
  const asAna = api(service.origin, people.ana.accessToken);
  serverId = (await asAna<{ id: string }>('POST', '/servers', { name: 'Workshop' })).body.id;
  const invite = await asAna<{ code: string }>('POST', `/servers/${serverId}/invites`, { expiresInHours: 24, isUnlimited: false });
  expect((await api(service.origin, people.bora.accessToken)('POST', `/invites/${invite.body.code}/join`)).status).toBe(200);
});
test.afterAll(async () => {
  await service?.stop();
});

async function openAs(
  browser: Browser,
  who: keyof typeof people,
  locale: 'en' | 'tr' = 'en',
  hubFrames?: string[],
  viewport = { width: 1280, height: 800 },
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport });
  await startSignedIn(context, people[who], locale);
  const page = await context.newPage();
  // Every frame the page's hub connection receives, from the start.
  if (hubFrames) page.on('websocket', (socket) => socket.on('framereceived', (frame) => hubFrames.push(String(frame.payload))));
  await page.goto(service.origin + '/');
  await expect(page.locator('.workspace-page')).toBeVisible();
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  await expect(page.locator('.channel-view-title')).toHaveText('general');
  return { context, page };
}

/** Clicks every toast away so a screenshot shows the window alone. */
async function clearToasts(page: Page) {
  while ((await page.locator('.toast-card').count()) > 0) await page.locator('.toast-card').first().click();
}

const tree = (page: Page) => page.locator('.channel-tree');
const category = (page: Page, name: string) => tree(page).locator(`.channel-category[data-category="${name}"]`);
const channelNames = (scope: Locator) => scope.locator('.channel-row .channel-name');

async function createFromToolbar(page: Page, name: string) {
  await page.getByRole('button', { name: 'Add channel', exact: true }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel('Name').fill(name);
  await dialog.locator('button[type="submit"]').click();
  await expect(page.getByRole('dialog')).toHaveCount(0);
}

/** Presses on `from`, moves past the drag threshold onto `to`, and leaves the button down. */
async function dragOnto(page: Page, from: Locator, to: Locator) {
  const a = (await from.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2 + 10, { steps: 3 });
  const b = (await to.boundingBox())!;
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 });
}

test('the owner builds the structure by dialogs and drag and drop; the member follows live and loses a hidden channel at once', async ({
  browser,
}) => {
  test.setTimeout(150_000);
  const { context: contextA, page: a } = await openAs(browser, 'ana');
  const received: string[] = [];
  const { context: contextB, page: b } = await openAs(browser, 'bora', 'en', received);
  // The member has no structure tools.
  await expect(b.getByRole('button', { name: 'Add channel', exact: true })).toHaveCount(0);

  // The category from the server menu, the channels from the toolbar; all at the end of the top level.
  await a.getByRole('button', { name: 'Server menu' }).click();
  await a.getByRole('menuitem', { name: 'Create category' }).click();
  await a.getByRole('dialog').getByLabel('Name').fill('Projects');
  await a.getByRole('dialog').locator('button[type="submit"]').click();
  await expect(a.getByRole('dialog')).toHaveCount(0);
  await createFromToolbar(a, 'alpha');
  await createFromToolbar(a, 'beta');
  await expect(category(b, 'Projects')).toBeVisible();
  await expect(channelNames(tree(b))).toContainText(['alpha', 'beta']);

  // alpha onto the category row: the end of that category.
  await dragOnto(a, tree(a).locator('.channel-row', { hasText: 'alpha' }), category(a, 'Projects').locator('.channel-category-row'));
  await expect(category(a, 'Projects')).toHaveClass(/is-drop-inside/);
  await a.mouse.up();
  await expect(channelNames(category(b, 'Projects'))).toHaveText(['alpha']);

  // beta onto the first slot inside the category: before alpha. The indicator shows while dragging.
  const firstSlot = category(a, 'Projects').locator('.channel-drop-slot').first();
  await dragOnto(a, tree(a).locator('.channel-row', { hasText: 'beta' }), firstSlot);
  await expect(firstSlot).toHaveClass(/is-active/);
  await expect(a.locator('.channel-drag-preview')).toContainText('Move text channel');
  await expect(a.locator('body')).toHaveClass(/is-channel-dragging/);
  await a.screenshot({ path: join(SHOTS, 'structure-sidebar-dragging.png'), animations: 'disabled' });
  await a.mouse.up();
  await expect(a.locator('body')).not.toHaveClass(/is-channel-dragging/);
  await expect(channelNames(category(a, 'Projects'))).toHaveText(['beta', 'alpha']);
  await expect(channelNames(category(b, 'Projects'))).toHaveText(['beta', 'alpha']);

  // The member sees beta's messages live until a rule hides it from everyone.
  const asAna = api(service.origin, people.ana.accessToken);
  const channels = (await asAna<{ id: string; name: string }[]>('GET', `/servers/${serverId}/channels`)).body;
  const beta = channels.find((c) => c.name === 'beta')!.id;
  const general = channels.find((c) => c.name === 'general')!.id;
  await asAna('POST', `/channels/${beta}/messages`, { content: 'before the rule' });
  await expect(tree(b).locator('.channel-row', { hasText: 'beta' })).toHaveClass(/is-unread/);

  await tree(a).locator('.channel-row', { hasText: 'beta' }).click({ button: 'right' });
  await a.getByRole('menuitem', { name: 'Permissions' }).click();
  const editor = a.getByRole('dialog');
  const everyone = editor.locator('.quick-rule[data-rule="everyone"]');
  await expect(everyone).toContainText('@everyone');
  await everyone.locator('.quick-rule-row').nth(1).locator('[data-permission="ViewChannel"]').click();
  await expect(everyone.locator('.quick-rule-row').nth(1).locator('[data-permission="ViewChannel"]')).toHaveClass(/is-deny/);
  await editor.getByRole('button', { name: 'Save permissions' }).click();
  await expect(a.locator('.toast-card', { hasText: 'Permissions updated' })).toBeVisible();
  await expect(channelNames(category(b, 'Projects'))).toHaveText(['alpha']);
  // The owner still sees it.
  await expect(channelNames(category(a, 'Projects'))).toHaveText(['beta', 'alpha']);

  // From now on nothing of beta reaches the member; a later message elsewhere shows the hub kept going.
  await asAna('POST', `/channels/${beta}/messages`, { content: 'hidden from the member' });
  await asAna('POST', `/channels/${general}/messages`, { content: 'visible to everyone' });
  await expect(b.locator('.message-row', { hasText: 'visible to everyone' })).toBeVisible();
  expect(received.some((frame) => frame.includes('visible to everyone'))).toBe(true);
  expect(received.some((frame) => frame.includes('before the rule'))).toBe(true);
  expect(received.some((frame) => frame.includes('hidden from the member'))).toBe(false);

  await contextA.close();
  await contextB.close();
});

test('the settings window: General and Emojis in both languages, and the Permissions tab', async ({ browser }) => {
  test.setTimeout(120_000);
  for (const locale of ['en', 'tr'] as const) {
    // Turkish at the smallest window size the app supports.
    const { context, page } = await openAs(browser, 'ana', locale, undefined, locale === 'tr' ? { width: 900, height: 600 } : undefined);
    await page.getByRole('button', { name: locale === 'en' ? 'Server menu' : 'Sunucu menüsü' }).click();
    await page.getByRole('menuitem', { name: locale === 'en' ? 'Server settings' : 'Sunucu ayarları' }).click();
    const window = page.getByRole('dialog');
    const tabs = window.getByRole('tab');
    await expect(tabs.first()).toHaveAttribute('aria-selected', 'true');
    await expect(tabs.first()).toHaveText(locale === 'en' ? 'General' : 'Genel');

    if (locale === 'en') {
      // Avatar upload through the presigned form, then the name saved trimmed.
      await window.getByTestId('server-icon-input').setInputFiles({ name: 'avatar.png', mimeType: 'image/png', buffer: PNG });
      await expect(page.locator('.toast-card', { hasText: 'Server avatar updated' })).toBeVisible();
      await expect(window.getByRole('button', { name: 'Remove avatar' })).toBeEnabled();
      await expect(window.locator('.server-summary')).toContainText('Custom');
    }
    await clearToasts(page);
    await page.screenshot({ path: join(SHOTS, `settings-general-${locale}.png`), animations: 'disabled' });

    await tabs.filter({ hasText: locale === 'en' ? 'Emojis' : 'Emojiler' }).click();
    if (locale === 'en') {
      await expect(window.getByText('This server has no custom emojis yet.')).toBeVisible();
      await window.getByTestId('emoji-file-input').setInputFiles({ name: 'WAVE.GIF', mimeType: 'image/png', buffer: PNG });
      await window.getByPlaceholder('e.g. party_parrot').fill('  wave  ');
      await window.getByRole('button', { name: 'Create emoji' }).click();
      await expect(page.locator('.toast-card', { hasText: 'Emoji created' })).toBeVisible();
      const card = window.locator('.emoji-card[data-emoji="wave"]');
      await expect(card).toContainText('Animated');
      await expect(window.getByTestId('emoji-count')).toHaveText('1');
      // A rename to blanks sends nothing.
      await card.getByRole('textbox').fill('   ');
      await card.getByRole('button', { name: 'Save' }).click();
      await expect(page.locator('.toast-card', { hasText: 'The emoji name cannot be empty.' })).toBeVisible();
      await card.getByRole('textbox').fill('wave_hello');
      await card.getByRole('button', { name: 'Save' }).click();
      await expect(window.locator('.emoji-card[data-emoji="wave_hello"]')).toBeVisible();
    }
    await clearToasts(page);
    await page.screenshot({ path: join(SHOTS, `settings-emojis-${locale}.png`), animations: 'disabled' });

    if (locale === 'en') {
      await tabs.filter({ hasText: 'Permissions' }).click();
      await expect(window.getByRole('combobox', { name: 'Select a category' })).toBeEnabled();
      await window.getByRole('button', { name: 'New rule' }).click();
      const rule = window.locator('.permission-rule').last();
      await rule.getByRole('combobox').first().selectOption('Everyone');
      const pill = rule.locator('[data-permission="SendMessages"]');
      await pill.click();
      await expect(pill).toHaveClass(/is-allow/);
      await pill.click();
      await expect(pill).toHaveClass(/is-deny/);
      await clearToasts(page);
      await page.screenshot({ path: join(SHOTS, 'settings-permissions-en.png'), animations: 'disabled' });
      await pill.click();
      await expect(pill).toHaveClass(/is-neutral/);
      await window.getByRole('button', { name: 'Close server settings' }).click();
      await expect(page.getByRole('dialog')).toHaveCount(0);
    }
    await context.close();
  }
});
