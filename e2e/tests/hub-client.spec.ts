import { expect, test, type Page } from '@playwright/test';
import { bundleClientHarness, clientModule } from '../support/clientHarness';
import { api, registerUser, startService, type RegisteredUser, type RunningService } from '../support/service';

// The client's own hub module and stores, bundled for the browser, run in Chromium
// against the real stand-in service.

let service: RunningService;
let harnessFile: string;
let ada: RegisteredUser;
let serverId: string;
let channelId: string;

async function buildHarness(origin: string): Promise<string> {
  const from = clientModule;
  const harness = await bundleClientHarness(origin, 'ParlintHubHarness', [
    `import * as hub from ${from('foundation/hub/index.ts')};`,
    `import * as stores from ${from('foundation/stores/index.ts')};`,
    `import { messageApi } from ${from('foundation/api/index.ts')};`,
    `import { useAuthStore, restoreSessionUser } from ${from('foundation/session/store.ts')};`,
    `(window as any).harness = { hub, stores, messageApi, useAuthStore, restoreSessionUser };`,
  ]);
  return harness.script;
}

async function openClient(page: Page, user: RegisteredUser) {
  // Any document really served by the service will do (a fulfilled stand-in page would
  // not count as loopback for the browser's local-network checks): REST and hub are then
  // same-origin, and no client script of its own runs there.
  await page.goto(`${service.origin}/api/legal/catalog`);
  await page.evaluate((u) => {
    localStorage.setItem('accessToken', u.accessToken);
    localStorage.setItem('refreshToken', u.refreshToken);
    localStorage.setItem('user', JSON.stringify(u.user));
    localStorage.setItem('presencePreference', 'dnd');
  }, user);
  await page.addScriptTag({ path: harnessFile });
  await page.evaluate(() => {
    const h = (window as any).harness;
    const user = JSON.parse(localStorage.getItem('user')!);
    h.useAuthStore.setState({ user: h.restoreSessionUser(user), isAuthenticated: true });
    (window as any).statuses = [];
    h.stores.useHubStatusStore.subscribe((s: any, prev: any) => {
      if (s.status !== prev.status) (window as any).statuses.push(s.status);
    });
  });
}

const hubStatus = (page: Page) => page.evaluate(() => (window as any).harness.stores.useHubStatusStore.getState().status);
const timeline = (page: Page) =>
  page.evaluate((id) => ((window as any).harness.stores.useChannelMessageStore.getState().messages[id] ?? []).map((m: any) => m.content), channelId);

async function serviceStatus(): Promise<string> {
  const res = await api(service.origin, ada.accessToken)('GET', '/users/me');
  return res.body?.status;
}

async function post(content: string) {
  const res = await api(service.origin, ada.accessToken)('POST', `/channels/${channelId}/messages`, { content, replyToMessageId: null, attachments: [] });
  expect(res.status, JSON.stringify(res.body)).toBeLessThan(300);
}

test.beforeAll(async () => {
  // Any free port: the harness is built for whatever origin the service reports.
  service = await startService({ port: 0 });
  harnessFile = await buildHarness(service.origin);
  ada = await registerUser(service.origin, { username: 'ada', password: 'password-ada' });
  const asAda = api(service.origin, ada.accessToken);
  const server = await asAda('POST', '/servers', { name: 'Harbour' });
  serverId = server.body.id;
  const channels = await asAda('GET', `/servers/${serverId}/channels`);
  channelId = (channels.body as any[]).find((c) => c.type === 'text').id;
});

test.afterAll(async () => {
  await service?.stop();
});

test('the client hub follows a channel, survives a service restart and catches up', async ({ page }) => {
  await openClient(page, ada);
  await page.evaluate(async ({ serverId, channelId }) => {
    const h = (window as any).harness;
    const page = await h.messageApi.getMessages(channelId, { limit: 50 });
    h.stores.useChannelMessageStore.getState().setMessages(channelId, page.messages, page.hasMore, page.oldestId);
    h.hub.joinServer(serverId);
    h.hub.joinChannel(channelId);
  }, { serverId, channelId });
  await expect.poll(() => hubStatus(page)).toBe('connected');
  // The remembered presence is published once connected.
  await expect.poll(serviceStatus).toBe('dnd');

  // Posted messages arrive through the channel group (the sender gets its echo too).
  await post('first');
  await expect.poll(() => timeline(page)).toEqual(['first']);

  // The service goes away and comes back: the client reconnects, rejoins, publishes its
  // presence again and catches up.
  await api(service.origin, ada.accessToken)('PATCH', '/users/me', { status: 'online' });
  await service.restart();
  await post('posted right after the restart');
  await expect.poll(() => hubStatus(page), { timeout: 30_000 }).toBe('connected');
  await expect.poll(() => timeline(page)).toEqual(['first', 'posted right after the restart']);
  expect(await page.evaluate(() => (window as any).statuses)).toEqual(['connecting', 'connected', 'connecting', 'connected']);
  await expect.poll(serviceStatus).toBe('dnd');

  // Events of the rejoined channel flow again.
  await post('after the reconnect');
  await expect.poll(() => timeline(page)).toEqual(['first', 'posted right after the restart', 'after the reconnect']);
});
