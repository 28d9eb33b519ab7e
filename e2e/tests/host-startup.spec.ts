// The real host: embedded client, its security policy, the start-up script and the bridge.
import { expect, test } from '@playwright/test';
import { createServer, type Server } from 'node:http';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { join } from 'node:path';
import { HOST_BIN, startHost, waitFor, type RunningHost } from '../support/host';
import { buildSettings } from '../support/buildSettings';

const DRAG_SOURCE = process.env.PARLINT_DRAG_SOURCE ?? join(dirname(HOST_BIN), 'tests', 'parlint-drag-source');

let host: RunningHost;

test.beforeAll(async () => {
  // A fake capture device; the permission itself is still the host's answer.
  host = await startHost({ env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' } });
  await host.clientReady();
});
test.afterAll(async () => {
  await host?.stop();
});

test('serves the client from the embedded files under its security policy', async () => {
  expect(host.page.url()).toBe('app://parlint/index.html');
  const result = await host.page.evaluate(async () => {
    const get = (path: string) => {
      const xhr = new XMLHttpRequest();
      xhr.open('GET', path, false);
      xhr.send();
      return { status: xhr.status, type: xhr.getResponseHeader('content-type'), text: xhr.responseText };
    };
    const script = document.querySelector<HTMLScriptElement>('script[type=module]')!.src;
    const out: Record<string, unknown> = {
      index: get('/index.html'),
      route: get('/channels/abc/def').text === get('/index.html').text,
      bareRoot: get('/').text === get('/index.html').text,
      script: get(new URL(script).pathname).type,
      favicon: get('/favicon.svg').type,
      csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content'),
      scheme: location.origin,
      secure: window.isSecureContext,
    };
    // Code evaluated by DevTools itself is exempt from the policy; leave its stack first.
    await new Promise((r) => setTimeout(r, 0));
    try {
      // eslint-disable-next-line no-eval -- the page's policy must refuse exactly this
      eval('1 + 1');
      out.eval = 'ran';
    } catch (e) {
      out.eval = (e as Error).name;
    }
    try {
      new Function('return 1')();
      out.fn = 'ran';
    } catch (e) {
      out.fn = (e as Error).name;
    }
    // The smallest valid module: compiling wasm stays allowed.
    const module = await WebAssembly.compile(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    out.wasm = module instanceof WebAssembly.Module;
    return out;
  });
  const index = result.index as { status: number; type: string; text: string };
  expect(index.type).toContain('text/html');
  expect(index.text).toContain('<div id="root"></div>');
  expect(index.text).not.toContain('parlint:csp');
  expect(result).toMatchObject({
    route: true,
    bareRoot: true,
    script: 'text/javascript',
    favicon: 'image/svg+xml',
    scheme: 'app://parlint',
    secure: true,
    eval: 'EvalError',
    fn: 'EvalError',
    wasm: true,
  });
  expect(result.csp).toContain("script-src 'self' 'wasm-unsafe-eval';");
  // Without a test service the page keeps the policy written at build time.
  const api = new URL(buildSettings().PARLINT_API_ORIGIN);
  expect(result.csp).toContain(`connect-src 'self' ${api.origin} ${api.origin.replace(/^http/, 'ws')}`);
});

test('the in-host flag exists before the client script runs', async () => {
  const cdp = await host.cdp();
  await cdp.send('Debugger.enable');
  await cdp.send('Runtime.enable');
  await cdp.send('Debugger.setBreakpointByUrl', { urlRegex: '^app://parlint/assets/index-[^/]*\\.js$', lineNumber: 0, columnNumber: 0 });
  const paused = new Promise<{ callFrames: Array<{ callFrameId: string }> }>((resolve) => cdp.once('Debugger.paused', resolve));
  await cdp.send('Page.reload', {});
  const { callFrames } = await paused;
  const probe = await cdp.send('Debugger.evaluateOnCallFrame', {
    callFrameId: callFrames[0].callFrameId,
    expression: 'JSON.stringify([typeof window.__PARLINT_HOST__, typeof window.__PARLINT_HOST__.invoke, document.getElementById("root").childElementCount])',
    returnByValue: true,
  });
  await cdp.send('Debugger.disable'); // drops every breakpoint and resumes
  await cdp.detach();
  // The client had not rendered yet, and the bridge was already there.
  expect(JSON.parse(probe.result.value as string)).toEqual(['object', 'function', 0]);
  await host.clientReady();
});

test('the app origin gets microphone access without a prompt that could hang', async () => {
  const result = await host.page.evaluate(async () => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const tracks = stream.getAudioTracks().map((t) => t.readyState);
    stream.getTracks().forEach((t) => t.stop());
    return tracks;
  });
  expect(result).toEqual(['live']);
});

test('the bridge refuses unknown commands, bad arguments and operations outside the grant', async () => {
  const result = await host.page.evaluate(async () => {
    const h = window.__PARLINT_HOST__!;
    const failure = (p: Promise<unknown>) => p.then(() => 'resolved', (e: Error) => e.message);
    return {
      unknown: await failure(h.invoke('open_external_url_now', {})),
      wrongCase: await failure(h.invoke('Sync_Tray_Menu_State', { isAuthenticated: true, presencePreference: 'dnd' })),
      nullArg: await failure(h.invoke('sync_tray_menu_state', { isAuthenticated: true, presencePreference: null })),
      alwaysOnTop: await failure(h.call('window:set_always_on_top', { alwaysOnTop: true })),
      synced: await h.invoke('sync_tray_menu_state', { isAuthenticated: false, presencePreference: 'dnd' }),
      maximized: await h.call('window:is_maximized'),
      title: await h.call('window:title'),
    };
  });
  expect(result).toEqual({
    unknown: 'command open_external_url_now not found',
    wrongCase: 'command Sync_Tray_Menu_State not found',
    nullArg: 'invalid args `presencePreference` for command `sync_tray_menu_state`: expected a string, got null',
    alwaysOnTop: 'window:set_always_on_top not allowed on window "main"',
    synced: null,
    maximized: false,
    title: 'Parlint',
  });
});

test.describe('the page never leaves the app origin', () => {
  let server: Server;
  let hits = 0;
  let origin = '';
  test.beforeAll(async () => {
    server = createServer((_, res) => {
      hits += 1;
      res.end('<h1>elsewhere</h1>');
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    const address = server.address();
    origin = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
  });
  test.afterAll(async () => {
    await new Promise((r) => server.close(r));
  });

  // Starts the attempt, then waits for the engine to settle the navigation it asked for.
  async function attempt(start: () => Promise<void>) {
    const cdp = await host.cdp();
    await cdp.send('Page.enable');
    const stopped = new Promise((resolve) => cdp.once('Page.frameStoppedLoading', resolve));
    await host.page.evaluate(() => ((window as unknown as { __marker: number }).__marker = 7));
    await start();
    await stopped;
    await cdp.detach();
    expect(host.page.url()).toBe('app://parlint/index.html');
    expect(await host.page.evaluate(() => (window as unknown as { __marker?: number }).__marker)).toBe(7);
  }

  test('links, address changes and new windows are refused', async () => {
    await attempt(() => host.page.evaluate((to) => void (location.href = `${to}/page`), origin));
    await attempt(() => host.page.evaluate(() => location.assign('app://other/x')));
    // A link opened with the middle button or a modifier asks for a new window.
    await host.page.evaluate((to) => {
      const a = Object.assign(document.createElement('a'), { href: `${to}/link`, textContent: 'away', id: 'away' });
      Object.assign(a.style, { position: 'fixed', left: '300px', top: '300px', zIndex: '99999', padding: '20px', background: 'red' });
      document.body.append(a);
    }, origin);
    await host.page.mouse.click(310, 310, { button: 'middle' });
    await host.page.keyboard.down('Control');
    await host.page.mouse.click(310, 310);
    await host.page.keyboard.up('Control');
    // Playwright's own evaluate waits for popups, so window.open goes through raw DevTools.
    const cdp = await host.cdp();
    const opened = await cdp.send('Runtime.evaluate', { expression: `String(window.open(${JSON.stringify(origin + '/popup')}))`, returnByValue: true });
    await cdp.detach();
    expect(opened.result.value).toBe('null');
    const targets = (await (await fetch(`${host.devtools}/json/list`)).json()) as Array<{ type: string; url: string }>;
    expect(targets.filter((t) => t.type === 'page').map((t) => t.url)).toEqual(['app://parlint/index.html']);
    expect(host.page.url()).toBe('app://parlint/index.html');
    await host.page.evaluate(() => document.getElementById('away')?.remove());
    expect(hits).toBe(0);
  });

  test('dropping a file on the window does not navigate; a page that takes drops gets the file', async () => {
    const file = join(host.dataDir, 'dropped.txt');
    writeFileSync(file, 'hello');
    // A real drag through the X server, from a small Qt window at the top-left corner.
    const xid = await host.mainWindow();
    await host.display.x('xdotool', ['windowmove', '--sync', xid, '300', '100']);
    const source = spawn(DRAG_SOURCE, [file], { env: { ...process.env, ...host.display.env() }, stdio: ['ignore', 'pipe', 'inherit'] });
    let said = '';
    source.stdout!.on('data', (c: Buffer) => (said += c.toString()));
    const finishedDrags = () => said.split('drag finished').length - 1;
    const dragOnce = async () => {
      const before = finishedDrags();
      for (const step of [['mousemove', '80', '80'], ['mousedown', '1'], ['mousemove', '120', '90'], ['mousemove', '400', '200'], ['mousemove', '700', '400']])
        await host.display.x('xdotool', step);
      // Moving on until the page has seen the drag hover, so the window knows its answer at release.
      const over = await host.page.evaluate(() => (window as unknown as { __over: number }).__over);
      for (let i = 1; ; i++) {
        await host.display.x('xdotool', ['mousemove', String(700 + (i % 20)), '400']);
        if ((await host.page.evaluate(() => (window as unknown as { __over: number }).__over)) >= over + 3) break;
        if (i > 200) throw new Error('the drag never reached the page');
      }
      await host.display.x('xdotool', ['mouseup', '1']);
      await waitFor('the drag to finish', () => finishedDrags() > before);
      await host.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    };
    try {
      await waitFor('the drag source', async () => {
        if (!said.includes('ready')) return false;
        const found = (await host.display.x('xdotool', ['search', '--name', '^parlint-drag-source$']).catch(() => '')).trim();
        return found !== '' && (await host.display.mapState(found.split('\n')[0])) === 'IsViewable';
      });
      const cdp = await host.cdp();
      await cdp.send('Page.enable');
      const requested: string[] = [];
      cdp.on('Page.frameRequestedNavigation', (e) => requested.push(e.url));
      await host.page.evaluate(() => {
        (window as unknown as { __marker: number }).__marker = 9;
        const seen: string[] = ((window as unknown as { __drag: string[] }).__drag = []);
        (window as unknown as { __over: number }).__over = 0;
        window.addEventListener('dragover', (e) => {
          if (e.dataTransfer?.types.includes('Files')) (window as unknown as { __over: number }).__over += 1;
        });
        window.addEventListener('dragenter', (e) => {
          if (e.dataTransfer?.types.includes('Files')) (window as unknown as { __over: number }).__over += 1;
        });
        window.addEventListener('drop', (e) => seen.push(`drop:${[...(e.dataTransfer?.files ?? [])].map((f) => f.name).join(',')}`));
      });

      await dragOnce(); // nobody on the page takes it (the page's own guard refuses it)
      await host.page.evaluate(() => {
        // Taken as the app's drop zones take files: before the event reaches the window's guard.
        document.addEventListener('dragover', (e) => {
          e.preventDefault();
          if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
        });
        document.addEventListener('drop', (e) => e.preventDefault());
      });
      await dragOnce(); // the page takes it
      await cdp.detach();

      // Both drags reached the page (dragOnce waits for that); only the second one was taken. The drop reaches the
      // page's process on its own channel, after the source has heard the drag finish: waited for, not assumed.
      const drops = () => host.page.evaluate(() => (window as unknown as { __drag: string[] }).__drag);
      await waitFor('the drop on the page', async () => (await drops()).length > 0);
      expect(await drops()).toEqual(['drop:dropped.txt']);
      expect(requested).toEqual([]);
      expect(host.page.url()).toBe('app://parlint/index.html');
      expect(await host.page.evaluate(() => (window as unknown as { __marker?: number }).__marker)).toBe(9);
    } finally {
      source.kill();
    }
  });
});
