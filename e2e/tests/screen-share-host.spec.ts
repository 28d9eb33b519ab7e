// Screen sharing inside the real host: the engine captures the X screen (a moving test pattern
// drawn by a small X client), the media server is stood in for at the room seam.
import { expect, test } from '@playwright/test';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { startService, type RunningService } from '../support/service';
import { HOST_BIN, startHost, waitFor, type RunningHost } from '../support/host';
import { signIn, startSignedIn } from '../support/session';

const PATTERN = process.env.PARLINT_TEST_PATTERN ?? join(dirname(HOST_BIN), 'tests', 'parlint-test-pattern');
const SHOTS = resolve(import.meta.dirname, '../screenshots');

let service: RunningService;
let host: RunningHost;
let pattern: ChildProcess;

test.skip(!existsSync(HOST_BIN) || !existsSync(PATTERN), `build the host and its test helpers first (${HOST_BIN})`);

test.beforeAll(async () => {
  service = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  host = await startHost({ service: service.origin });
  // The pattern fills the strip of the 1600×1000 screen right of the 1280-wide main window.
  pattern = spawn(PATTERN, ['1300', '0', '300', '1000'], { env: { ...process.env, ...host.display.env() }, stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise<void>((shown, failed) => {
    pattern.stdout!.on('data', (chunk: Buffer) => chunk.toString().includes('pattern shown') && shown());
    pattern.once('exit', (code) => failed(new Error(`the test pattern ended with ${code}`)));
  });
  const account = service.demoAccounts[0];
  await startSignedIn(host.page, await signIn(service.origin, account.username, account.password));
  await host.page.reload();
  await host.clientReady();
});
test.afterAll(async () => {
  pattern?.kill();
  await host?.stop();
  await service?.stop();
});

const hook = <T>(body: string) => host.page.evaluate(`(async () => { const h = window.__parlintVoiceTesting; ${body} })()`) as Promise<T>;
const count = (selector: string) => host.page.evaluate((sel) => document.querySelectorAll(sel).length, selector);
const click = (selector: string) => host.page.$eval(selector, (el) => (el as HTMLElement).click());
const clickText = (selector: string, text: string) =>
  host.page.evaluate(
    ([sel, t]) => {
      const target = [...document.querySelectorAll<HTMLElement>(sel)].find((el) => el.textContent?.includes(t));
      target?.click();
      return !!target;
    },
    [selector, text] as const,
  );
interface ShareReport {
  published: boolean;
  settings: { width?: number; height?: number; frameRate?: number; displaySurface?: string };
  contentHint: string;
  readyState: string;
  audio: boolean;
  publishOptions: unknown;
}
const share = () => hook<ShareReport | null>('return h.share();');
const sample = () => hook<number[] | null>('return h.sampleShare({ top: 0.1, bottom: 0.6 });');

test('a share captures the X screen at the chosen preset, is focused in the centre, and ends when stopped', async () => {
  test.setTimeout(120_000);
  const page = host.page;
  await expect.poll(() => page.evaluate(() => '__parlintVoiceTesting' in window)).toBe(true);
  await hook('h.install({ media: "fake", display: "real" });');
  await expect.poll(() => count('.channel-row.is-voice')).toBeGreaterThan(0);
  await click('.channel-row.is-voice');
  await expect.poll(() => count('.voice-control-share:not(:disabled)'), { timeout: 30_000 }).toBe(1);

  // The dialog: the engine captures a whole screen and has no display audio, so it says so and
  // offers no audio switch.
  await click('.voice-control-share');
  await expect.poll(() => count('.share-dialog')).toBe(1);
  expect(await count('.share-note')).toBe(1);
  expect(await count('.share-audio')).toBe(0);
  expect(await clickText('.share-choice', '720p')).toBe(true);
  await expect.poll(() => count('.share-choice.is-active')).toBe(2);
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, 'screen-share-options.png') });

  await click('.share-actions .button.is-primary');
  await expect.poll(async () => (await share())?.published ?? false, { timeout: 30_000 }).toBe(true);
  const live = (await share())!;
  expect(live).toMatchObject({ readyState: 'live', contentHint: 'text', audio: false, publishOptions: { screenShareEncoding: { maxBitrate: 2_500_000, maxFramerate: 30 } } });
  // The 1600×1000 screen scaled into 1280×720 at 30 frames per second.
  expect(live.settings.frameRate).toBe(30);
  expect(live.settings.height).toBeLessThanOrEqual(720);
  expect(live.settings.width).toBeLessThanOrEqual(1280);
  expect(Math.max(live.settings.width ?? 0, live.settings.height ?? 0)).toBeGreaterThan(0);
  expect(await count('.share-dialog')).toBe(0);

  // The picture follows the screen: the pattern's band moves between two samples.
  const first = await sample();
  expect(first?.some((value) => value > 60)).toBe(true);
  await expect.poll(async () => JSON.stringify(await sample()), { timeout: 15_000 }).not.toBe(JSON.stringify(first));

  // Focused in the centre panel, playing.
  await expect.poll(() => count('.screen-share-view video.screen-share-video')).toBe(1);
  await expect.poll(() => page.evaluate(() => document.querySelector<HTMLVideoElement>('.screen-share-video')?.videoWidth ?? 0)).toBeGreaterThan(0);
  await page.screenshot({ path: join(SHOTS, 'screen-share-focused.png') });

  // Stopped from the user panel: unpublished, the capture ended, the view gone.
  await click('.voice-control-share-end');
  await expect.poll(async () => (await share())?.published).toBe(false);
  expect((await share())?.readyState).toBe('ended');
  await expect.poll(() => count('.screen-share-view')).toBe(0);

  // A second share that ends with its surface.
  await click('.voice-control-share');
  await click('.share-actions .button.is-primary');
  await expect.poll(async () => (await share())?.published ?? false, { timeout: 30_000 }).toBe(true);
  await hook('h.endShareSurface();');
  await expect.poll(async () => (await share())?.published).toBe(false);
  await expect.poll(() => count('.screen-share-view')).toBe(0);
  expect(await count('.voice-control-share-end')).toBe(0);
});

test('a capture request from any other origin is refused', async () => {
  const page = host.page;
  // A frame of its own origin inside the page, allowed to ask for display capture.
  await page.evaluate(() => {
    const frame = document.createElement('iframe');
    frame.setAttribute('allow', 'display-capture');
    frame.src = 'data:text/html,<p>other</p>';
    document.body.appendChild(frame);
  });
  const frame = await waitFor('the other frame', () => page.frames().find((f) => f.url().startsWith('data:')));
  const answer = await frame.evaluate(async () => {
    // An opaque origin is no secure context: the engine does not even offer it capture.
    if (!navigator.mediaDevices?.getDisplayMedia) return 'no capture offered';
    try {
      const stream = await navigator.mediaDevices.getDisplayMedia({ video: true });
      stream.getTracks().forEach((track) => track.stop());
      return 'granted';
    } catch (error) {
      return (error as Error).name;
    }
  });
  expect(answer).not.toBe('granted');
  // The app's own origin still captures afterwards.
  expect(await page.evaluate(() => navigator.mediaDevices.getDisplayMedia({ video: true }).then((stream) => (stream.getTracks().forEach((t) => t.stop()), 'granted')))).toBe('granted');
});
