// A local build as `make run` starts it, with nothing set by the test: the update check works
// with the development key, and the app registers itself for parlint:// links.
import { expect, test } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { HOST_BIN, startHost, waitFor, type RunningHost } from '../support/host';
import { startService, type RunningService } from '../support/service';
import { buildSettings } from '../support/buildSettings';

const settings = buildSettings();
const REPO = resolve(import.meta.dirname, '../..');
// Local builds take the development update key when the settings file names none.
const LOCAL_BUILD = settings.PARLINT_TEST_OVERRIDES === 'ON' && settings.PARLINT_UPDATER_PUBKEY === '';

let service: RunningService;
let host: RunningHost;

test.beforeAll(async () => {
  service = await startService();
  host = await startHost({ service: service.origin });
  await host.clientReady();
});

test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

test('the update check answers "up to date", then offers a build published with the development key', async () => {
  test.skip(!LOCAL_BUILD, 'a release settings file names its own update key');
  const testInfo = test.info();
  const upToDate = await host.invoke('check_for_app_update');
  await testInfo.attach('check-for-updates.json', { body: JSON.stringify(upToDate, null, 2), contentType: 'application/json' });
  expect(upToDate).toEqual({ ok: true, value: null });

  execFileSync('bash', [join(REPO, 'scripts/publish-release.sh'), '9.9.9', 'Local build'], {
    cwd: REPO,
    env: { ...process.env, PARLINT_DATA_DIR: service.dataDir, BUILD: dirname(dirname(HOST_BIN)) },
    stdio: 'pipe',
  });
  const offered = await host.invoke('check_for_app_update');
  await testInfo.attach('check-after-publish.json', { body: JSON.stringify(offered, null, 2), contentType: 'application/json' });
  expect(offered).toMatchObject({ ok: true, value: { version: '9.9.9', currentVersion: settings.PARLINT_VERSION, notes: 'Local build' } });
});

test('the app makes itself the handler of parlint:// links at start-up', async () => {
  const entry = join(host.env.XDG_DATA_HOME, 'applications', 'com.dorn.parlint.beta.desktop');
  const list = join(host.env.XDG_CONFIG_HOME, 'mimeapps.list');
  // Written on a worker right after start-up.
  await waitFor('the desktop entry and the default handler', () => existsSync(entry) && existsSync(list));
  const text = readFileSync(entry, 'utf8');
  expect(text).toContain(`\nExec="${HOST_BIN}" %u\n`);
  expect(text).toContain('\nMimeType=x-scheme-handler/parlint;\n');
  expect(readFileSync(list, 'utf8')).toContain('x-scheme-handler/parlint=com.dorn.parlint.beta.desktop;');
});
