import { expect, test, type Page } from '@playwright/test';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { acceptAgreements } from '../support/forms';

// The built client served by the real stand-in service; without the service binary the
// dist/ folder is served by a small static server and the agreements come from a fixture.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
// Kept outside test-results/, which every Playwright run empties.
const SHOTS = resolve(import.meta.dirname, '../screenshots/auth');

type Running = { origin: string; stop(): Promise<void>; real: boolean };
let running: Running;

const LEGAL_FIXTURE = {
  documents: [
    {
      slug: 'terms-of-service',
      version: '2026-03-01',
      title: 'Terms of Service',
      summary: 'The rules for using Parlint and its communities.',
      eyebrow: 'Agreement',
      updatedAt: 'March 1, 2026',
      requiredForRegistration: true,
      sections: [{ title: 'Using the service', paragraphs: ['Be respectful.'], bullets: ['No spam', 'No abuse'] }],
    },
    {
      slug: 'privacy-notice',
      version: '2026-03-01',
      title: 'Privacy Notice',
      summary: 'What we store about you and why.',
      eyebrow: 'Privacy',
      updatedAt: 'March 1, 2026',
      requiredForRegistration: true,
      sections: [{ title: 'Data we keep', paragraphs: ['Your account details.'] }],
    },
  ],
};

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
};

async function startStatic(): Promise<Running> {
  const server: Server = createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? '/', 'http://localhost').pathname);
    let file = normalize(join(WEB_ROOT, pathname));
    if (!file.startsWith(WEB_ROOT) || !existsSync(file) || statSync(file).isDirectory()) file = join(WEB_ROOT, 'index.html');
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  // A free port: the client follows the port that served it.
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  return {
    origin: `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`,
    real: false,
    stop: () => new Promise<void>((done) => server.close(() => done())),
  };
}

async function start(): Promise<Running> {
  if (existsSync(resolve(import.meta.dirname, '../support/service.ts'))) {
    const support = await import('../support/service');
    if (existsSync(support.serviceBinary())) {
      const service = await support.startService({ webRoot: WEB_ROOT });
      return { origin: service.origin, stop: () => service.stop(), real: true };
    }
  }
  console.warn('[auth-screens] stand-in service not built: serving dist/ statically with a fixture catalog');
  return startStatic();
}

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  running = await start();
});
test.afterAll(async () => {
  await running?.stop();
});

async function open(page: Page, locale: 'en' | 'tr') {
  await page.addInitScript((preference) => {
    localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: preference }, version: 0 }));
  }, locale);
  if (!running.real) {
    await page.route('**/api/legal/catalog', (route) => route.fulfill({ json: LEGAL_FIXTURE }));
  }
  await page.goto(running.origin + '/');
  await expect(page.locator('.auth-layout')).toBeVisible();
}

const TITLES = {
  en: { login: 'Sign in to Parlint', register: 'Create your Parlint account' },
  tr: { login: "Parlint'e giriş yap", register: 'Parlint hesabını oluştur' },
} as const;

for (const size of [
  { width: 900, height: 600 },
  { width: 1280, height: 800 },
]) {
  for (const locale of ['en', 'tr'] as const) {
    test(`login and registration screens, ${locale}, ${size.width}x${size.height}`, async ({ page }) => {
      await page.setViewportSize(size);
      await open(page, locale);
      const card = page.locator('.auth-card');
      const name = `${locale}-${size.width}x${size.height}`;

      await expect(page.locator('input[name="identifier"]')).toBeVisible();
      await expect(card.locator('.auth-title')).toHaveText(TITLES[locale].login);
      await expectInsideHorizontally(page);
      await page.screenshot({ path: join(SHOTS, `login-${name}.png`) });

      await card.locator('.auth-switch-action').click();
      await expect(page.locator('input[name="username"]')).toBeVisible();
      await expect(page.locator('.auth-legal-row').first()).toBeVisible();
      await expect(card.locator('.auth-title')).toHaveText(TITLES[locale].register);
      await expectInsideHorizontally(page);
      await page.screenshot({ path: join(SHOTS, `register-${name}.png`) });
      // The form is taller than small windows: its end must be reachable by scrolling.
      await page.locator('.auth-switch-action').scrollIntoViewIfNeeded();
      await expect(page.locator('.auth-submit')).toBeInViewport();
      await page.screenshot({ path: join(SHOTS, `register-${name}-end.png`) });

      await page.locator('.auth-legal-open').first().click();
      await expect(page.locator('.legal-reader')).toBeVisible();
      await page.screenshot({ path: join(SHOTS, `reader-${name}.png`) });
      await page.locator('.legal-reader-close').click();
      await expect(page.locator('.legal-reader')).toHaveCount(0);
    });
  }
}

/** Nothing of the card or hero sticks out sideways; vertical overflow scrolls. */
async function expectInsideHorizontally(page: Page) {
  const overflow = await page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    return [...document.querySelectorAll('.auth-card, .auth-hero')].some((el) => {
      const box = el.getBoundingClientRect();
      return box.left < 0 || box.right > width;
    });
  });
  expect(overflow).toBe(false);
  expect(await page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth)).toBe(true);
}

test('register through the form, sign out, a wrong password is refused in the form, the right one signs in', async ({ page }) => {
  test.skip(!running.real, 'needs the stand-in service');
  await open(page, 'en');

  await page.locator('.auth-switch-action').click();
  await page.locator('input[name="username"]').fill('Night.Owl');
  await expect(page.locator('input[name="username"]')).toHaveValue('night.owl');
  await page.locator('input[name="displayName"]').fill('  Night Owl  ');
  await page.locator('input[name="email"]').fill('night.owl@example.test');
  await page.locator('input[name="password"]').fill('correct-horse');
  await acceptAgreements(page);
  await page.locator('.auth-submit').click();
  await expect(page.locator('.user-panel')).toContainText('Night Owl');

  await page.getByRole('button', { name: 'Çıkış yap' }).click();
  await expect(page.locator('.auth-layout')).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem('accessToken'))).toBeNull();

  await page.locator('input[name="identifier"]').fill('night.owl');
  await page.locator('input[name="password"]').fill('not-the-password');
  await page.locator('.auth-submit').click();
  await expect(page.locator('.auth-error')).toHaveText('The username or password is incorrect.');
  await expect(page.locator('input[name="identifier"]')).toHaveValue('night.owl');

  await page.locator('input[name="password"]').fill('correct-horse');
  await page.locator('.auth-submit').click();
  await expect(page.locator('.user-panel')).toContainText('Night Owl');
  // The stored session survives a reload.
  await page.reload();
  await expect(page.locator('.user-panel')).toContainText('Night Owl');
});
