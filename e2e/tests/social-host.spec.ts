// The inbox and a direct conversation inside the real host: the other person writes over the
// service, the user answers from the host's composer, and both sides' messages arrive live.
import { expect, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import { api, startService, type RegisteredUser, type RunningService } from '../support/service';
import { HOST_BIN, startHost, type RunningHost } from '../support/host';
import { signIn, startSignedIn } from '../support/session';

let service: RunningService;
let host: RunningHost;
let me: RegisteredUser;
let friend: RegisteredUser;

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);

test.beforeAll(async () => {
  // The demo seed: "Demo User" and "Demo Friend".
  service = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  const [first, second] = service.demoAccounts;
  me = await signIn(service.origin, first.username, first.password);
  friend = await signIn(service.origin, second.username, second.password);
  const request = await api(service.origin, me.accessToken)('POST', '/friends/requests', { targetUserId: friend.user.id });
  expect(request.status, JSON.stringify(request.body)).toBe(201);
  expect((await api(service.origin, friend.accessToken)('POST', `/friends/requests/${request.body.friendshipId}/accept`)).status).toBe(200);
  host = await startHost({ service: service.origin });
  await startSignedIn(host.page, me);
  await host.page.reload();
  await host.clientReady();
});
test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

const textsOf = (selector: string) => host.page.evaluate((sel) => [...document.querySelectorAll(sel)].map((el) => el.textContent ?? ''), selector);
const click = (selector: string) => host.page.$eval(selector, (el) => (el as HTMLElement).click());

test('the inbox lists the conversation, and messages go both ways live', async () => {
  test.setTimeout(90_000);
  const page = host.page;
  const asFriend = api(service.origin, friend.accessToken);
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('.dock-home').length)).toBe(1);
  await click('.dock-home');
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('.inbox').length)).toBe(1);

  // The friend opens a direct conversation and writes: the inbox shows it without a reload.
  const conversation = await asFriend('POST', `/conversations/direct/${me.user.id}`);
  expect(conversation.status, JSON.stringify(conversation.body)).toBeLessThan(300);
  const id = conversation.body.id as string;
  expect((await asFriend('POST', `/conversations/${id}/messages`, { content: 'Hi from the friend' })).status).toBeLessThan(300);
  await expect.poll(() => textsOf('.inbox .conversation-row'), { timeout: 20_000 }).toEqual([expect.stringContaining('Hi from the friend')]);

  await click('.inbox .conversation-row');
  await expect.poll(() => textsOf('.conversation-message')).toEqual([expect.stringContaining('Hi from the friend')]);

  // The answer typed in the host reaches the service once and shows once.
  await page.$eval('.conversation-composer textarea', (el) => (el as HTMLTextAreaElement).focus());
  await page.keyboard.type('Hello from the host');
  await page.keyboard.press('Enter');
  await expect.poll(() => textsOf('.conversation-message')).toEqual([expect.stringContaining('Hi from the friend'), expect.stringContaining('Hello from the host')]);
  const stored = await asFriend('GET', `/conversations/${id}/messages`);
  expect(JSON.stringify(stored.body).match(/Hello from the host/g)).toHaveLength(1);

  // The friend's next message arrives live in the open conversation.
  expect((await asFriend('POST', `/conversations/${id}/messages`, { content: 'And a live reply' })).status).toBeLessThan(300);
  await expect.poll(() => textsOf('.conversation-message')).toHaveLength(3);
  expect((await textsOf('.conversation-message'))[2]).toContain('And a live reply');
  await expect.poll(() => textsOf('.inbox .conversation-row')).toEqual([expect.stringContaining('And a live reply')]);
});
