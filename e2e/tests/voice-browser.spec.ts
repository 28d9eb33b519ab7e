// Voice in the built client against the real service, in Debian's Chromium; the media server
// is stood in for at the room seam (the page's test hook), everything else is real.
import { expect, test, type Browser, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, startService, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../test-results/voice');

let service: RunningService;

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  service = await startService({ port: 0, webRoot: WEB_ROOT, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
});
test.afterAll(async () => {
  await service?.stop();
});

interface Seeded {
  identity: string;
  name: string;
  muted?: boolean;
}

/** A member's page; `seed` null leaves the real media client in place. */
async function signedIn(browser: Browser, index: number, locale: 'en' | 'tr', seed: Seeded[] | null = []): Promise<Page> {
  const account = service.demoAccounts[index];
  const session = (await api(service.origin)('POST', '/auth/login', { identifier: account.username, password: account.password })).body;
  const page = await browser.newPage({ viewport: { width: 900, height: 600 } });
  await startSignedIn(page, session, locale);
  await page.goto(service.origin + '/');
  if (seed) {
    await page.waitForFunction(() => '__parlintVoiceTesting' in window);
    await page.evaluate((s) => (window as any).__parlintVoiceTesting.install({ media: 'fake', seed: s }), seed);
  }
  await expect(page.locator('.channel-row.is-voice').first()).toBeVisible();
  return page;
}

const cards = (page: Page) => page.locator('.voice-view .voice-card');

test('two members meet in a voice channel; mute, deafen and leave from the user panel', async ({ browser }) => {
  const ada = await signedIn(browser, 0, 'en');
  const bob = await signedIn(browser, 1, 'en');

  await ada.locator('.channel-row.is-voice').first().click();
  await expect(ada.locator('.voice-view .voice-view-chip')).toHaveText('In voice');
  await expect(cards(ada)).toHaveCount(1);
  await expect(ada.locator('.voice-controls .voice-control-mute')).toHaveAttribute('title', 'Mikrofonu kapat');
  // Bob sees Ada under the channel before joining; the view shows the join button, not her card.
  await expect(bob.locator('.voice-members .voice-member')).toHaveCount(1);
  await bob.locator('.channel-row.is-voice').first().click();
  await expect(cards(bob)).toHaveCount(2);
  await expect(cards(ada)).toHaveCount(2);
  await expect(ada.locator('.voice-view .voice-stage-subtitle')).toHaveText('2 people connected');

  await ada.locator('.voice-control-mute').click();
  await expect(ada.locator('.voice-control-mute')).toHaveAttribute('title', 'Mikrofonu aç');
  const own = ada.locator(`.voice-card[data-user-id]`).first();
  await expect(own.locator('.voice-card-state')).toHaveText('Mic off');
  await ada.locator('.voice-control-deafen').click();
  await expect(ada.locator('.voice-control-deafen')).toHaveAttribute('title', 'Sesi aç');
  await ada.locator('.voice-control-deafen').click();
  // Undeafening keeps the own mute choice.
  await expect(ada.locator('.voice-control-mute')).toHaveAttribute('title', 'Mikrofonu aç');

  await ada.locator('.voice-control-leave').click();
  await expect(ada.locator('.voice-controls .voice-control-buttons')).toHaveCount(0);
  await expect(ada.locator('.voice-view .voice-join')).toBeVisible();
  await expect(cards(bob)).toHaveCount(1);
  await expect(bob.locator('.voice-view .voice-stage-subtitle')).toHaveText('1 person connected');
  await Promise.all([ada.close(), bob.close()]);
});

test('without a media server a join ends in the failure notice, with the controls usable', async ({ browser }) => {
  const page = await signedIn(browser, 0, 'en', null);
  // The real media client against the service's address, where nothing listens.
  await page.locator('.channel-row.is-voice').first().click();
  await expect(page.getByText('The voice channel could not be joined.')).toBeVisible();
  await expect(page.locator('.voice-view .voice-join')).toBeEnabled();
  await expect(page.locator('.voice-controls .connection-badge.is-voice')).toHaveAttribute('title', 'Ses sunucusu • bağlı değil');
  await page.close();
});

for (const locale of ['en', 'tr'] as const) {
  test(`screenshots: four people in a voice channel, one speaking and one muted (${locale})`, async ({ browser }) => {
    const page = await signedIn(browser, 0, locale, [
      { identity: 'p-lena', name: 'Lena Hartmann' },
      { identity: 'p-omar', name: 'Omar Ekin', muted: true },
      { identity: 'p-sue', name: 'Sue Park' },
    ]);
    await page.locator('.channel-row.is-voice').first().click();
    await expect(cards(page)).toHaveCount(4);
    await page.evaluate(() => (window as any).__parlintVoiceTesting.speak(['p-lena']));
    await expect(page.locator('.voice-card.is-speaking')).toHaveCount(1);
    await expect(page.locator('.voice-card[data-user-id="p-omar"]')).toHaveClass(/is-micOff/);
    await expect(page.locator('.voice-members .voice-member.is-speaking')).toHaveCount(1);
    await page.locator('.voice-view').scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(SHOTS, `voice-channel-${locale}-900x600.png`) });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.screenshot({ path: join(SHOTS, `voice-channel-${locale}-1280x800.png`) });
    await page.locator('.user-panel').screenshot({ path: join(SHOTS, `user-panel-${locale}.png`) });
    // The local volume of another member, from the sidebar.
    await page.locator('.voice-member[data-user-id="p-sue"]').click({ button: 'right' });
    await expect(page.locator('.voice-audio-menu input[type="range"]')).toHaveValue('100');
    await page.locator('.voice-audio-menu input[type="range"]').fill('150');
    await expect(page.locator('.voice-audio-menu .member-audio-header strong')).toHaveText('150%');
    await page.screenshot({ path: join(SHOTS, `member-volume-${locale}-900x600.png`) });
    await page.close();
  });
}
