// Attachments sent from the real host under Xvfb: the upload goes through the host's transfer command.
import { expect, test } from '@playwright/test';
import { pdfDocument, pngImage } from '../support/files';
import { startHost, type RunningHost } from '../support/host';
import { api, registerUser, startService, type RegisteredUser, type RunningService } from '../support/service';

let service: RunningService;
let host: RunningHost;
let ana: RegisteredUser;
let channelId: string;

test.beforeAll(async () => {
  service = await startService();
  ana = await registerUser(service.origin, { username: 'ana', displayName: 'Ana', password: 'correct horse battery' });
  const server = await api(service.origin, ana.accessToken)('POST', '/servers', { name: 'Files' });
  const channels = await api(service.origin, ana.accessToken)('GET', `/servers/${server.body.id}/channels`);
  channelId = channels.body.find((c: { type: string }) => c.type === 'text').id;
  host = await startHost({ service: service.origin });
  await host.clientReady();
  await host.page.evaluate((s) => {
    localStorage.setItem('accessToken', s.accessToken);
    localStorage.setItem('refreshToken', s.refreshToken);
    localStorage.setItem('user', JSON.stringify(s.user));
    localStorage.setItem('parlint-settings', JSON.stringify({ state: { localePreference: 'en' }, version: 0 }));
  }, ana);
  await host.page.reload();
});

test.afterAll(async () => {
  await host?.stop();
  await service?.stop();
});

// The host's engine is older than Playwright's locators expect: the page is read through evaluate.
const count = (selector: string) => host.page.evaluate((sel) => document.querySelectorAll(sel).length, selector);

/** Drops files made in the page on the channel panel; `sizes` of zeros when no bytes are given. */
function dropOnPanel(files: Array<{ name: string; type: string; base64?: string; size?: number }>) {
  return host.page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const f of list) {
      const bytes = f.base64 ? Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0)) : new Uint8Array(f.size!).map((_, i) => (i * 7) & 0xff);
      transfer.items.add(new File([bytes], f.name, { type: f.type }));
    }
    const panel = document.querySelector('.channel-view')!;
    panel.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    panel.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files);
}

async function send(text: string) {
  await host.page.evaluate((value) => {
    const input = document.querySelector<HTMLTextAreaElement>('.composer-input')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, text);
  await host.page.evaluate(() => document.querySelector<HTMLButtonElement>('.composer-send')!.click());
}

async function lastMessage() {
  const page = await api(service.origin, ana.accessToken)('GET', `/channels/${channelId}/messages?limit=1`);
  return page.body.messages.at(-1);
}

test('an image and a PDF are sent through the host command, and 25 MiB upload with progress events', async () => {
  test.setTimeout(180_000);
  await expect.poll(() => count('.channel-view .composer-input')).toBe(1);
  // Every progress event of the host, as the page hears it.
  await host.page.evaluate(() => {
    const w = window as unknown as { transferEvents: Array<{ transferId: string; loaded: number; total: number }> };
    w.transferEvents = [];
    window.__PARLINT_HOST__!.listen('parlint://transfer-progress', (p) => w.transferEvents.push(p as never));
  });
  const events = () => host.page.evaluate(() => (window as unknown as { transferEvents: Array<{ transferId: string; loaded: number; total: number }> }).transferEvents);

  const image = pngImage(120, 80);
  const pdf = pdfDocument('through the host');
  await dropOnPanel([
    { name: 'sunset.png', type: 'image/png', base64: image.toString('base64') },
    { name: 'report.pdf', type: 'application/pdf', base64: pdf.toString('base64') },
  ]);
  await expect.poll(() => count('.composer-attachment.is-pending')).toBe(2);
  await send('through the host');
  await expect.poll(async () => (await lastMessage())?.content).toBe('through the host');
  const sent = await lastMessage();
  expect(sent.attachments.map((a: { fileName: string; sizeBytes: number }) => [a.fileName, a.sizeBytes])).toEqual([
    ['sunset.png', image.length],
    ['report.pdf', pdf.length],
  ]);
  await expect.poll(() => count('.composer-attachment')).toBe(0);
  // The row shows the image inline from a fresh address.
  await expect
    .poll(() => host.page.evaluate(() => document.querySelector<HTMLImageElement>('.message-attachment.is-image img')?.naturalWidth ?? 0))
    .toBe(120);

  // 25 MiB: the composer shows the bytes moving, the host reports them in steps up to the whole form.
  const before = (await events()).length;
  await dropOnPanel([{ name: 'big.bin', type: 'application/octet-stream', size: 26214400 }]);
  await expect.poll(() => count('.composer-attachment.is-pending')).toBe(1);
  await send('a big one');
  await expect.poll(async () => (await lastMessage())?.content, { timeout: 120_000 }).toBe('a big one');
  const bigEvents = (await events()).slice(before);
  const ids = new Set(bigEvents.map((e) => e.transferId));
  expect(ids.size).toBe(1);
  // How many steps the host reports depends on how the network stack writes the body; they rise to the whole form.
  expect(bigEvents.length).toBeGreaterThan(0);
  const last = bigEvents.at(-1)!;
  expect(last.loaded).toBe(last.total);
  expect(last.total).toBeGreaterThan(26214400);
  for (let i = 1; i < bigEvents.length; i += 1) expect(bigEvents[i].loaded).toBeGreaterThan(bigEvents[i - 1].loaded);
  expect((await lastMessage()).attachments[0].sizeBytes).toBe(26214400);
});
