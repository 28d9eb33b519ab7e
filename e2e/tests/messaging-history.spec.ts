import { expect, test, type Page } from '@playwright/test';
import path from 'node:path';
import { bundleClientHarness, clientModule, clientPackage } from '../support/clientHarness';
import { api, registerUser, startService, type RegisteredUser, type RunningService } from '../support/service';

// The real channel view and stores, bundled for the browser and mounted on a bare page,
// against the real stand-in service: paging back through a long history and jumping to
// an old message (whose entry points, search, pins and notifications, live elsewhere).
const SHOTS = path.resolve(import.meta.dirname, '../screenshots/messaging');
const HISTORY = 180;

let service: RunningService;
let harness: { script: string; styles: string[] };
let ada: RegisteredUser;
let serverId: string;
let channelId: string;
const idOf = new Map<string, string>();

const label = (i: number) => `History ${String(i).padStart(3, '0')}`;

async function buildHarness(origin: string) {
  const from = clientModule;
  const pkg = clientPackage;
  return bundleClientHarness(origin, 'ParlintMessagingHarness', [
    `import ${from('foundation/styles/tokens.css')};`,
    `import ${from('foundation/styles/base.css')};`,
    `import ${from('foundation/styles/components.css')};`,
    `import { createElement } from ${pkg('react')};`,
    `import { createRoot } from ${pkg('react-dom/client')};`,
    `import { ChannelView } from ${from('messaging/index.ts')};`,
    `import * as stores from ${from('foundation/stores/index.ts')};`,
    `import { serverApi } from ${from('foundation/api/index.ts')};`,
    `import { useAuthStore, restoreSessionUser } from ${from('foundation/session/store.ts')};`,
    `(window as any).harness = {`,
    `  stores,`,
    `  async mount(serverId: string, channelId: string) {`,
    `    const user = JSON.parse(localStorage.getItem('user')!);`,
    `    useAuthStore.setState({ user: restoreSessionUser(user), isAuthenticated: true });`,
    `    stores.useServerStore.getState().setServers(await serverApi.getAll());`,
    `    stores.useServerStore.getState().setActiveServer(serverId);`,
    `    await stores.loadServerSnapshot(serverId);`,
    `    const host = document.createElement('div');`,
    `    host.style.cssText = 'position:fixed;inset:16px;display:flex;flex-direction:column';`,
    `    document.body.appendChild(host);`,
    `    createRoot(host).render(createElement(ChannelView, { serverId, channelId }));`,
    `  },`,
    `};`,
  ]);
}

async function mount(page: Page, user: RegisteredUser) {
  await page.setViewportSize({ width: 900, height: 600 });
  // A document really served by the service: REST and hub are then same-origin.
  await page.goto(`${service.origin}/api/legal/catalog`);
  await page.evaluate((u) => {
    localStorage.setItem('accessToken', u.accessToken);
    localStorage.setItem('refreshToken', u.refreshToken);
    localStorage.setItem('user', JSON.stringify(u.user));
    localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: 'en' }, version: 0 }));
    document.documentElement.setAttribute('lang', 'en');
    document.body.innerHTML = '';
  }, user);
  for (const style of harness.styles) await page.addStyleTag({ path: style });
  await page.addScriptTag({ path: harness.script });
  await page.evaluate(({ s, c }) => (window as any).harness.mount(s, c), { s: serverId, c: channelId });
}

const loadedCount = (page: Page) =>
  page.evaluate((id) => ((window as any).harness.stores.useChannelMessageStore.getState().messages[id] ?? []).length, channelId);
const row = (page: Page, i: number) => page.locator(`.message-row[data-message-id="${idOf.get(label(i))}"]`);
const topOf = (page: Page, i: number) => row(page, i).evaluate((el) => el.getBoundingClientRect().top);

test.beforeAll(async () => {
  service = await startService({ port: 0 });
  harness = await buildHarness(service.origin);
  ada = await registerUser(service.origin, { username: 'ada', password: 'password-ada', displayName: 'Ada' });
  const asAda = api(service.origin, ada.accessToken);
  serverId = (await asAda('POST', '/servers', { name: 'Archive' })).body.id;
  channelId = ((await asAda('GET', `/servers/${serverId}/channels`)).body as any[]).find((c) => c.type === 'text').id;
  for (let i = 1; i <= HISTORY; i += 1) {
    const res = await asAda('POST', `/channels/${channelId}/messages`, { content: label(i), replyToMessageId: null, attachments: [] });
    expect(res.status, JSON.stringify(res.body)).toBeLessThan(300);
    idOf.set(label(i), res.body.id);
  }
});

test.afterAll(async () => {
  await service?.stop();
});

test('scrolling up pages back without moving what is on screen; a jump centres and highlights an old message', async ({ page }) => {
  test.setTimeout(90_000);
  await mount(page, ada);
  const scroller = page.locator('.message-timeline-scroll');

  // The newest page, scrolled to its end.
  await expect(row(page, HISTORY)).toBeInViewport();
  expect(await loadedCount(page)).toBe(50);
  await expect(page.locator('.timeline-load-more')).toHaveText('Load more');

  // Hold the older page back so the place before it arrives can be measured.
  let release!: () => void;
  const held = new Promise<void>((done) => (release = done));
  await page.route(/\/messages\?.*before=/, async (route) => {
    await held;
    await route.fallback();
  });
  await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
  await expect(page.locator('.timeline-loading-chip')).toHaveText('Loading...');
  await expect(row(page, HISTORY - 40)).toBeInViewport();
  const before = await topOf(page, HISTORY - 40);
  release();
  await expect.poll(() => loadedCount(page)).toBe(100);
  await expect(page.locator('.timeline-load-more')).toBeVisible();
  // The row that was on screen is where it was; the older rows are above it.
  expect(Math.abs((await topOf(page, HISTORY - 40)) - before)).toBeLessThanOrEqual(1);
  expect(await scroller.evaluate((el) => el.scrollTop)).toBeGreaterThan(1000);
  await page.unroute(/\/messages\?.*before=/);

  // Further up until the start: no more "Load more", the first message is there.
  while ((await loadedCount(page)) < HISTORY) {
    const count = await loadedCount(page);
    await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
    await expect.poll(() => loadedCount(page)).toBeGreaterThan(count);
  }
  await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
  await expect(row(page, 1)).toBeInViewport();
  await expect(page.locator('.timeline-load-more')).toHaveCount(0);
  expect(await page.locator('.message-row').count()).toBeLessThan(80);
  // One author throughout, a minute or less apart: a single header at the top.
  await expect(row(page, 1)).toHaveClass(/has-header/);
  await expect(row(page, 2)).toHaveClass(/is-continuation/);

  // Back at the end, a jump to an old message loads its surroundings and centres it.
  await scroller.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
  await page.evaluate(
    ({ s, c, m }) =>
      (window as any).harness.stores.useChannelMessageStore.getState().queueJumpTarget({ serverId: s, channelId: c, messageId: m, source: 'reply' }),
    { s: serverId, c: channelId, m: idOf.get(label(40))! },
  );
  await expect(row(page, 40)).toHaveClass(/is-highlighted/);
  await expect(row(page, 40)).toBeInViewport();
  expect(await loadedCount(page)).toBe(51);
  // Centred (within a row's height) once the smooth scroll settles.
  const offCentre = async () => {
    const box = await row(page, 40).boundingBox();
    const frame = await scroller.boundingBox();
    return Math.abs(box!.y + box!.height / 2 - (frame!.y + frame!.height / 2));
  };
  await expect.poll(offCentre).toBeLessThan(30);
  await page.screenshot({ path: path.join(SHOTS, 'jump-highlight.png') });
  // The highlight fades after 2.6 s; paging back continues from the window's first message.
  await expect(row(page, 40)).not.toHaveClass(/is-highlighted/, { timeout: 6_000 });
  await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
  await expect.poll(() => loadedCount(page)).toBe(51 + 14);
  await expect(row(page, 1)).toBeAttached();
});
