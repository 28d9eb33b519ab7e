// Notifications end to end: a mention reaching a user whose window is hidden in the tray raises
// one native notification through the real host, and activating it opens the message; the
// notification centre in a browser tab, in both languages.
import { expect, test, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { HOST_BIN, NOTIFICATION_SERVER, startHost, startNotificationServer, waitFor } from '../support/host';
import { api, registerUser, startService, type ApiCall, type RegisteredUser, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots/notifications');

let service: RunningService;

test.beforeAll(async () => {
  service = await startService({ webRoot: WEB_ROOT });
});
test.afterAll(async () => {
  await service?.stop();
});

interface Place {
  serverId: string;
  channels: Record<string, string>;
}

/** A server of `owner` with `members` joined through an invite, and its text channels by name. */
async function serverWith(owner: RegisteredUser, name: string, members: RegisteredUser[], extraChannels: string[] = []): Promise<Place> {
  const call = api(service.origin, owner.accessToken);
  const serverId = (await call('POST', '/servers', { name })).body.id as string;
  for (const channel of extraChannels) expect((await call('POST', `/servers/${serverId}/channels`, { name: channel, type: 'text' })).status).toBeLessThan(300);
  const invite = (await call('POST', `/servers/${serverId}/invites`, { expiresInHours: 24, isUnlimited: false })).body as { code: string };
  for (const m of members) expect((await api(service.origin, m.accessToken)('POST', `/invites/${invite.code}/join`)).status).toBe(200);
  const channels: Record<string, string> = {};
  for (const c of (await call('GET', `/servers/${serverId}/channels`)).body as Array<{ id: string; name: string; type: string }>) {
    if (c.type === 'text') channels[c.name] = c.id;
  }
  return { serverId, channels };
}

const say = (call: ApiCall, channelId: string, content: string) =>
  call('POST', `/channels/${channelId}/messages`, { content, replyToMessageId: null, attachments: [] }).then((r) => {
    expect(r.status, JSON.stringify(r.body)).toBeLessThan(300);
    return r.body as { id: string };
  });

test.describe('in the desktop host', () => {
  test.skip(!existsSync(HOST_BIN) || !existsSync(NOTIFICATION_SERVER), `build the host and its test tools first (${HOST_BIN})`);

  test('a mention while the window is hidden raises one notification; activating it opens the message', async () => {
    test.setTimeout(120_000);
    const ann = await registerUser(service.origin, { username: 'ann.host', displayName: 'Ann', password: 'Ann-Pass-12345' });
    const bob = await registerUser(service.origin, { username: 'bob.host', displayName: 'Bob', password: 'Bob-Pass-12345' });
    const place = await serverWith(ann, 'Dev', [bob], ['random']);
    const general = 'general';
    // Older history, so the jump has something to scroll past.
    const asBob = api(service.origin, bob.accessToken);
    for (let i = 1; i <= 40; i++) await say(asBob, place.channels[general], `line ${i}`);

    const host = await startHost({ service: service.origin, windowManager: true });
    const server = startNotificationServer(host, ['--markup']);
    try {
      await server.ready();
      await host.page.evaluate((u) => {
        localStorage.setItem('accessToken', u.accessToken);
        localStorage.setItem('refreshToken', u.refreshToken);
        localStorage.setItem('user', JSON.stringify(u.user));
      }, ann);
      await host.page.reload();
      await host.clientReady();
      const active = () => host.page.evaluate(() => document.querySelector('.channel-row.is-active .channel-name')?.textContent ?? null);
      expect(await waitFor('the first text channel to open', async () => (await active()) ?? undefined, 30_000)).toBe(general);
      await waitFor('the timeline', () => host.page.evaluate(() => document.querySelectorAll('.message-row').length > 0));

      // Hidden in the tray while reading that very channel.
      await host.page.evaluate(() => window.__PARLINT_HOST__!.call('window:close'));
      await host.waitForMapState('IsUnMapped');
      const mention = await say(asBob, place.channels[general], `<@${ann.user.id}> look at <b>this</b> & that`);

      const [shown] = await waitFor('the native notification', () => (server.shown().length > 0 ? server.shown() : undefined));
      expect(shown.summary).toBe('Bob · Dev');
      expect(shown.body).toBe(`#${general}: &lt;@${ann.user.id}&gt; look at &lt;b&gt;this&lt;/b&gt; &amp; that`);
      expect(shown.actions).toEqual(['default', '', 'open-notification', 'Aç']);
      // Nobody was reading: it stays unread, in the centre and on the service.
      await waitFor('the launcher badge', () => host.page.evaluate(() => document.querySelector('.notification-launcher-badge')?.textContent === '1'));
      const asAnn = api(service.origin, ann.accessToken);
      expect((await asAnn('GET', '/notifications/unread-count')).body.unreadCount).toBe(1);

      server.invoke(shown.id, 'default');
      await host.waitForMapState('IsViewable');
      await waitFor(
        'the mentioned message highlighted',
        () => host.page.evaluate((id) => document.querySelector(`.message-row.is-highlighted[data-message-id="${id}"]`) !== null, mention.id),
        15_000,
      );
      expect(await active()).toBe(general);
      // Opened from the desktop: read now.
      await waitFor('the notification to be read', async () => (await asAnn('GET', '/notifications/unread-count')).body.unreadCount === 0);
      expect(server.shown()).toHaveLength(1);
    } finally {
      server.stop();
      await host.stop();
    }
  });
});

test.describe('the notification centre', () => {
  let reader: RegisteredUser;

  test.beforeAll(async () => {
    reader = await registerUser(service.origin, { username: 'reader', displayName: 'Deniz Reader', password: 'Reader-Pass-123' });
    const pilot = await registerUser(service.origin, { username: 'pilot', displayName: 'Pilot', password: 'Pilot-Pass-123' });
    const mira = await registerUser(service.origin, { username: 'mira', displayName: 'Mira Sol', password: 'Mira-Pass-1234' });
    const place = await serverWith(pilot, 'Night Shift', [reader, mira], ['design-review']);
    const asPilot = api(service.origin, pilot.accessToken);
    const asMira = api(service.origin, mira.accessToken);
    const asReader = api(service.origin, reader.accessToken);
    // A friend request, an accepted one, a mention, a reply, conversation activity and a call.
    const request = (await asMira('POST', '/friends/requests', { targetUserId: reader.user.id })).body as { friendshipId: string };
    expect(request.friendshipId).toBeTruthy();
    const toPilot = (await asReader('POST', '/friends/requests', { targetUserId: pilot.user.id })).body as { friendshipId: string };
    expect((await asPilot('POST', `/friends/requests/${toPilot.friendshipId}/accept`)).status).toBe(200);
    const own = await say(asReader, place.channels['design-review'], 'The build is green again.');
    await say(asPilot, place.channels.general, `<@${reader.user.id}> can you check the release notes before tonight?`);
    expect(
      (await asMira('POST', `/channels/${place.channels['design-review']}/messages`, { content: 'Agreed, shipping it.', replyToMessageId: own.id, attachments: [] })).status,
    ).toBeLessThan(300);
    const dm = (await asPilot('POST', `/conversations/direct/${reader.user.id}`)).body as { id: string };
    await asPilot('POST', `/conversations/${dm.id}/messages`, { content: 'Are you around for a quick call?' });
    expect((await asPilot('POST', `/conversations/${dm.id}/voice/ping`)).status).toBe(204);
  });

  async function openCentre(page: Page, locale: 'en' | 'tr') {
    await page.setViewportSize({ width: 900, height: 600 });
    await startSignedIn(page.context(), { accessToken: reader.accessToken, refreshToken: reader.refreshToken, user: reader.user }, locale);
    await page.goto(service.origin + '/');
    await expect(page.locator('.notification-launcher-badge')).toHaveText('6');
    await page.getByRole('button', { name: 'Bildirimleri aç' }).click();
    await expect(page.locator('.notification-entry')).toHaveCount(6);
  }

  for (const locale of ['en', 'tr'] as const) {
    test(`lists every kind, newest first, in ${locale}`, async ({ page }) => {
      await openCentre(page, locale);
      const kinds = await page.locator('.notification-entry-kind').allTextContents();
      expect(kinds).toEqual(
        locale === 'en'
          ? ['Call', 'Conversation', 'Reply', 'Mention', 'Friend', 'Friend']
          : ['Arama', 'Sohbet', 'Yanıt', 'Etiketleme', 'Arkadaş', 'Arkadaş'],
      );
      await expect(page.locator('.notification-centre-chip')).toHaveText(locale === 'en' ? '6 unread' : '6 okunmamış');
      await page.screenshot({ path: join(SHOTS, `notifications-centre-${locale}-900x600.png`) });
    });
  }

  test('opening a mention goes to its message; mark all read empties the badge', async ({ page }) => {
    await openCentre(page, 'en');
    await page.locator('.notification-entry', { hasText: 'Mention' }).click();
    await expect(page.getByRole('dialog')).toHaveCount(0);
    await expect(page.locator('.message-row.is-highlighted')).toContainText('release notes');
    await expect(page.locator('.notification-launcher-badge')).toHaveText('5');
    await page.getByRole('button', { name: 'Bildirimleri aç' }).click();
    await page.getByRole('button', { name: 'Mark as read' }).click();
    await expect(page.locator('.notification-launcher-badge')).toHaveCount(0);
    await expect(page.locator('.notification-entry.is-unread')).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Mark as read' })).toBeDisabled();
  });
});
