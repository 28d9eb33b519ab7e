// The real host with a demo-seeded service, its microphone being Chromium's fake capture device
// playing a generated recording; and the page helpers the voice tests share.
import type { Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHost, type RunningHost } from './host';
import { startService, type RunningService } from './service';

/** `synth` is what sox generates for 20 s at 48 kHz (e.g. ['sine', '330', 'vol', '0.4']). */
export async function startVoiceHost(synth: string[]): Promise<{ service: RunningService; host: RunningHost }> {
  const wav = join(mkdtempSync(join(tmpdir(), 'parlint-voice-')), 'input.wav');
  execFileSync('sox', ['-n', '-r', '48000', '-c', '1', '-b', '16', wav, 'synth', '20', ...synth]);
  const service = await startService({ port: 0, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  const host = await startHost({
    service: service.origin,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: `--use-fake-device-for-media-stream --use-file-for-fake-audio-capture=${wav}` },
  });
  await host.clientReady();
  return { service, host };
}

export function voicePage(page: Page) {
  return {
    report: () => page.evaluate(() => (window as any).__parlintVoiceTesting.report()),
    click: (selector: string) => page.$eval(selector, (el) => (el as HTMLElement).click()),
    textOf: (selector: string) => page.evaluate((sel) => document.querySelector(sel)?.textContent ?? null, selector),
  };
}
