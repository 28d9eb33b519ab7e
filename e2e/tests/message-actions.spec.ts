import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pngImage } from '../support/files';
import { api, registerPeople, startService, type RegisteredUser, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

// Two people against the real stand-in service: A edits a message with a mention and B sees it
// live, A deletes a message with a file and it leaves B's timeline, B reports one, and the owner
// times B out from B's author menu.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots');
const PASSWORD = 'correct horse battery';

const TEXTS = {
  en: {
    edited: 'Edited',
    editHint: 'Enter saves, Escape cancels.',
    reportSent: 'Message reported',
    reportAgain: 'You already reported this message',
    submitReport: 'Send report',
    roles: 'Roles',
    timeOut: 'Time out',
    timedOut: 'Timeout applied to Bora',
    blocked: 'You cannot send messages here right now.',
  },
  tr: {
    edited: 'Düzenlendi',
    editHint: 'Enter kaydeder, Escape iptal eder.',
    reportSent: 'Mesaj raporlandı',
    reportAgain: 'Bu mesajı zaten raporladın',
    submitReport: 'Raporu gönder',
    roles: 'Roller',
    timeOut: 'Zaman aşımı uygula',
    timedOut: 'Bora için zaman aşımı uygulandı',
    blocked: 'Şu anda buraya mesaj gönderemezsin.',
  },
} as const;

let service: RunningService;
const people: Record<'ana' | 'bora', RegisteredUser> = {} as never;

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  service = await startService({ webRoot: WEB_ROOT });
  Object.assign(people, await registerPeople(service.origin, ['ana', 'bora'] as const, PASSWORD));
});
test.afterAll(async () => {
  await service?.stop();
});

async function openAs(browser: Browser, who: keyof typeof people, locale: 'en' | 'tr'): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  await startSignedIn(context, people[who], locale);
  const page = await context.newPage();
  await page.goto(service.origin + '/');
  await expect(page.locator('.workspace-page')).toBeVisible();
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  return { context, page };
}

const row = (page: Page, text: string) => page.locator('.message-row', { hasText: text });
const toastWith = (page: Page, text: string) => page.locator('.toast-card', { hasText: text });

async function send(page: Page, text: string) {
  const input = page.locator('.composer-input');
  await input.fill(text);
  await input.press('Enter');
  await expect(input).toHaveValue('');
  await expect(row(page, text)).toBeVisible();
}

async function hoverActions(page: Page, text: string) {
  await row(page, text).hover();
  const bar = row(page, text).locator('.message-actions');
  await expect(bar).toBeVisible();
  return bar;
}

for (const locale of ['en', 'tr'] as const) {
  test(`edit, delete, report and the author menu between two people (${locale})`, async ({ browser }) => {
    test.setTimeout(180_000);
    const text = TEXTS[locale];
    const asAna = api(service.origin, people.ana.accessToken);
    const server = (await asAna('POST', '/servers', { name: `Actions ${locale}` })).body as { id: string };
    const invite = (await asAna('POST', `/servers/${server.id}/invites`, { expiresInHours: 24, isUnlimited: false })).body as { code: string };
    expect((await api(service.origin, people.bora.accessToken)('POST', `/invites/${invite.code}/join`)).status).toBe(200);
    // A role the owner can hand out, so the author menu has a roles submenu to show.
    const role = (await asAna('POST', `/servers/${server.id}/roles`, {})).body as { id: string };
    await asAna('PATCH', `/servers/${server.id}/roles/${role.id}`, { name: 'Helpers', colorHex: '#2ecc71', permissions: [] });

    const { context: contextA, page: a } = await openAs(browser, 'ana', locale);
    const { context: contextB, page: b } = await openAs(browser, 'bora', locale);
    for (const page of [a, b]) await page.locator(`.dock-server[aria-label="Actions ${locale}"]`).click();
    for (const page of [a, b]) await expect(page.locator('.composer-input')).toBeEnabled();

    // A's own message offers reply, react, edit and delete; B's view of it offers report instead.
    await send(a, `plans for ${locale}`);
    await expect(row(b, `plans for ${locale}`)).toBeVisible();
    const barA = await hoverActions(a, `plans for ${locale}`);
    expect(await barA.locator('[data-action]').evaluateAll((els) => els.map((el) => el.getAttribute('data-action')))).toEqual(['reply', 'pin', 'react', 'edit', 'delete']);
    await a.screenshot({ path: join(SHOTS, `message-actions-bar-${locale}.png`) });
    const barB = await hoverActions(b, `plans for ${locale}`);
    expect(await barB.locator('[data-action]').evaluateAll((els) => els.map((el) => el.getAttribute('data-action')))).toEqual(['reply', 'react', 'report']);

    // A edits in place and mentions B through the suggestions.
    await barA.locator('[data-action="edit"]').click();
    const editor = row(a, `plans for ${locale}`).locator('.message-editor-input');
    await expect(editor).toBeFocused();
    await expect(row(a, `plans for ${locale}`).locator('.message-editor-hint')).toHaveText(text.editHint);
    await editor.press('End');
    await editor.pressSequentially(' with @Bo');
    await expect(a.locator('.message-editor .mention-popover-item', { hasText: 'Bora' })).toBeVisible();
    await a.screenshot({ path: join(SHOTS, `message-actions-edit-${locale}.png`) });
    await editor.press('Enter');
    await expect(editor).toHaveValue(`plans for ${locale} with @Bora `);
    await editor.press('Enter');
    await expect(row(a, `plans for ${locale}`).locator('.message-editor-input')).toHaveCount(0);
    const editedB = row(b, `plans for ${locale} with`);
    await expect(editedB.locator('.message-mention-pill')).toHaveText('@Bora');
    await expect(editedB.locator('.message-edited')).toHaveText(text.edited);
    await expect(row(a, `plans for ${locale} with`).locator('.message-edited')).toHaveText(text.edited);

    // A sends a file and deletes the message after confirming; it leaves B's timeline too.
    await a.locator('.composer-file-input').setInputFiles({ name: 'draft.png', mimeType: 'image/png', buffer: pngImage(64, 48) });
    await send(a, `file for ${locale}`);
    await expect(row(b, `file for ${locale}`).locator('.message-attachment')).toHaveCount(1);
    const fileBar = await hoverActions(a, `file for ${locale}`);
    a.once('dialog', (dialog) => void dialog.accept());
    await fileBar.locator('[data-action="delete"]').click();
    await expect(row(a, `file for ${locale}`)).toHaveCount(0);
    await expect(row(b, `file for ${locale}`)).toHaveCount(0);

    // B reports A's message; a second report says it was already sent.
    for (const expected of [text.reportSent, text.reportAgain]) {
      const bar = await hoverActions(b, `plans for ${locale} with`);
      await bar.locator('[data-action="report"]').click();
      const dialog = b.getByRole('dialog');
      await expect(dialog.locator('textarea')).toBeFocused();
      await dialog.locator('textarea').fill('  off topic  ');
      await dialog.getByRole('button', { name: text.submitReport }).click();
      await expect(toastWith(b, expected)).toBeVisible();
      await expect(b.getByRole('dialog')).toHaveCount(0);
    }

    // The owner opens B's author menu from B's message and times B out from there.
    await send(b, `hello from bora ${locale}`);
    await expect(row(a, `hello from bora ${locale}`)).toBeVisible();
    await row(a, `hello from bora ${locale}`).locator('.message-author').click({ button: 'right' });
    const menu = a.locator('.member-menu');
    await expect(menu).toBeVisible();
    // The volume control arrives with the voice code and makes the menu taller, which moves it up
    // to stay inside the window: the pointer goes to the roles entry once it has its place.
    await expect(menu.locator('.member-audio')).toBeVisible();
    await a.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await menu.getByRole('menuitem', { name: text.roles }).hover();
    await expect(menu.getByRole('menuitemcheckbox', { name: /Helpers/ })).toBeVisible();
    await a.screenshot({ path: join(SHOTS, `message-actions-author-menu-${locale}.png`) });
    await menu.getByRole('menuitem', { name: text.timeOut, exact: true }).click();
    await expect(a.locator('.member-menu')).toHaveCount(0);
    const timeout = a.getByRole('dialog');
    await timeout.getByRole('button', { name: text.timeOut, exact: true }).click();
    await expect(toastWith(a, text.timedOut)).toBeVisible();
    await expect(a.getByRole('dialog')).toHaveCount(0);
    await expect(a.locator('.member-menu')).toHaveCount(0);
    await expect(b.locator('.composer-input')).toBeDisabled();
    await expect(b.locator('.composer-input')).toHaveAttribute('placeholder', text.blocked);
    // The timeline stayed as it was: the author menu reloads members only.
    await expect(row(a, `plans for ${locale} with`)).toBeVisible();

    await contextA.close();
    await contextB.close();
  });
}

test('a conversation message is edited, reported, and an edit ends with its text kept when the message goes', async ({ browser }) => {
  test.setTimeout(120_000);
  const asAna = api(service.origin, people.ana.accessToken);
  const dm = (await asAna('POST', `/conversations/direct/${people.bora.user.id}`)).body as { id: string };
  const { context: contextA, page: a } = await openAs(browser, 'ana', 'en');
  const { context: contextB, page: b } = await openAs(browser, 'bora', 'en');
  const inDm = (page: Page, text: string) => page.locator('.conversation-message', { hasText: text });
  const composer = (page: Page) => page.locator('.conversation-composer textarea');
  for (const [page, other] of [[a, 'Bora'], [b, 'Ana']] as const) {
    await page.locator('.dock-home').click();
    await page.locator('.inbox .conversation-row', { hasText: other }).click();
  }
  await composer(a).fill('see you at noon');
  await composer(a).press('Enter');
  await expect(inDm(b, 'see you at noon')).toBeVisible();

  // Own message: react, edit, delete; someone else's: react, report.
  const actionsOf = async (page: Page, text: string) => {
    await inDm(page, text).hover();
    const bar = inDm(page, text).locator('.message-actions');
    await expect(bar).toBeVisible();
    return bar;
  };
  const ownBar = await actionsOf(a, 'see you at noon');
  expect(await ownBar.locator('[data-action]').evaluateAll((els) => els.map((el) => el.getAttribute('data-action')))).toEqual(['react', 'edit', 'delete']);
  await ownBar.locator('[data-action="edit"]').click();
  const editor = a.locator('.conversation-message .message-editor-input');
  await expect(editor).toBeFocused();
  await editor.fill('see you at one');
  await editor.press('Enter');
  await expect(inDm(b, 'see you at one').locator('.message-edited')).toHaveText('Edited');

  const otherBar = await actionsOf(b, 'see you at one');
  expect(await otherBar.locator('[data-action]').evaluateAll((els) => els.map((el) => el.getAttribute('data-action')))).toEqual(['react', 'report']);
  await otherBar.locator('[data-action="report"]').click();
  await b.getByRole('dialog').getByRole('button', { name: 'Send report' }).click();
  await expect(b.locator('.toast-card', { hasText: 'Message reported' })).toBeVisible();

  // A edits again while A's other device deletes the message: the edit ends, the text moves to the composer.
  const messages = (await asAna('GET', `/conversations/${dm.id}/messages`)).body as { messages: { id: string; content: string }[] };
  const target = messages.messages.find((m) => m.content === 'see you at one')!;
  await (await actionsOf(a, 'see you at one')).locator('[data-action="edit"]').click();
  await editor.fill('see you at two, sorry');
  expect((await asAna('DELETE', `/conversations/${dm.id}/messages/${target.id}`)).status).toBe(204);
  await expect(a.locator('.toast-card', { hasText: 'The message you were editing was deleted.' })).toBeVisible();
  await expect(inDm(a, 'see you at')).toHaveCount(0);
  await expect(composer(a)).toHaveValue('see you at two, sorry');
  await expect(inDm(b, 'see you at')).toHaveCount(0);

  await contextA.close();
  await contextB.close();
});
