// Voice inside the real host: Chromium's fake capture device plays a recording, the media
// server is stood in for at the room seam; capture, the noise suppressor and publishing are real.
import { expect, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import type { RunningService } from '../support/service';
import { HOST_BIN, type RunningHost } from '../support/host';
import { startVoiceHost, voicePage } from '../support/voiceHost';

let service: RunningService;
let host: RunningHost;

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);

test.beforeAll(async () => {
  // A loud, steady input: a tone under noise, so both the level meter and the suppressor have work.
  ({ service, host } = await startVoiceHost(['sine', '330', 'whitenoise', 'vol', '0.4']));
});
test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

test('a join captures, suppresses and publishes; the level meter moves; switching suppression swaps the media in place', async () => {
  test.setTimeout(120_000);
  const page = host.page;
  const { report, click, textOf } = voicePage(page);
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
