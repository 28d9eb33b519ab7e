// The main window's life under a real X server: hidden start, close to tray, tray toggling, one instance.
import { chromium, expect, test } from '@playwright/test';
import { startHost, waitFor, type RunningHost } from '../support/host';

let host: RunningHost | undefined;
test.afterEach(async () => {
  await host?.stop();
  host = undefined;
});

// Presses at `from`, then moves the pointer to `from + by` (wiggling a pixel so each round is a motion
// event) until `done` holds, and releases. The window manager sometimes lets a move/resize request
// that arrives in the same instant as the press go by (the host asked, see `started`), so the
// gesture is repeated a few times before giving up.
async function dragUntil(
  h: RunningHost,
  what: string,
  from: { x: number; y: number },
  by: { x: number; y: number },
  done: () => Promise<boolean>,
  started: () => Promise<boolean> = async () => true,
) {
  const to = { x: from.x + by.x, y: from.y + by.y };
  for (let attempt = 1; ; attempt++) {
    await h.display.x('xdotool', ['mousemove', String(from.x), String(from.y), 'mousedown', '1']);
    try {
      await waitFor(`${what}: the host to ask the window manager`, started);
      await h.display.x('xdotool', ['mousemove', String(from.x + by.x / 2), String(from.y + by.y / 2)]);
      await waitFor(what, async () => {
        for (const dx of [1, 0]) await h.display.x('xdotool', ['mousemove', String(to.x + dx), String(to.y)]);
        return done();
      }, 4000);
      return;
    } catch (error) {
      if (attempt >= 3) throw error;
    } finally {
      await h.display.x('xdotool', ['mouseup', '1']);
    }
  }
}

const navigationStart = (h: RunningHost) => h.page.evaluate(() => performance.timeOrigin);

test('--hidden keeps the window unmapped while the client runs; the tray icon toggles it', async () => {
  host = await startHost({ args: ['--hidden'], tray: true });
  await host.clientReady(); // the page boots although nothing is on screen
  expect(await host.mapState()).toBe('IsUnMapped');
  expect(await host.page.evaluate(() => window.__PARLINT_HOST__!.call('window:is_visible'))).toBe(false);

  await host.clickTrayIcon();
  await host.waitForMapState('IsViewable');
  expect(await host.page.evaluate(() => window.__PARLINT_HOST__!.call('window:is_visible'))).toBe(true);
  await host.clickTrayIcon();
  await host.waitForMapState('IsUnMapped');

  // Quit, the menu's last item, ends the process while the window is hidden.
  const exited = new Promise<number | null>((r) => host!.process.once('exit', (code) => r(code)));
  await host.clickTrayIcon(3);
  await host.waitForMenu();
  await host.display.x('xdotool', ['key', '--delay', '100', 'Up', 'Return']);
  expect(await exited).toBe(0);
});

test('an argument that only looks like --hidden shows the window', async () => {
  host = await startHost({ args: ['--hidden=1', '--HIDDEN'], tray: true });
  await host.clientReady();
  await host.waitForMapState('IsViewable');
});

test('a close request hides the window and the tray brings the same page back', async () => {
  host = await startHost({ tray: true, windowManager: true });
  await host.clientReady();
  await host.waitForMapState('IsViewable');
  const loadedAt = await navigationStart(host);
  await host.page.evaluate(() => ((window as unknown as { __marker: string }).__marker = 'still here'));

  // The client's close button...
  await host.page.evaluate(() => window.__PARLINT_HOST__!.call('window:close'));
  await host.waitForMapState('IsUnMapped');
  await host.clickTrayIcon(3); // ...then the tray menu's first item, "Parlint'i Göster"
  await host.waitForMenu();
  await host.display.x('xdotool', ['key', '--delay', '100', 'Down', 'Return']);
  await host.waitForMapState('IsViewable');

  // ...and the platform's close shortcut through the window manager.
  const xid = await host.mainWindow();
  await host.display.x('xdotool', ['windowactivate', '--sync', xid]);
  await host.display.x('xdotool', ['key', 'alt+F4']);
  await host.waitForMapState('IsUnMapped');
  await host.clickTrayIcon(1);
  await host.waitForMapState('IsViewable');

  expect(await host.page.evaluate(() => (window as unknown as { __marker?: string }).__marker)).toBe('still here');
  expect(await navigationStart(host)).toBe(loadedAt);
  expect(host.process.exitCode).toBeNull();
});

test("a page whose process dies is loaded again, and the client starts afresh in the same window", async () => {
  host = await startHost();
  await host.clientReady();
  const loadedAt = await navigationStart(host);
  const cdp = await host.cdp();
  host.expectPageCrash();
  void cdp.send('Page.crash').catch(() => undefined); // never answered: the process is gone
  await waitFor('the host to note the ended process', () => host!.output.join('').includes("the page's process ended"));
  expect(host.output.join('')).toContain('loading the app again');

  // The window's page target lives on with a new process; a fresh connection reads it.
  const again = await chromium.connectOverCDP(host.devtools, { noDefaults: true });
  const page = await waitFor('the page', () => again.contexts()[0]?.pages().find((p) => p.url().startsWith('app://parlint/')));
  await waitFor('the client to render again', () =>
    page.evaluate(() => (document.getElementById('root')?.childElementCount ?? 0) > 0).catch(() => false),
  );
  expect(await page.evaluate(() => performance.timeOrigin)).toBeGreaterThan(loadedAt);
  expect(await host.mapState()).toBe('IsViewable');
  expect(host.process.exitCode).toBeNull();
});

test('a second launch hands over to the running window and ends', async () => {
  host = await startHost({ args: ['--hidden'], tray: true });
  await host.clientReady();
  expect(await host.mapState()).toBe('IsUnMapped');
  expect(await host.launchAgain(['--hidden'])).toBe(0); // a start at login changes nothing on screen
  expect(await host.mapState()).toBe('IsUnMapped');
  expect(await host.launchAgain()).toBe(0);
  await host.waitForMapState('IsViewable');
  expect(host.process.exitCode).toBeNull();
});

test('without a tray host --hidden starts minimised', async () => {
  host = await startHost({ args: ['--hidden'], windowManager: true });
  await host.clientReady();
  const xid = await host.mainWindow();
  await waitFor('the window to be iconified', async () => (await host!.display.x('xprop', ['-id', xid, 'WM_STATE'])).includes('Iconic'));
});

test('without a tray host a close request minimises instead of hiding', async () => {
  host = await startHost({ windowManager: true });
  await host.clientReady();
  await host.waitForMapState('IsViewable');
  await host.page.evaluate(() => window.__PARLINT_HOST__!.call('window:close'));
  const xid = await host.mainWindow();
  await waitFor('the window to be iconified', async () => (await host!.display.x('xprop', ['-id', xid, 'WM_STATE'])).includes('Iconic'));
  expect(await host.page.evaluate(() => window.__PARLINT_HOST__!.call('window:is_minimized'))).toBe(true);
  expect(await host.launchAgain()).toBe(0);
  await waitFor('the window to come back', async () => (await host!.display.x('xprop', ['-id', xid, 'WM_STATE'])).includes('Normal'));
});

test('the frameless window tells the window manager its minimum size', async () => {
  host = await startHost({ windowManager: true });
  await host.clientReady();
  await host.waitForMapState('IsViewable');
  const xid = await host.mainWindow();
  expect(await host.display.x('xprop', ['-id', xid, 'WM_NORMAL_HINTS'])).toContain('program specified minimum size: 900 by 600');
});

// Left off because Qt 6.4's X11 backend gives the window manager no time to take over: after
// sending _NET_WM_MOVERESIZE (openbox --debug logs "net_wm_moveresize ... direction 4") Qt treats
// the next pointer event that still reaches the window as "the window manager did not grab" and
// sends _NET_WM_MOVERESIZE_CANCEL (direction 11; qt.qpa.input.devices logs "sending client message
// NET_WM_MOVERESIZE_CANCEL"). xdotool's motion follows the press within a millisecond, usually
// before openbox has grabbed the pointer, so the gesture is cancelled in about three runs of four
// (measured: 1 of 4 and 3 of 5 passed). Neither Qt nor the window manager reports that the grab was
// taken, so there is no condition to wait on without grabbing the pointer ourselves (which would
// itself take the grab from openbox). A human's hand is slower than the round trip; the host's part
// is covered by the minimum-size hint above and by the request the log shows.
test.fixme('the frameless window resizes from its edges, moves from the drag region and keeps its minimum size', async () => {
  host = await startHost({ windowManager: true });
  await host.clientReady();
  await host.waitForMapState('IsViewable');
  const xid = await host.mainWindow();
  expect(await host.display.x('xprop', ['-id', xid, 'WM_NORMAL_HINTS'])).toContain('program specified minimum size: 900 by 600');
  await host.display.x('xdotool', ['windowmove', '--sync', xid, '100', '100']);
  const before = await host.geometry();
  // The grips are computed from where the host believes the window is.
  await waitFor('the host to know the new position', async () => {
    const p = (await host!.page.evaluate(() => window.__PARLINT_HOST__!.call('window:outer_position'))) as { x: number; y: number };
    return p.x === before.x && p.y === before.y;
  });
  expect(before).toMatchObject({ width: 1280, height: 800 });

  // Bottom-right corner grip, dragged 80 px right and 60 px down.
  const corner = { x: before.x + before.width - 2, y: before.y + before.height - 2 };
  await dragUntil(host, 'the window to grow from its corner', corner, { x: 80, y: 60 }, async () => {
    const g = await host!.geometry();
    return g.width >= before.width + 70 && g.height >= before.height + 50;
  });

  // The client's title bar calls start_dragging on mousedown.
  await host.page.evaluate(() => {
    const bar = Object.assign(document.createElement('div'), { id: 'drag-region' });
    Object.assign(bar.style, { position: 'fixed', left: '200px', top: '0', width: '400px', height: '40px', zIndex: '99999', background: '#345' });
    bar.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      (window as unknown as { __drag?: string }).__drag = undefined;
      window.__PARLINT_HOST__!.call('window:start_dragging').then(
        () => ((window as unknown as { __drag: string }).__drag = 'started'),
        (error: Error) => ((window as unknown as { __drag: string }).__drag = error.message),
      );
    });
    document.body.append(bar);
  });
  const start = await host.geometry();
  const grab = { x: start.x + 300, y: start.y + 20 };
  // The move belongs to the window manager once the host has asked for it.
  const dragStarted = async () => {
    const state = await host!.page.evaluate(() => (window as unknown as { __drag?: string }).__drag);
    if (state && state !== 'started') throw new Error(state);
    return state === 'started';
  };
  await dragUntil(host, 'the window to follow the drag region', grab, { x: 120, y: 100 }, async () => {
    const g = await host!.geometry();
    return g.x >= start.x + 100 && g.y >= start.y + 80 && g.width === start.width;
  }, dragStarted);
  await host.page.evaluate(() => document.getElementById('drag-region')?.remove());
});

test('the web view does not zoom', async () => {
  host = await startHost({});
  await host.clientReady();
  const xid = await host.mainWindow();
  await host.page.evaluate(() => {
    const input = Object.assign(document.createElement('input'), { id: 'probe' });
    Object.assign(input.style, { position: 'fixed', left: '10px', top: '10px', zIndex: '99999' });
    document.body.append(input);
  });
  await host.page.evaluate(() => document.getElementById('probe')!.focus());
  await host.display.x('xdotool', ['windowfocus', '--sync', xid]);
  await host.display.x('xdotool', ['mousemove', '--window', xid, '400', '300']);
  await host.display.x('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl']);
  await host.display.x('xdotool', ['key', 'ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'x']);
  // Input is handled in order: once the page has the "x", the zoom attempts are behind us.
  await waitFor('the typed key', () => host!.page.evaluate(() => (document.getElementById('probe') as HTMLInputElement).value === 'x'));
  expect(await host.page.evaluate(() => [window.devicePixelRatio, window.innerWidth])).toEqual([1, 1280]);
});

test('tray menu choices reach every listener of the page', async () => {
  host = await startHost({ tray: true });
  await host.clientReady();
  await host.page.evaluate(async () => {
    const h = window.__PARLINT_HOST__!;
    const seen: unknown[][] = ((window as unknown as { __seen: unknown[][] }).__seen = [[], []]);
    h.listen('parlint://tray-action', (p) => seen[0].push(p));
    h.listen('parlint://tray-action', (p) => seen[1].push(p));
    await h.invoke('sync_tray_menu_state', { isAuthenticated: true, presencePreference: 'online' });
  });
  const seen = () => host!.page.evaluate(() => (window as unknown as { __seen: unknown[][] }).__seen);

  // "Çıkış yap", second from the bottom.
  await host.clickTrayIcon(3);
  await host.waitForMenu();
  await host.display.x('xdotool', ['key', '--delay', '100', 'Up', 'Up', 'Return']);
  await waitFor('the log-out choice', async () => (await seen())[0].length === 1);
  // Status submenu (second item), its third entry "Meşgul".
  await host.clickTrayIcon(3);
  await host.waitForMenu();
  await host.display.x('xdotool', ['key', '--delay', '100', 'Down', 'Down', 'Right', 'Down', 'Down', 'Return']);
  await waitFor('the presence choice', async () => (await seen())[0].length === 2);

  const expected = [
    { kind: 'logout', presence: null },
    { kind: 'setPresence', presence: 'dnd' },
  ];
  expect(await seen()).toEqual([expected, expected]);
});
