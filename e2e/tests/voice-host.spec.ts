// Voice inside the real host: Chromium's fake capture device plays a recording, the media
// server is stood in for at the room seam; capture, the noise suppressor and publishing are real.
import { expect, test } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startService, type RunningService } from '../support/service';
import { HOST_BIN, startHost, type RunningHost } from '../support/host';

let service: RunningService;
let host: RunningHost;

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);

test.beforeAll(async () => {
  // A loud, steady input: a tone under noise, so both the level meter and the suppressor have work.
  const wav = join(mkdtempSync(join(tmpdir(), 'parlint-voice-')), 'input.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '1', '-b', '16', wav, 'synth', '20', 'sine', '330', 'whitenoise', 'vol', '0.4']);
  service = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  host = await startHost({
    service: service.origin,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: `--use-fake-device-for-media-stream --use-file-for-fake-audio-capture=${wav}` },
  });
  await host.clientReady();
});
test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

const report = () => host.page.evaluate(() => (window as any).__parlintVoiceTesting.report());
const click = (selector: string) => host.page.$eval(selector, (el) => (el as HTMLElement).click());
const textOf = (selector: string) => host.page.evaluate((sel) => document.querySelector(sel)?.textContent ?? null, selector);

test('a join captures, suppresses and publishes; the level meter moves; switching suppression swaps the media in place', async () => {
  test.setTimeout(120_000);
  const page = host.page;
  const account = service.demoAccounts[0];
  const session = await (
    await fetch(`${service.origin}/api/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ identifier: account.username, password: account.password }),
    })
  ).json();
  await page.evaluate((s) => {
    localStorage.setItem('accessToken', s.accessToken);
    localStorage.setItem('refreshToken', s.refreshToken);
    localStorage.setItem('user', JSON.stringify(s.user));
    localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: 'en', noiseSuppressionEnabled: true }, version: 0 }));
  }, session);
  await page.reload();
  await host.clientReady();
  await expect.poll(() => page.evaluate(() => '__parlintVoiceTesting' in window)).toBe(true);
  await page.evaluate(() => (window as any).__parlintVoiceTesting.install({ media: 'real' }));
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('.channel-row.is-voice').length)).toBeGreaterThan(0);

  await click('.channel-row.is-voice');
  await expect.poll(async () => (await report()).publications, { timeout: 30_000 }).toBe(1);
  const joined = await report();
  expect(joined).toMatchObject({ captures: 1, sentIsProcessed: true, sentReadyState: 'live', microphoneEnabled: true });
  // The suppressor's frames come back processed.
  await expect.poll(async () => (await report()).suppressor?.processed ?? 0, { timeout: 20_000 }).toBeGreaterThan(200);

  // The settings dialog's microphone test: the meter follows the input.
  await click('.user-panel-actions .icon-button');
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('.audio-settings').length)).toBe(1);
  await click('.mic-test button');
  await expect.poll(async () => Number.parseInt((await textOf('.level-meter-value')) ?? '0', 10), { timeout: 20_000 }).toBeGreaterThan(5);
  await click('.mic-test button');
  await expect.poll(() => textOf('.level-meter-value')).toBe('0%');

  // Suppression off: the same publication now sends the captured track, and the graph is gone.
  await click('.audio-settings [role="switch"]');
  await expect.poll(async () => (await report()).replacements).toBe(1);
  expect(await report()).toMatchObject({ captures: 1, publications: 1, sentIsCaptured: true, suppressor: null });
  // On again: a new graph, still the one capture and the one publication.
  await click('.audio-settings [role="switch"]');
  await expect.poll(async () => (await report()).replacements).toBe(2);
  expect(await report()).toMatchObject({ captures: 1, publications: 1, sentIsProcessed: true, sentReadyState: 'live' });
  await expect.poll(async () => (await report()).suppressor?.processed ?? 0, { timeout: 20_000 }).toBeGreaterThan(100);
});
