import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startService, type RunningService } from '../support/service';
import { startSignedIn, signInDemoAccounts } from '../support/session';

// Two people in two browser contexts, the built client served by the real stand-in service.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots/messaging');

let service: RunningService;
const sessions: Record<string, { accessToken: string; refreshToken: string; user: { id: string; displayName: string } }> = {};

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  // The demo seed: "Demo User" owns a server that "Demo Friend" is a member of.
  service = await startService({ webRoot: WEB_ROOT, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  Object.assign(sessions, await signInDemoAccounts(service));
});
test.afterAll(async () => {
  await service?.stop();
});

async function openAs(browser: Browser, username: string, viewport = { width: 1280, height: 800 }): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport });
  // Links must never leave for the real internet.
  await context.route(/^https?:\/\/(www\.)?example\.com\//, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<title>Example docs</title><h1>Docs</h1>' }),
  );
  const session = sessions[username];
  await startSignedIn(context, session);
  const page = await context.newPage();
  await page.goto(service.origin + '/');
  await expect(page.locator('.channel-view-title')).toHaveText('general');
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  return { context, page };
}

const rowWith = (page: Page, text: string) => page.locator('.message-row', { hasText: text });

test('a mention and a link arrive live, other channels turn unread, links ask before they open', async ({ browser }) => {
  test.setTimeout(120_000);
  const { context: contextA, page: a } = await openAs(browser, 'demo');
  const { context: contextB, page: b } = await openAs(browser, 'demo.friend');

  // The seeded history, grouped: the first row of each author run has a header.
  await expect(b.locator('.message-row')).toHaveCount(4);
  await expect(b.locator('.message-row.has-header')).toHaveCount(4);
  await expect(rowWith(b, 'Say hello to').locator('.message-mention-pill.is-self')).toHaveText('@Demo Friend');

  // A writes a mention through the suggestions and a link with a full stop after it.
  const input = a.locator('.composer-input');
  await expect(input).toHaveAttribute('placeholder', 'Send a message to #general');
  await input.click();
  await input.pressSequentially('Hi @demo.f');
  await expect(a.locator('.mention-popover-item')).toHaveText([/Demo Friend\s*@demo\.friend/]);
  await input.press('Enter');
  await expect(input).toHaveValue('Hi @Demo Friend ');
  await input.pressSequentially('read https://example.com/docs.');
  await a.screenshot({ path: join(SHOTS, 'composer-draft.png') });

  // B's typing line shows A while A types.
  await expect(b.locator('.typing-line')).toHaveText('Demo User is typing...');
  await input.press('Enter');
  await expect(input).toHaveValue('');
  // The input has the focus again once the send is done, so the next text goes there.
  await expect(input).toBeFocused();

  const live = rowWith(b, 'read https://example.com/docs');
  await expect(live.locator('.message-mention-pill.is-self')).toHaveText('@Demo Friend');
  await expect(live).toHaveClass(/is-mentioning-me/);
  await expect(live.locator('.message-inline-link')).toHaveText('https://example.com/docs');
  await expect(live.locator('.message-text')).toContainText('https://example.com/docs.');
  // The sender sees it once (send answer and hub echo meet in the store).
  await expect(rowWith(a, 'read https://example.com/docs')).toHaveCount(1);
  await expect(rowWith(a, 'read https://example.com/docs')).toHaveClass(/is-own/);
  await b.screenshot({ path: join(SHOTS, 'mention-received.png') });

  // A message in another channel marks it unread for B and counts on the home badge.
  await a.locator('.channel-row.is-text', { hasText: 'random' }).click();
  await expect(a.locator('.channel-view-title')).toHaveText('random');
  await a.locator('.composer-input').pressSequentially('Over here when you have a minute');
  await a.locator('.composer-input').press('Enter');
  await expect(a.locator('.composer-input')).toBeFocused();
  const randomRow = b.locator('.channel-row.is-text', { hasText: 'random' });
  await expect(randomRow).toHaveClass(/is-unread/);
  // Hub events come in order: everything before this message has been applied by now.
  const badge = b.locator('.dock-home .dock-badge');
  await expect(badge).toHaveText(/^\d+$/);
  const badgeBefore = Number(await badge.textContent());

  // Opening it clears the unread state (and its share of the badge) and shows the message.
  await randomRow.click();
  await expect(rowWith(b, 'Over here when you have a minute')).toBeVisible();
  await expect(randomRow).not.toHaveClass(/is-unread/);
  if (badgeBefore > 1) await expect(badge).toHaveText(String(badgeBefore - 1));
  else await expect(badge).toHaveCount(0);

  // Back in general, the link asks first; cancelling leaves nothing open.
  await b.locator('.channel-row.is-text', { hasText: 'general' }).click();
  const link = rowWith(b, 'read https://example.com/docs').locator('.message-inline-link');
  await link.click();
  const dialog = b.locator('.external-link-modal');
  await expect(dialog).toBeVisible();
  await expect(dialog).toHaveAttribute('aria-labelledby', 'external-link-modal-title');
  await expect(dialog.locator('#external-link-modal-title')).toHaveText('You are leaving Parlint');
  await expect(dialog.locator('.external-link-modal-copy strong')).toHaveText('https://example.com/docs');
  await expect(dialog.locator('.external-link-modal-host')).toHaveText('example.com');
  await expect(dialog.locator('.external-link-modal-copy code')).toHaveText('https://example.com/docs');
  await b.screenshot({ path: join(SHOTS, 'external-link-dialog.png') });
  expect(contextB.pages()).toHaveLength(1);
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await expect(dialog).toHaveCount(0);

  // Confirming opens a new tab without a way back to the app.
  await link.click();
  const [tab] = await Promise.all([contextB.waitForEvent('page'), dialog.getByRole('button', { name: 'Open link' }).click()]);
  await tab.waitForLoadState();
  expect(tab.url()).toBe('https://example.com/docs');
  expect(await tab.evaluate(() => window.opener)).toBeNull();
  await expect(dialog).toHaveCount(0);

  await contextA.close();
  await contextB.close();
});

test('the channel view reads well at 900 × 600', async ({ browser }) => {
  const { context, page } = await openAs(browser, 'demo', { width: 900, height: 600 });
  await expect(page.locator('.message-row').first()).toBeVisible();
  await expect(page.locator('.composer-input')).toBeVisible();
  await page.screenshot({ path: join(SHOTS, 'channel-900x600.png') });
  await context.close();
});

test('built-in commands post plain text the client draws as written, the shrug with its katakana', async ({ browser }) => {
  const { context, page } = await openAs(browser, 'demo');
  const input = page.locator('.composer-input');
  for (const [typed, rest] of [
    ['/me', 'waves_at everyone'],
    ['/shrug', 'oh well'],
  ]) {
    await input.pressSequentially(typed);
    await expect(page.locator('.slash-suggestion.is-active')).toContainText(typed);
    await input.press('Enter');
    await expect(input).toHaveValue(`${typed} `);
    // Picking places the caret on the next frame; type after it.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await input.pressSequentially(rest);
    await input.press('Enter');
    await expect(input).toHaveValue('');
  }
  await expect(rowWith(page, 'waves_at everyone').locator('.message-text')).toHaveText('Demo User waves_at everyone');
  await expect(rowWith(page, 'oh well').locator('.message-text')).toHaveText('oh well ¯\\_(ツ)_/¯');
  // A font on the machine covers the katakana: drawn, it differs from a character no font has.
  const drawnDiffers = await page.evaluate(() => {
    const draw = (text: string) => {
      const canvas = document.createElement('canvas');
      canvas.width = 64;
      canvas.height = 64;
      const ctx = canvas.getContext('2d')!;
      ctx.font = '40px sans-serif';
      ctx.fillText(text, 8, 48);
      return canvas.toDataURL();
    };
    return draw('ツ') !== draw('\u{10FFFD}');
  });
  expect(drawnDiffers).toBe(true);
  await page.screenshot({ path: join(SHOTS, 'commands-me-shrug.png') });
  await context.close();
});
