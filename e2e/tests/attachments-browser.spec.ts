import { expect, test, type Browser, type Page } from '@playwright/test';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pdfDocument, pngImage } from '../support/files';
import { startService, type RunningService } from '../support/service';
import { startSignedIn, type StoredSession, signInDemoAccounts } from '../support/session';

// Two people in Debian's Chromium against the real stand-in service and its object storage.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const SHOTS = resolve(import.meta.dirname, '../screenshots');

let service: RunningService;
const sessions: Record<string, StoredSession> = {};

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  service = await startService({ webRoot: WEB_ROOT, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
  Object.assign(sessions, await signInDemoAccounts(service));
});
test.afterAll(async () => {
  await service?.stop();
});

async function openAs(browser: Browser, username: string, locale: 'en' | 'tr') {
  const context = await browser.newContext({ viewport: { width: 900, height: 600 }, acceptDownloads: true });
  await startSignedIn(context, sessions[username], locale);
  const page = await context.newPage();
  await page.goto(service.origin + '/');
  await expect(page.locator('.channel-view-title')).toHaveText('general');
  return { context, page };
}

const texts = {
  en: { viewer: 'Image preview: sunset.png', download: 'Download', started: 'Download started' },
  tr: { viewer: 'Görsel önizlemesi: sunset.png', download: 'İndir', started: 'İndirme başlatıldı' },
} as const;

/** Drags files over an element as the system's file manager would; `drop()` lets go of them there. */
async function dragFiles(page: Page, selector: string, files: Array<{ name: string; type: string; base64: string }>) {
  await page.evaluate(
    ({ selector, files }) => {
      const transfer = new DataTransfer();
      for (const f of files) transfer.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name, { type: f.type }));
      (window as unknown as { dragged: DataTransfer }).dragged = transfer;
      document.querySelector(selector)!.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    },
    { selector, files },
  );
  return {
    /** Whether the page took the drop (so the window did not open the file). */
    drop: () =>
      page.evaluate((sel) => {
        const dataTransfer = (window as unknown as { dragged: DataTransfer }).dragged;
        const event = new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer });
        document.querySelector(sel)!.dispatchEvent(event);
        return event.defaultPrevented;
      }, selector),
  };
}

for (const locale of ['en', 'tr'] as const) {
  test(`an image and a PDF travel with a message; the other user views the image and saves the PDF (${locale})`, async ({ browser }) => {
    test.setTimeout(120_000);
    const image = pngImage(480, 320);
    const pdf = pdfDocument(`report for ${locale}`);
    const { context: contextA, page: a } = await openAs(browser, 'demo', locale);
    const { context: contextB, page: b } = await openAs(browser, 'demo.friend', locale);

    // A drop outside any drop zone is refused by the page: the window never opens the file.
    const stray = await dragFiles(a, '.server-dock', [{ name: 'x.txt', type: 'text/plain', base64: 'eA==' }]);
    expect(await stray.drop()).toBe(true);
    await expect(a.locator('.channel-drop-overlay')).toHaveCount(0);
    await expect(a.locator('.composer-attachment')).toHaveCount(0);

    // The image by the attach button, the PDF dropped on the channel panel.
    await a.locator('.composer-file-input').setInputFiles({ name: 'sunset.png', mimeType: 'image/png', buffer: image });
    const dragged = await dragFiles(a, '.message-timeline', [{ name: 'report.pdf', type: 'application/pdf', base64: pdf.toString('base64') }]);
    await expect(a.locator('.channel-drop-overlay')).toBeVisible();
    expect(await dragged.drop()).toBe(true);
    await expect(a.locator('.channel-drop-overlay')).toHaveCount(0);
    await expect(a.locator('.composer-attachment-name')).toHaveText(['sunset.png', 'report.pdf']);

    // The storage holds the first upload until the composer was photographed mid-way.
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    await contextA.route('**/storage/upload', async (route) => {
      await held;
      await route.continue();
    });
    const input = a.locator('.composer-input');
    await input.fill(`files ${locale}`);
    await input.press('Enter');
    await expect(a.locator('.composer-attachment.is-uploading .transfer-text')).toHaveText(/ · \d+%$/);
    await expect(a.locator('.composer-attachment.is-pending')).toHaveCount(1);
    await a.screenshot({ path: join(SHOTS, `attachments-composer-progress-${locale}.png`) });
    release();
    await expect(a.locator('.composer-attachment')).toHaveCount(0);
    await expect(input).toHaveValue('');

    // B sees the image inline through a fresh signed address.
    const row = b.locator('.message-row', { hasText: `files ${locale}` });
    const inline = row.locator('.message-attachment.is-image img');
    await expect.poll(() => inline.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(480);
    await expect(inline).toHaveAttribute('src', /\/storage\/objects\/attachments\/[^?]+\?expires=\d+&signature=/);
    await expect(row.locator('.message-attachment.is-file .message-attachment-name')).toHaveText('report.pdf');

    await row.locator('.message-attachment.is-image').click();
    const viewer = b.getByRole('dialog', { name: texts[locale].viewer });
    await expect.poll(() => viewer.locator('img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(480);
    expect(await b.evaluate(() => document.body.style.overflow)).toBe('hidden');
    await b.screenshot({ path: join(SHOTS, `attachments-viewer-${locale}.png`) });
    await b.keyboard.press('Escape');
    await expect(viewer).toHaveCount(0);
    expect(await b.evaluate(() => document.body.style.overflow)).toBe('');

    const download = b.waitForEvent('download');
    await row.locator('.message-attachment.is-file').getByRole('button', { name: texts[locale].download }).click();
    const saved = await download;
    expect(saved.suggestedFilename()).toBe('report.pdf');
    expect(readFileSync((await saved.path())!).equals(pdf)).toBe(true);
    await expect(b.locator('.toast-stack')).toContainText(texts[locale].started);

    await contextA.close();
    await contextB.close();
  });
}
