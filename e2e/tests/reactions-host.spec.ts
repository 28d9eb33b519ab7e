// Built-in emoji inside the real desktop host: the picker's set (Emoji 14 included) draws in colour.
import { expect, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, startService, type RunningService } from '../support/service';
import { HOST_BIN, domClick, domCount, domType, startHost, type RunningHost } from '../support/host';

const SHOTS = resolve(import.meta.dirname, '../screenshots');

let service: RunningService;
let host: RunningHost;

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);

test.beforeAll(async () => {
  service = await startService({ env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  host = await startHost({ tray: true, windowManager: true, service: service.origin });
  await host.clientReady();
  await host.waitForMapState('IsViewable');
});
test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

const click = domClick;
const countOf = domCount;
const type = domType;

test('the emoji picker and a reaction draw colour emoji in the host', async () => {
  test.setTimeout(120_000);
  const account = service.demoAccounts.find((a) => a.username === 'demo')!;
  await expect.poll(() => countOf(host, '.auth-layout')).toBe(1);
  await type(host, 'input[name="identifier"]', account.username);
  await type(host, 'input[name="password"]', account.password);
  await click(host, '.auth-submit');
  await expect.poll(() => countOf(host, '.channel-view-title')).toBe(1);

  const session = (await api(service.origin)('POST', '/auth/login', { identifier: account.username, password: account.password })).body;
  const user = api(service.origin, session.accessToken);
  const servers = (await user('GET', '/servers')).body;
  const channel = (await user('GET', `/servers/${servers[0].id}/channels`)).body.find((c: { type: string }) => c.type === 'text');
  const sent = (await user('POST', `/channels/${channel.id}/messages`, { content: 'Salute 🫡 and heart hands 🫶' })).body;
  await user('PUT', `/channels/${channel.id}/messages/${sent.id}/reactions/me`, { unicodeEmoji: '🫶' });
  const row = `.message-row[data-message-id="${sent.id}"]`;
  await expect.poll(() => countOf(host, `${row} .reaction-pill`)).toBe(1);

  await click(host, `${row} .message-action[data-action="react"]`);
  await expect.poll(() => countOf(host, `${row} .emoji-picker-item`)).toBe(48);
  // The colour font is the one the picker's glyphs resolve to.
  const family = await host.page.$eval(`${row} .emoji-picker-item`, (el) => getComputedStyle(el).fontFamily);
  expect(family).toContain('Noto Color Emoji');
  await host.page.$eval(`${row} .emoji-picker`, (el) => el.scrollIntoView({ block: 'end' }));
  await host.page.screenshot({ path: join(SHOTS, 'reactions-host-emoji.png') });
});
