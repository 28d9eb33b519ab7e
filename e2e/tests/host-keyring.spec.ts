// The refresh token at rest in the real host: in the desktop keyring (a real gnome-keyring on
// the host's private session bus) when one is unlocked, never beside it in local storage, and
// never in a log line.
import { expect, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import { HOST_BIN, startHost, type RunningHost } from '../support/host';
import { api, startService, type RunningService } from '../support/service';

let service: RunningService;
let host: RunningHost | undefined;

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);

test.beforeAll(async () => {
  service = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
});
test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

// An access token that expired long ago: the client refreshes before its first request.
const expired = ['{"alg":"HS256","typ":"JWT"}', '{"sub":"x","exp":1}', 'sig'].map((part, i) => (i < 2 ? Buffer.from(part).toString('base64url') : part)).join('.');

// The host's engine is older than Playwright's locator scripts: read the page directly.
const channelTitle = (h: RunningHost) => h.page.evaluate(() => document.querySelector('.channel-view-title')?.textContent ?? null);
const keyringToken = (h: RunningHost) => h.page.evaluate(() => window.__PARLINT_HOST__!.call('secret:load_refresh_token'));
const localToken = (h: RunningHost) => h.page.evaluate(() => localStorage.getItem('refreshToken'));

test('the refresh token moves into an unlocked keyring, rotates there, and a refresh reads it from there', async () => {
  test.setTimeout(120_000);
  host = await startHost({ service: service.origin, keyringPassword: 'keyring password' });
  await host.clientReady();
  const account = service.demoAccounts[0];
  const session = (await api(service.origin)('POST', '/auth/login', { identifier: account.username, password: account.password })).body;

  // A session an earlier run kept in local storage, with an access token long expired.
  await host.page.evaluate(([s, access]) => {
    localStorage.setItem('accessToken', access);
    localStorage.setItem('refreshToken', s.refreshToken);
    localStorage.setItem('user', JSON.stringify(s.user));
  }, [session, expired] as const);
  await host.page.reload();
  await host.clientReady();

  // Signed in through a refresh that spent the moved token; the rotated one is in the keyring only.
  await expect.poll(() => channelTitle(host!), { timeout: 30_000 }).toBe('general');
  await expect.poll(() => localToken(host!)).toBeNull();
  const rotated = await keyringToken(host);
  expect(typeof rotated).toBe('string');
  expect(rotated).not.toBe(session.refreshToken);
  // A second start of the page refreshes again, from the keyring: local storage holds no token.
  await host.page.evaluate((access) => localStorage.setItem('accessToken', access), expired);
  await host.page.reload();
  await expect.poll(() => channelTitle(host!), { timeout: 30_000 }).toBe('general');
  await expect.poll(() => keyringToken(host!)).not.toBe(rotated);
  const again = (await keyringToken(host)) as string;
  expect(await localToken(host)).toBeNull();

  // Signing out empties the keyring as well.
  await host.page.$eval('.user-panel button[aria-label="Çıkış yap"]', (button) => (button as HTMLButtonElement).click());
  await expect.poll(() => keyringToken(host!)).toBeNull();

  const log = host.output.join('');
  for (const secret of [session.refreshToken, rotated as string, again]) expect(log).not.toContain(secret);
});
