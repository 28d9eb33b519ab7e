import { expect, test, type Browser, type Page } from '@playwright/test';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { api, startService, type RunningService } from '../support/service';
import { startSignedIn } from '../support/session';

// Two people write 200 messages into one channel while the service is killed outright and
// started again on the same data. Whatever a sender was told was sent must be there, once and in
// order, in both timelines once they have reconnected on their own.
const WEB_ROOT = resolve(import.meta.dirname, '../../dist');
const PER_SENDER = 100;
const KILL_AT = 50;

let service: RunningService;

test.beforeAll(async () => {
  expect(existsSync(join(WEB_ROOT, 'index.html')), 'build the client first (cd client && npm run build)').toBe(true);
  service = await startService({ webRoot: WEB_ROOT, env: { PARLINT_SERVICE_SEED_DEMO: '1' } });
});
test.afterAll(async () => {
  await service?.stop();
});

async function openAs(browser: Browser, username: string): Promise<Page> {
  const account = service.demoAccounts.find((a) => a.username === username)!;
  const login = await api(service.origin)('POST', '/auth/login', { identifier: account.username, password: account.password });
  expect(login.status).toBe(200);
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
  await startSignedIn(context, login.body);
  const page = await context.newPage();
  await page.goto(service.origin + '/');
  await expect(page.locator('.channel-view-title')).toHaveText('general');
  return page;
}

interface SendLog {
  answered: string[];
  /** Not answered, and the author was shown so (the draft stayed with the failure notice). */
  shownFailed: string[];
  /** Not answered and nothing shown: must stay empty unless the message is there. */
  unanswered: string[];
}

const TEST_TEXT = /^[AB]-\d{3}$/;

/** Sends through the composer one after another; `during` runs before the send with that index. */
async function sendAll(page: Page, prefix: string, during: (index: number) => Promise<void>): Promise<SendLog> {
  const log: SendLog = { answered: [], shownFailed: [], unanswered: [] };
  const input = page.locator('.composer-input');
  for (let i = 0; i < PER_SENDER; i++) {
    await during(i);
    const text = `${prefix}-${String(i).padStart(3, '0')}`;
    const isThisSend = (request: { method(): string; url(): string; postData(): string | null }) =>
      request.method() === 'POST' && /\/channels\/[^/]+\/messages$/.test(request.url()) && (request.postData() ?? '').includes(`"${text}"`);
    await expect(input).toBeEnabled();
    await input.fill(text);
    const settled = Promise.race([
      page.waitForEvent('requestfinished', { predicate: isThisSend, timeout: 30_000 }).then(async (request) => (await request.response())?.ok() ?? false),
      page.waitForEvent('requestfailed', { predicate: isThisSend, timeout: 30_000 }).then(() => false),
    ]);
    await input.press('Enter');
    const ok = await settled;
    await expect(input).toBeEnabled();
    if (ok) {
      await expect(input).toHaveValue('');
      log.answered.push(text);
    } else if ((await input.inputValue()) === text) {
      log.shownFailed.push(text);
    } else {
      log.unanswered.push(text);
    }
  }
  return log;
}

/** The test messages of the open timeline in order, read by scrolling the virtual list from top to bottom. */
async function timelineTexts(page: Page): Promise<string[]> {
  return page.evaluate(async () => {
    const scroller = document.querySelector<HTMLElement>('.message-timeline-scroll')!;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const order: string[] = [];
    const seen = new Map<string, string>();
    const collect = () => {
      for (const row of scroller.querySelectorAll<HTMLElement>('.message-row[data-message-id]')) {
        const id = row.dataset.messageId!;
        if (seen.has(id)) continue;
        seen.set(id, row.querySelector('.message-text')?.textContent?.trim() ?? '');
        order.push(id);
      }
    };
    // Rows drawn for the whole visible band: the list has caught up with the scroll position.
    const covered = () => {
      const view = scroller.getBoundingClientRect();
      const rows = [...scroller.querySelectorAll<HTMLElement>('.message-row')].map((r) => r.getBoundingClientRect());
      return rows.length > 0 && Math.min(...rows.map((r) => r.top)) <= view.top + 1 && Math.max(...rows.map((r) => r.bottom)) >= view.bottom - 1;
    };
    scroller.scrollTop = 0;
    for (;;) {
      for (let i = 0; i < 120 && !covered(); i++) await frame();
      collect();
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) break;
      scroller.scrollTop += Math.max(40, Math.floor(scroller.clientHeight * 0.6));
      await frame();
    }
    return order.map((id) => seen.get(id)!);
  }).then((texts) => texts.filter((text) => TEST_TEXT.test(text)));
}

test('a service killed mid-conversation loses nothing it answered and doubles nothing', async ({ browser }) => {
  test.setTimeout(300_000);
  const a = await openAs(browser, 'demo');
  const b = await openAs(browser, 'demo.friend');

  // Killed while both write; A's next three sends meet the dead service, then it comes back.
  const [logA, logB] = await Promise.all([
    sendAll(a, 'A', async (i) => {
      if (i === KILL_AT) await service.kill();
      if (i === KILL_AT + 3) await service.restart();
    }),
    sendAll(b, 'B', async () => undefined),
  ]);

  const answered = [...logA.answered, ...logB.answered];
  const failedShown = [...logA.shownFailed, ...logB.shownFailed];
  const unanswered = [...logA.unanswered, ...logB.unanswered];
  // The kill cut at least one send off, and most went through.
  expect(failedShown.length + unanswered.length).toBeGreaterThan(0);
  expect(answered.length).toBeGreaterThan(PER_SENDER);

  // What the restarted service holds, in its order.
  const token = (await api(service.origin)('POST', '/auth/login', { identifier: 'demo', password: service.demoAccounts[0].password })).body.accessToken;
  const call = api(service.origin, token);
  const servers = (await call('GET', '/servers')).body as { id: string }[];
  let channelId = '';
  for (const server of servers) {
    const general = ((await call('GET', `/servers/${server.id}/channels`)).body as { id: string; name: string }[]).find((c) => c.name === 'general');
    if (general) channelId = general.id;
  }
  expect(channelId).not.toBe('');
  const stored: string[] = [];
  let before: string | null = null;
  for (;;) {
    const page = await call('GET', `/channels/${channelId}/messages?limit=100${before ? `&before=${before}` : ''}`);
    expect(page.status).toBe(200);
    const messages = page.body.messages as { id: string; content: string }[];
    stored.unshift(...messages.map((m) => m.content));
    if (!page.body.hasMore || messages.length === 0) break;
    before = messages[0].id;
  }
  const storedTests = stored.filter((text) => TEST_TEXT.test(text));
  expect(new Set(storedTests).size, 'nothing is stored twice').toBe(storedTests.length);
  for (const text of answered) expect(storedTests, `${text} was answered`).toContain(text);
  for (const text of unanswered) expect(storedTests, `${text} failed without a notice`).toContain(text);
  // Each sender's messages keep the order they were sent in.
  for (const prefix of ['A', 'B']) {
    const mine = storedTests.filter((text) => text.startsWith(prefix));
    expect(mine).toEqual([...mine].sort());
  }

  // Both people see exactly what is stored, in the same order, once they are back on their own.
  for (const page of [a, b]) {
    await expect(page.locator('.message-row', { hasText: storedTests.at(-1)! })).toHaveCount(1);
    await expect.poll(() => timelineTexts(page), { timeout: 60_000 }).toEqual(storedTests);
  }
  console.log(
    `kill test: answered ${answered.length}, present ${storedTests.length}, failed shown ${failedShown.length} ` +
      `(of them present ${failedShown.filter((t) => storedTests.includes(t)).length}), unanswered without notice ${unanswered.length}, doubled 0`,
  );
});
