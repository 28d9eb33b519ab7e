// The host's commands and platform services against the real stand-in service:
// external links, deep links from a second launch, the update check, presigned uploads.
import { expect, test } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHost, startNotificationServer, waitFor, type RunningHost } from '../support/host';

import { api, registerUser, startService, type RunningService } from '../support/service';
import { buildSettings } from '../support/buildSettings';

const VERSION = buildSettings().PARLINT_VERSION;

let service: RunningService;
let host: RunningHost;
let work: string;
let opened: string;
let publicKey: string;
let secretKey: string;

test.beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), 'parlint-services-'));
  // The "browser": records each URL it is started with, one per line.
  opened = join(work, 'opened.txt');
  const browser = join(work, 'browser.sh');
  writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(browser, 0o755);
  // A signing key made for this run; the host is given its public half in place of the built one.
  publicKey = join(work, 'release.pub');
  secretKey = join(work, 'release.key');
  execFileSync('minisign', ['-G', '-W', '-p', publicKey, '-s', secretKey], { stdio: 'ignore' });

  service = await startService();
  host = await startHost({
    service: service.origin,
    env: {
      PARLINT_BROWSER_COMMAND: browser,
      PARLINT_TEST_UPDATER_PUBKEY: Buffer.from(readFileSync(publicKey)).toString('base64'),
    },
  });
  await host.clientReady();
});

test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
  rmSync(work, { recursive: true, force: true });
});

const readOpened = () => {
  try {
    return readFileSync(opened, 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

test('opens only web links, in the browser the host was given', async () => {
  for (const [url, error] of [
    ['file:///etc/passwd', 'Yalnızca http veya https bağlantıları açılabilir.'],
    ['javascript:alert(1)', 'Yalnızca http veya https bağlantıları açılabilir.'],
    ['data:text/html,hi', 'Yalnızca http veya https bağlantıları açılabilir.'],
    ['/relative', 'Geçersiz bağlantı.'],
    ['', 'Geçersiz bağlantı.'],
  ]) {
    expect(await host.invoke('open_external_url', { url }), url).toEqual({ ok: false, error });
  }
  expect(await host.invoke('open_external_url', { url: 'HTTPS://Example.COM' })).toEqual({ ok: true, value: null });
  expect(await waitFor('the browser to be started', () => readOpened().length > 0 && readOpened())).toEqual(['https://example.com/']);
});

test('a confirmed link from a message opens in the browser', async () => {
  const user = await registerUser(service.origin, { username: 'linker', password: 'Linker-Pass-123' });
  const call = api(service.origin, user.accessToken);
  const serverId = (await call('POST', '/servers', { name: 'Links' })).body.id;
  const channelId = ((await call('GET', `/servers/${serverId}/channels`)).body as Array<{ id: string; type: string }>).find((c) => c.type === 'text')!.id;
  expect((await call('POST', `/channels/${channelId}/messages`, { content: 'bak https://Example.org/yol?x=1', replyToMessageId: null, attachments: [] })).status).toBeLessThan(300);

  await host.page.evaluate((u) => {
    localStorage.setItem('accessToken', u.accessToken);
    localStorage.setItem('refreshToken', u.refreshToken);
    localStorage.setItem('user', JSON.stringify(u.user));
  }, user);
  await host.page.reload();
  const before = readOpened().length;
  // Clicks go through the DOM: the host's engine is older than what Playwright's actionability checks expect.
  const click = (selector: string) =>
    waitFor(`a click on ${selector}`, () =>
      host.page.evaluate((s) => {
        const element = document.querySelector<HTMLElement>(s);
        element?.click();
        return element !== null;
      }, selector),
    30_000);
  await click('.message-inline-link');
  const dialogText = () => host.page.evaluate(() => document.querySelector('.external-link-modal')?.textContent ?? null);
  expect(await waitFor('the confirmation dialog', dialogText)).toContain('https://Example.org/yol?x=1');
  await click('.external-link-modal .primary-button-inline');
  await waitFor('the dialog to close', async () => (await dialogText()) === null);
  expect(await waitFor('the browser to be started', () => readOpened().length > before && readOpened().slice(before))).toEqual([
    'https://example.org/yol?x=1',
  ]);
});

test('a link handed to a second launch reaches the page as deep-link://new-url', async () => {
  await host.page.evaluate(() => {
    const w = window as unknown as { __links: unknown[] };
    w.__links = [];
    window.__PARLINT_HOST__!.listen('deep-link://new-url', (payload) => w.__links.push(payload));
  });
  expect(await host.page.evaluate(() => window.__PARLINT_HOST__!.call('deep_link:get_current'))).toBeNull();
  expect(await host.launchAgain(['parlint://invite/abc123', '--other'])).toBe(0);
  const links = await waitFor('the deep link event', () =>
    host.page.evaluate(() => {
      const got = (window as unknown as { __links: unknown[] }).__links;
      return got.length > 0 ? got : undefined;
    }),
  );
  expect(links).toEqual([['parlint://invite/abc123']]);
  // A platform operation outside the window's grants is refused by name.
  await expect(host.page.evaluate(() => window.__PARLINT_HOST__!.call('window:set_always_on_top', { value: true }))).rejects.toThrow(
    'window:set_always_on_top not allowed on window "main"',
  );
});

test('the links a launch started with are the current deep links', async () => {
  const other = await startHost({ args: ['--x', 'parlint://auth?code=abc&invite=xyz'] });
  try {
    expect(await other.page.evaluate(() => window.__PARLINT_HOST__!.call('deep_link:get_current'))).toEqual(['parlint://auth?code=abc&invite=xyz']);
  } finally {
    await other.stop();
  }
});

test('checks for updates against the service: nothing offered, then a signed release', async () => {
  expect(await host.invoke('check_for_app_update')).toEqual({ ok: true, value: null });

  const release = join(service.dataDir, 'releases', '0.2.0');
  mkdirSync(release, { recursive: true });
  const archive = join(release, 'parlint-0.2.0-linux-x86_64.tar.gz');
  writeFileSync(archive, 'not really an archive');
  execFileSync('minisign', ['-S', '-s', secretKey, '-m', archive], { stdio: 'ignore' });
  writeFileSync(
    join(release, 'release.json'),
    JSON.stringify({ notes: 'Daha hızlı', pub_date: '2026-12-01T09:05:00Z', platforms: { 'linux-x86_64-tar': 'parlint-0.2.0-linux-x86_64.tar.gz' } }),
  );
  expect(await host.invoke('check_for_app_update')).toEqual({
    ok: true,
    value: { version: '0.2.0', currentVersion: VERSION, notes: 'Daha hızlı', pubDate: '2026-12-01 9:05:00.0 +00:00:00' },
  });

  // Signed, but no package the installer can unpack: every listener hears the download and the
  // failure in order, and the running application stays as it is.
  const events = await host.page.evaluate(async () => {
    const seen: Array<Record<string, unknown>> = [];
    const off = window.__PARLINT_HOST__!.listen('parlint://updater-progress', (p) => seen.push(p as Record<string, unknown>));
    const result = await window.__PARLINT_HOST__!.invoke('install_app_update').then(
      () => 'installed',
      (error: Error) => error.message,
    );
    // Events are queued before the reply, so they have all arrived by now.
    off();
    return { result, seen };
  });
  expect(events.result).toBe('Güncelleme indirilemedi veya kurulamadı.');
  const size = 'not really an archive'.length;
  expect(events.seen).toEqual([
    { kind: 'started', version: '0.2.0', contentLength: size, chunkLength: null, downloadedBytes: 0 },
    { kind: 'progress', version: '0.2.0', contentLength: size, chunkLength: size, downloadedBytes: size },
    { kind: 'finished', version: '0.2.0', contentLength: null, chunkLength: null, downloadedBytes: null },
    { kind: 'error', version: '0.2.0', contentLength: null, chunkLength: null, downloadedBytes: null },
  ]);
  expect(await host.invoke('check_for_app_update')).toMatchObject({ ok: true, value: { currentVersion: VERSION } });
});

test('two presigned uploads started together both complete', async () => {
  const user = await registerUser(service.origin, { username: 'uploader', password: 'Upload-Pass-123' });
  const call = api(service.origin, user.accessToken);
  const bodies = [Buffer.from('first file \u0000\u00ff'), Buffer.alloc(70_000, 7)];
  const sessions = await Promise.all(
    bodies.map(async (b, i) => {
      const res = await call('POST', '/users/me/avatar/upload-session', { fileName: `a${i}.png`, contentType: 'image/png', size: b.length });
      expect(res.status, JSON.stringify(res.body)).toBe(200);
      return res.body as { uploadUrl: string; fields: Record<string, string>; publicUrl: string };
    }),
  );
  // One as an array of byte values, one as base64: the two forms the command takes.
  const results = await host.page.evaluate(
    ([s, b]) =>
      Promise.all(
        s.map((session, i) =>
          window
            .__PARLINT_HOST__!.invoke('upload_presigned_post', {
              url: session.uploadUrl,
              fields: session.fields,
              fileName: `a${i}.png`,
              fileBytes: i === 0 ? Array.from(atob(b[i]), (c) => c.charCodeAt(0)) : b[i],
            })
            .then(
              (value) => ({ ok: true, value }),
              (error: Error) => ({ ok: false, value: error.message }),
            ),
        ),
      ),
    [sessions, bodies.map((b) => b.toString('base64'))] as const,
  );
  expect(results).toEqual([
    { ok: true, value: null },
    { ok: true, value: null },
  ]);
  for (const [i, session] of sessions.entries()) {
    const stored = Buffer.from(await (await fetch(session.publicUrl)).arrayBuffer());
    expect(stored.equals(bodies[i]), `upload ${i}`).toBe(true);
  }
});

test('platform services through the bridge: start at login, a global shortcut, notifications', async () => {
  const call = (operation: string, args: Record<string, unknown> = {}) =>
    host.page.evaluate(([o, a]) => window.__PARLINT_HOST__!.call(o, a), [operation, args] as const);

  // Start at login writes the autostart entry of the test's own config home.
  expect(await call('autostart:is_enabled')).toBe(false);
  await call('autostart:enable');
  expect(await call('autostart:is_enabled')).toBe(true);
  const entry = readFileSync(join(host.dataDir, 'config', 'autostart', 'com.dorn.parlint.beta.desktop'), 'utf8');
  expect(entry).toContain('"--hidden"');
  await call('autostart:disable');
  expect(await call('autostart:is_enabled')).toBe(false);

  // A shortcut reports presses and releases on the channel it was registered with.
  await host.page.evaluate(() => {
    const w = window as unknown as { __keys: unknown[] };
    w.__keys = [];
    window.__PARLINT_HOST__!.listen('global-shortcut://e2e', (payload) => w.__keys.push(payload));
  });
  await call('global_shortcut:register', { shortcuts: ['CommandOrControl+Shift+K'], channel: 'global-shortcut://e2e' });
  await host.display.x('xdotool', ['key', 'ctrl+shift+k']);
  const keys = await waitFor('the shortcut events', () =>
    host.page.evaluate(() => {
      const got = (window as unknown as { __keys: unknown[] }).__keys;
      return got.length >= 2 ? got : undefined;
    }),
  );
  expect(keys).toEqual([
    { shortcut: 'CommandOrControl+Shift+K', state: 'Pressed' },
    { shortcut: 'CommandOrControl+Shift+K', state: 'Released' },
  ]);
  await call('global_shortcut:unregister', { shortcuts: ['CommandOrControl+Shift+K'] });
  await expect(call('global_shortcut:register', { shortcuts: ['Ctrl+Nope'], channel: 'x' })).rejects.toThrow('Geçersiz kısayol: Ctrl+Nope');

  // The test's private bus has no notification server yet: not granted, and showing fails.
  expect(await call('notification:is_permission_granted')).toBe(false);
  await expect(call('notification:notify', { title: 'Pilot · Dev', body: 'merhaba', extra: {} })).rejects.toThrow('Bildirim gösterilemedi.');
});

test('a desktop notification shows its action and hands its extra data back when activated', async () => {
  const server = startNotificationServer(host);
  try {
    await server.ready();
    const call = (operation: string, args: Record<string, unknown> = {}) =>
      host.page.evaluate(([o, a]) => window.__PARLINT_HOST__!.call(o, a), [operation, args] as const);
    expect(await call('notification:is_permission_granted')).toBe(true);
    expect(await call('notification:request_permission')).toBe('granted');
    await call('notification:register_action_types', {
      types: [{ id: 'parlint-notification-actions', actions: [{ id: 'open-notification', title: 'Aç', foreground: true }] }],
    });
    await host.page.evaluate(() => {
      const w = window as unknown as { __activations: unknown[] };
      w.__activations = [];
      window.__PARLINT_HOST__!.listen('notification://action-performed', (p) => w.__activations.push(p));
    });
    const extra = { kind: 'notification', notificationId: 'n-1', channelId: 'c-1', serverId: null };
    const id = await call('notification:notify', {
      title: 'Pilot · Dev',
      body: '#general: merhaba',
      extra,
      actionTypeId: 'parlint-notification-actions',
    });
    const [shown] = await waitFor('the notification on the server', () => (server.shown().length > 0 ? server.shown() : undefined));
    expect(shown).toEqual({ id, summary: 'Pilot · Dev', body: '#general: merhaba', actions: ['default', '', 'open-notification', 'Aç'] });

    server.invoke(id as number, 'open-notification');
    const activations = await waitFor('the activation', () =>
      host.page.evaluate(() => {
        const got = (window as unknown as { __activations: unknown[] }).__activations;
        return got.length > 0 ? got : undefined;
      }),
    );
    expect(activations).toEqual([{ actionId: 'open-notification', extra }]);
  } finally {
    server.stop();
  }
});

test('without an unlocked keyring the refresh token operations fail plainly and the token never reaches the log', async () => {
  // This host's private bus has no unlocked keyring (one may be started on demand, without a default collection).
  const token = 'rt-e2e-7d1f0a-never-in-a-log';
  const calls = await host.page.evaluate(async (t) => {
    const h = window.__PARLINT_HOST__!;
    const settle = (p: Promise<unknown>) => p.then((value) => ({ ok: true, value }), (error: Error) => ({ ok: false, error: error.message }));
    return [
      await settle(h.call('secret:store_refresh_token', { token: t })),
      await settle(h.call('secret:load_refresh_token')),
      await settle(h.call('secret:clear_refresh_token')),
      await settle(h.call('secret:store_refresh_token', { token: '' })),
    ];
  }, token);
  for (const call of calls.slice(0, 3)) expect(['Anahtar zinciri kullanılamıyor.', 'Anahtar zinciri kilitli.']).toContain((call as { error?: string }).error);
  expect(calls[3]).toEqual({ ok: false, error: 'invalid args `token` for secret:store_refresh_token: expected a non-empty string' });
  expect(host.output.join('')).not.toContain(token);
});
