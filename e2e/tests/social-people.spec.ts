import { expect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, registerUser, startService, type RunningService } from '../support/service';
import { startSignedIn, signInDemoAccounts } from '../support/session';

// Three people in three browser contexts against the real stand-in service: friends, direct and
// group conversations, blocks, the member popout and the profile with its private note.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots/social');

interface Session {
  accessToken: string;
  refreshToken: string;
  user: { id: string; displayName: string; username: string };
}

let service: RunningService;
const sessions: Record<string, Session> = {};

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  // The demo seed: "Demo User" owns "Parlint Lounge"; "Demo Friend" is a member.
  service = await startService({ webRoot: WEB_ROOT, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  Object.assign(sessions, await signInDemoAccounts(service));
  sessions.carol = await registerUser(service.origin, { username: 'carol', displayName: 'Carol', password: 'correct horse carol' });
});
test.afterAll(async () => {
  await service?.stop();
});

async function openAs(browser: Browser, username: string, locale: 'en' | 'tr' = 'en'): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await startSignedIn(context, sessions[username], locale);
  const page = await context.newPage();
  await page.goto(service.origin + '/');
  await expect(page.locator('.user-panel')).toBeVisible();
  await expect(page.locator('.floating-banner')).toHaveCount(0);
  return { context, page };
}

const home = (page: Page) => page.locator('.dock-home').click();
const toast = (page: Page, text: string | RegExp) => expect(page.locator('.toast-card', { hasText: text }).first()).toBeVisible();
const inboxRow = (page: Page, title: string) => page.locator('.inbox .conversation-row', { hasText: title });
const composer = (page: Page) => page.locator('.conversation-composer textarea');
const messageIn = (page: Page, text: string) => page.locator('.conversation-message', { hasText: text });

async function send(page: Page, text: string) {
  await composer(page).fill(text);
  await composer(page).press('Enter');
  await expect(composer(page)).toHaveValue('');
}

async function befriend(a: Session, b: Session) {
  const res = await api(service.origin, a.accessToken)('POST', '/friends/requests', { targetUserId: b.user.id });
  expect(res.status, JSON.stringify(res.body)).toBe(201);
  const ok = await api(service.origin, b.accessToken)('POST', `/friends/requests/${res.body.friendshipId}/accept`);
  expect(ok.status).toBe(200);
}

test('friends meet, talk live with unread counts, and a block stops the messages', async ({ browser }) => {
  test.setTimeout(150_000);
  const { context: ca, page: a } = await openAs(browser, 'demo');
  const { context: cb, page: b } = await openAs(browser, 'demo.friend');
  await home(a);
  await home(b);

  // A finds B; one character only shows the hint.
  const search = a.locator('.friends-panel input[name="userSearch"]');
  await search.fill('d');
  await expect(a.locator('.friends-panel')).toContainText('Type at least 2 characters to start searching.');
  await search.fill('demo.fri');
  const result = a.getByRole('list', { name: 'Search people' }).locator('.person-row', { hasText: '@demo.friend' });
  await result.getByRole('button', { name: 'Add friend' }).click();
  await toast(a, 'Friend request sent');
  await expect(a.locator('.friends-panel section[aria-label="Sent requests"]')).toContainText('Demo Friend');
  await expect(result.getByRole('button', { name: 'Withdraw' })).toBeVisible();

  // B accepts from the incoming list; the direct message opens as a draft.
  const incoming = b.locator('.friends-panel section[aria-label="Incoming requests"]');
  await incoming.getByRole('button', { name: 'Accept' }).click();
  await toast(b, 'Friend request accepted');
  await expect(b.locator('.conversation-centre .conversation-title')).toHaveText('Demo User');
  await expect(composer(b)).toHaveAttribute('placeholder', 'Start a conversation with @demo');
  await expect(b.locator('.inbox .is-draft')).toContainText('New direct message');

  // The first message creates the conversation; it shows once on both sides.
  await send(b, 'Hello from B');
  await expect(messageIn(b, 'Hello from B')).toHaveCount(1);
  await expect(inboxRow(b, 'Demo User')).toHaveCount(1);
  // A's workspace selects the new conversation by itself, so the messages arrive read.
  const rowAtA = inboxRow(a, 'Demo Friend');
  await expect(messageIn(a, 'Hello from B')).toBeVisible();
  await send(b, 'Second one');
  await expect(rowAtA).toContainText('Demo Friend: Second one');
  await expect(rowAtA.locator('.unread-badge')).toHaveCount(0);
  // While A looks at the conversation, new messages arrive live and stay read.
  await send(b, 'Are you there?');
  await expect(messageIn(a, 'Are you there?')).toBeVisible();
  await send(a, 'Yes, hi B');
  await expect(messageIn(b, 'Yes, hi B')).toBeVisible();
  await expect(rowAtA.locator('.unread-badge')).toHaveCount(0);
  await a.screenshot({ path: join(SHOTS, 'conversation-en.png') });

  // A blocks B from the selected person card; B can no longer message A.
  await a.locator('.selected-person').getByRole('button', { name: 'Block' }).click();
  await toast(a, 'Demo Friend blocked');
  await expect(a.locator('.selected-person').getByRole('button', { name: 'Unblock' })).toBeVisible();
  await composer(b).fill('Let me in');
  await composer(b).press('Enter');
  await toast(b, 'You cannot send messages to this person.');
  await expect(composer(b)).toHaveValue('Let me in');
  await expect(messageIn(a, 'Let me in')).toHaveCount(0);

  // The settings list the block; unblocking there lifts it.
  await a.locator('.user-panel .icon-button').first().click();
  await a.locator('.settings-nav-item').first().click();
  await expect(a.getByRole('list', { name: 'Blocked users' })).toContainText('@demo.friend');
  await a.getByRole('list', { name: 'Blocked users' }).getByRole('button', { name: 'Unblock' }).click();
  await toast(a, 'User unblocked');
  await expect(a.getByText('You have not blocked anyone.')).toBeVisible();
  await a.keyboard.press('Escape');
  await ca.close();
  await cb.close();
});

test('a group of three is created, renamed and left', async ({ browser }) => {
  test.setTimeout(120_000);
  const demo = sessions.demo;
  const friend = sessions['demo.friend'];
  const carol = sessions.carol;
  // The first test may have ended the friendship with its block.
  const overview = await api(service.origin, demo.accessToken)('GET', '/friends');
  if (!overview.body.friends.some((f: { userId: string }) => f.userId === friend.user.id)) await befriend(demo, friend);
  await befriend(demo, carol);

  const { context: ca, page: a } = await openAs(browser, 'demo');
  const { context: cc, page: c } = await openAs(browser, 'carol');
  await home(a);
  await a.getByRole('button', { name: 'Create group' }).click();
  const picker = a.locator('.member-picker');
  await picker.locator('input[name="groupName"]').fill('Trio');
  await picker.getByRole('checkbox', { name: 'Carol' }).check();
  await picker.getByRole('checkbox', { name: 'Demo Friend' }).check();
  await expect(picker).toContainText('2 selected');
  await picker.getByRole('button', { name: 'Create group' }).click();
  await toast(a, 'Group conversation created');
  await expect(a.locator('.conversation-centre .conversation-title')).toHaveText('Trio');
  await expect(a.locator('.conversation-summary .pill').first()).toContainText('Demo User / owner');

  await a.getByRole('button', { name: 'Rename group' }).click();
  await a.locator('.modal-panel input[name="groupName"]').fill('Quartet minus one');
  await a.getByRole('button', { name: 'Rename', exact: true }).click();
  await toast(a, 'Group renamed');
  await expect(a.locator('.conversation-centre .conversation-title')).toHaveText('Quartet minus one');

  await home(c);
  await inboxRow(c, 'Quartet minus one').click();
  // Not the owner: no rename, no adding people.
  await expect(c.getByRole('button', { name: 'Rename group' })).toHaveCount(0);
  await expect(c.getByRole('button', { name: 'Add people' })).toHaveCount(0);
  await send(c, 'Bye all');
  await expect(messageIn(a, 'Bye all')).toBeVisible();
  await c.getByRole('button', { name: 'Leave group' }).click();
  await toast(c, 'You left the group');
  await expect(inboxRow(c, 'Quartet minus one')).toHaveCount(0);
  await expect(a.locator('.conversation-summary .pill', { hasText: 'Carol' })).toHaveCount(0);
  await a.screenshot({ path: join(SHOTS, 'group-en.png') });
  await ca.close();
  await cc.close();
});

test('the popout from a message leads to the profile; a note survives a reload', async ({ browser }) => {
  test.setTimeout(120_000);
  const { context, page: a } = await openAs(browser, 'demo');
  await expect(a.locator('.channel-view-title')).toHaveText('general');
  const author = a.locator('.message-row', { hasText: 'Glad to be here' }).locator('.message-author');
  await author.click();
  const popout = a.locator('.member-popout');
  await expect(popout).toContainText('@demo.friend');
  const box = await popout.boundingBox();
  const anchor = await author.boundingBox();
  expect(box!.x).toBeGreaterThan(anchor!.x + anchor!.width);
  await popout.locator('textarea[name="privateNote"]').fill('Met at the lounge');
  await a.screenshot({ path: join(SHOTS, 'popout-en.png') });
  await a.keyboard.press('Escape');
  await expect(popout).toHaveCount(0);

  await a.reload();
  await expect(a.locator('.channel-view-title')).toHaveText('general');
  await a.locator('.message-row', { hasText: 'Glad to be here' }).locator('.message-author').click();
  await expect(popout.locator('textarea[name="privateNote"]')).toHaveValue('Met at the lounge');
  await popout.getByRole('button', { name: 'Open full profile' }).click();
  const profile = a.locator('.user-profile-panel');
  await expect(profile.locator('.user-profile-name')).toHaveText('Demo Friend');
  await expect(profile.locator('textarea[name="privateNote"]')).toHaveValue('Met at the lounge');
  await profile.getByRole('tab', { name: 'Mutual servers' }).click();
  await expect(profile).toContainText('Parlint Lounge');
  await a.screenshot({ path: join(SHOTS, 'profile-en.png') });
  await profile.getByRole('button', { name: 'Close profile' }).click();
  await expect(profile).toHaveCount(0);

  // The user panel opens the user's own profile: no message button, "Servers" and "Friends".
  await a.getByRole('button', { name: 'Profili aç' }).click();
  await expect(profile.getByRole('tab', { name: 'Servers', exact: true })).toBeVisible();
  await expect(profile.getByRole('tab', { name: 'Friends', exact: true })).toBeVisible();
  await expect(profile.getByRole('button', { name: 'Send message' })).toHaveCount(0);
  await a.keyboard.press('Escape');
  await context.close();
});

test('screens in Turkish', async ({ browser }) => {
  test.setTimeout(90_000);
  const { context, page } = await openAs(browser, 'demo', 'tr');
  await expect(page.locator('.channel-view-title')).toHaveText('general');
  await page.locator('.message-row', { hasText: 'Glad to be here' }).locator('.message-author').click();
  await expect(page.locator('.member-popout')).toBeVisible();
  await page.screenshot({ path: join(SHOTS, 'popout-tr.png') });
  await page.locator('.member-popout-avatar').click();
  await expect(page.locator('.user-profile-panel .user-profile-name')).toHaveText('Demo Friend');
  await page.screenshot({ path: join(SHOTS, 'profile-tr.png') });
  await page.keyboard.press('Escape');
  await home(page);
  await inboxRow(page, 'Demo Friend').click();
  await expect(messageIn(page, 'Yes, hi B')).toBeVisible();
  await page.screenshot({ path: join(SHOTS, 'conversation-tr.png') });
  await page.setViewportSize({ width: 900, height: 600 });
  // At 900×600 the summary folds away and the timeline keeps room for messages above the composer.
  await expect(page.locator('.conversation-summary > p').first()).toBeHidden();
  await expect(composer(page)).toBeInViewport({ ratio: 1 });
  expect((await page.locator('.conversation-timeline').boundingBox())!.height).toBeGreaterThan(180);
  await page.screenshot({ path: join(SHOTS, 'conversation-tr-900.png') });
  await context.close();
});
