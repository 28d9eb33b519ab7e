// Push-to-talk inside the real host: the shortcut is captured in the audio settings, the host grabs
// it on the X display, and a real key press and release opens and closes the microphone of a joined
// voice room (fake capture device; the media server is stood in for at the room seam).
import { expect, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import { HOST_BIN, type RunningHost } from '../support/host';
import type { RunningService } from '../support/service';
import { signIn, startSignedIn } from '../support/session';
import { startVoiceHost, voicePage } from '../support/voiceHost';

let service: RunningService;
let host: RunningHost;

test.skip(!existsSync(HOST_BIN), `build the host first (${HOST_BIN})`);

test.beforeAll(async () => {
  ({ service, host } = await startVoiceHost(['sine', '330', 'vol', '0.4']));
});
test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

test('the captured shortcut, pressed and released on the X display, opens and closes the microphone', async () => {
  test.setTimeout(120_000);
  const page = host.page;
  const { report, click, textOf } = voicePage(page);
  const account = service.demoAccounts[0];
  await startSignedIn(page, await signIn(service.origin, account.username, account.password));
  await page.reload();
  await host.clientReady();
  await expect.poll(() => page.evaluate(() => '__parlintVoiceTesting' in window)).toBe(true);
  await page.evaluate(() => (window as any).__parlintVoiceTesting.install({ media: 'real' }));

  // Push-to-talk mode and a shortcut captured from the keyboard in the audio tab.
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('.user-panel-actions .icon-button').length)).toBeGreaterThan(0);
  await click('.user-panel-actions .icon-button');
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('.audio-settings .segmented-option').length)).toBe(2);
  await click('.audio-settings .segmented-option:nth-child(2)');
  await expect.poll(() => textOf('.push-to-talk-status')).toBe('The shortcut is registered in the desktop app.');
  expect(await textOf('.push-to-talk-capture')).toBe('Alt + Shift + V');
  await click('.push-to-talk-capture');
  await expect.poll(() => textOf('.push-to-talk-capture')).toBe('Press the key combination now...');
  await page.keyboard.press('Control+Shift+KeyP');
  await expect.poll(() => textOf('.push-to-talk-capture')).toBe('Ctrl + Shift + P');
  await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('parlint-settings') ?? '{}').state?.pushToTalkShortcut)).toBe(
    'CommandOrControl+Shift+P',
  );
  await expect.poll(() => textOf('.push-to-talk-status')).toBe('The shortcut is registered in the desktop app.');
  await click('.settings-close');

  // Join a voice room: in push-to-talk mode the microphone stays closed until the key is held.
  await expect.poll(() => page.evaluate(() => document.querySelectorAll('.channel-row.is-voice').length)).toBeGreaterThan(0);
  await click('.channel-row.is-voice');
  await expect.poll(async () => (await report()).publications, { timeout: 30_000 }).toBe(1);
  await expect.poll(async () => (await report()).microphoneEnabled).toBe(false);

  await host.display.x('xdotool', ['keydown', 'ctrl+shift+p']);
  await expect.poll(async () => (await report()).microphoneEnabled, { timeout: 20_000 }).toBe(true);
  await host.display.x('xdotool', ['keyup', 'ctrl+shift+p']);
  await expect.poll(async () => (await report()).microphoneEnabled, { timeout: 20_000 }).toBe(false);

  // Once more, to show a second hold works the same way.
  await host.display.x('xdotool', ['keydown', 'ctrl+shift+p']);
  await expect.poll(async () => (await report()).microphoneEnabled, { timeout: 20_000 }).toBe(true);
  await host.display.x('xdotool', ['keyup', 'ctrl+shift+p']);
  await expect.poll(async () => (await report()).microphoneEnabled, { timeout: 20_000 }).toBe(false);
});
