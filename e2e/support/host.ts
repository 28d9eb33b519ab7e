// Runs the real desktop host under its own X display and drives it through its DevTools endpoint.
import { chromium, type Browser, type CDPSession, type Page } from '@playwright/test';
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// What the host's start-up script gives the page.
declare global {
  interface Window {
    __PARLINT_HOST__?: {
      invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
      call(operation: string, args?: Record<string, unknown>): Promise<unknown>;
      listen(event: string, handler: (payload: unknown) => void): () => void;
    };
  }
}
export const HOST_BIN = resolve(process.env.PARLINT_HOST_BIN ?? resolve(import.meta.dirname, '../../build/host/parlint'));

/** Polls `probe` until it returns something other than undefined/false; fails with `what` after the timeout. */
export async function waitFor<T>(what: string, probe: () => Promise<T | undefined | false> | T | undefined | false, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let lastError: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value as T;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ''}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

function stopProcess(child: ChildProcess | undefined, group = false): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return Promise.resolve();
  return new Promise((done) => {
    const timer = setTimeout(() => {
      try {
        if (group) process.kill(-child.pid!, 'SIGKILL');
        else child.kill('SIGKILL');
      } catch {
        /* already gone */
      }
    }, 5000);
    child.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    try {
      if (group) process.kill(-child.pid!, 'SIGTERM');
      else child.kill('SIGTERM');
    } catch {
      clearTimeout(timer);
      done();
    }
  });
}

/** An Xvfb display of our own, optionally with a window manager and a tray host. */
export class Display {
  private extras: ChildProcess[] = [];
  private constructor(readonly name: string, private readonly xvfb: ChildProcess) {}

  static async start(): Promise<Display> {
    // -noreset: the probes below (xdotool, xwininfo, xprop) connect and leave; when one of them is the
    // last client, Xvfb would reset the server and cut off a program that is just connecting.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    const number = await new Promise<string>((resolveNumber, reject) => {
      let text = '';
      const pipe = xvfb.stdio[3]!;
      pipe.on('data', (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes('\n')) resolveNumber(text.trim());
      });
      xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
    });
    return new Display(`:${number}`, xvfb);
  }

  env(): Record<string, string> {
    return { DISPLAY: this.name };
  }

  async x(tool: string, args: string[]): Promise<string> {
    const { stdout } = await run(tool, args, { env: { ...process.env, DISPLAY: this.name } });
    return stdout;
  }

  async windowsByClass(className: string): Promise<string[]> {
    try {
      return (await this.x('xdotool', ['search', '--class', className])).split('\n').filter(Boolean);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
  }

  async mapState(window: string): Promise<string> {
    const info = await this.x('xwininfo', ['-id', window]);
    return /Map State: (\w+)/.exec(info)?.[1] ?? 'unknown';
  }

  /** A private session bus for this display's programs; resolves to its address. */
  async startSessionBus(): Promise<string> {
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address'], { stdio: ['ignore', 'pipe', 'ignore'] });
    this.extras.push(bus);
    return new Promise<string>((resolveAddress, reject) => {
      let text = '';
      bus.stdout!.on('data', (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes('\n')) resolveAddress(text.split('\n')[0].trim());
      });
      bus.once('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
    });
  }

  /** A desktop keyring on the given session, unlocked with `password` (its login collection is the default one). */
  async startKeyring(env: Record<string, string>, password: string): Promise<void> {
    const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--components=secrets', '--unlock'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
    this.extras.push(keyring);
    keyring.stdin!.end(password);
    // Asking the keyring before it owns its name would have the bus start another one (locked).
    await waitFor('the keyring on the bus', async () => {
      const { stdout } = await run(
        'dbus-send',
        ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'],
        { env },
      );
      return stdout.includes('boolean true');
    });
    await waitFor('the keyring\'s default collection', async () => {
      const { stdout } = await run(
        'dbus-send',
        ['--session', '--print-reply', '--dest=org.freedesktop.secrets', '/org/freedesktop/secrets', 'org.freedesktop.Secret.Service.ReadAlias', 'string:default'],
        { env },
      );
      return stdout.includes('/org/freedesktop/secrets/collection/');
    });
  }

  async startWindowManager(): Promise<void> {
    this.extras.push(spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: this.name }, stdio: 'ignore' }));
    // openbox marks the root window with its check window once it manages the screen.
    await waitFor('the window manager', async () => (await this.x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'));
  }

  async startTrayHost(): Promise<void> {
    const args = ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '120', '--heighttype', 'pixel', '--height', '32', '--SetDockType', 'false', '--expand', 'false'];
    // A tray host that dies while starting up is started again once.
    for (let attempt = 1; ; attempt++) {
      const trayer = spawn('trayer', args, { env: { ...process.env, DISPLAY: this.name }, stdio: ['ignore', 'ignore', 'pipe'] });
      this.extras.push(trayer);
      // What the tray host says on its way out is the only clue when it fails to come up.
      let said = '';
      trayer.stderr!.on('data', (chunk: Buffer) => (said += chunk.toString()));
      const outcome = await waitFor('the tray host window', async () => {
        if (trayer.exitCode !== null || trayer.signalCode !== null) return 'ended';
        for (const w of await this.windowsByClass('trayer')) if ((await this.mapState(w)) === 'IsViewable') return 'up';
        return undefined;
      }, 30_000).catch(async (error: unknown) => {
        // What the display holds tells a tray host that never mapped from one the window manager never let map.
        const windows = await this.windowsByClass('trayer');
        const states = await Promise.all(windows.map(async (w) => `${w}: ${await this.mapState(w).catch(() => 'gone')}`));
        const managers = this.extras.filter((p) => p.spawnargs[0] === 'openbox').map((p) => (p.exitCode === null ? 'running' : `ended ${p.exitCode}`));
        throw new Error(
          `${String(error)}; trayer said: ${said.trim() || 'nothing'}; its windows: ${states.join(', ') || 'none'}; window manager: ${managers.join(', ') || 'none'}`,
        );
      });
      if (outcome === 'up') return;
      if (attempt >= 2) throw new Error(`trayer ended (${trayer.exitCode ?? trayer.signalCode}) twice: ${said.trim()}`);
    }
  }

  async stop(): Promise<void> {
    for (const p of this.extras.reverse()) await stopProcess(p);
    await stopProcess(this.xvfb);
  }
}

export interface HostOptions {
  args?: string[];
  tray?: boolean;
  windowManager?: boolean;
  env?: Record<string, string>;
  /** Origin of this test's service; the host (a test build) gives it to the client and its policy. */
  service?: string;
  /** Starts an unlocked desktop keyring on the host's session bus before the host. */
  keyringPassword?: string;
  /** The executable to start (a copy of the build's, e.g. in an application directory of its own). */
  bin?: string;
}

/** The host process, its display and a Playwright page attached to its web view. */
export class RunningHost {
  private constructor(
    readonly display: Display,
    readonly process: ChildProcess,
    readonly env: Record<string, string>,
    readonly browser: Browser,
    readonly page: Page,
    readonly dataDir: string,
    readonly output: string[],
    readonly devtools: string,
    private readonly crashes: { expected: boolean },
  ) {}

  /** For a test that ends the page's process itself: no crash report in the log. */
  expectPageCrash(): void {
    this.crashes.expected = true;
  }

  static async start(options: HostOptions = {}): Promise<RunningHost> {
    const display = await Display.start();
    const dataDir = mkdtempSync(join(tmpdir(), 'parlint-host-'));
    let child: ChildProcess | undefined;
    try {
      if (options.windowManager) await display.startWindowManager();
      if (options.tray) await display.startTrayHost();
      // Never the user's own bus (or one autolaunched for this display): notifications stay in the test.
      const bus = await display.startSessionBus();
      const port = await freePort();
      const runtime = join(dataDir, 'run');
      mkdirSync(runtime, { mode: 0o700 });
      const env: Record<string, string> = {
        ...(process.env as Record<string, string>),
        ...display.env(),
        HOME: dataDir,
        XDG_DATA_HOME: join(dataDir, 'data'),
        XDG_CONFIG_HOME: join(dataDir, 'config'),
        XDG_CACHE_HOME: join(dataDir, 'cache'),
        XDG_RUNTIME_DIR: runtime,
        DBUS_SESSION_BUS_ADDRESS: bus,
        QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
        QT_QPA_PLATFORM: 'xcb',
        ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
        ...(options.service ? { PARLINT_TEST_API_ORIGIN: options.service, PARLINT_TEST_WEB_ORIGIN: options.service } : {}),
        ...options.env,
      };
      if (options.keyringPassword !== undefined) await display.startKeyring(env, options.keyringPassword);
      const output: string[] = [];
      child = spawn(options.bin ?? HOST_BIN, options.args ?? [], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
      child.stdout!.on('data', (c: Buffer) => output.push(c.toString()));
      child.stderr!.on('data', (c: Buffer) => output.push(c.toString()));
      const exited = new Promise<never>((_, reject) => child!.once('exit', (code) => reject(new Error(`host exited with ${code}:\n${output.join('')}`))));
      exited.catch(() => undefined);
      const endpoint = `http://127.0.0.1:${port}`;
      await Promise.race([
        exited,
        waitFor('the host page on the DevTools endpoint', async () => {
          const list = (await (await fetch(`${endpoint}/json/list`)).json()) as Array<{ url: string }>;
          return list.some((t) => t.url.startsWith('app://parlint/'));
        }),
      ]);
      const browser = await chromium.connectOverCDP(endpoint, { noDefaults: true });
      const page = await waitFor('the page object', () => browser.contexts()[0]?.pages().find((p) => p.url().startsWith('app://parlint/')));
      // A crash is never what a test asked for: its output goes to the test log, where a "page closed" alone would not say why.
      const started = child;
      const report = (what: string) => process.stderr.write(`!! ${what}\n${output.join('').slice(-16 * 1024)}\n`);
      const crashes = { expected: false };
      page.on('crash', () => crashes.expected || report(`the host's page (host pid ${started.pid}) crashed`));
      started.once('exit', (code, signal) => {
        if (signal && signal !== 'SIGTERM' && signal !== 'SIGKILL') report(`the host (pid ${started.pid}) ended by ${signal}`);
      });
      return new RunningHost(display, child, env, browser, page, dataDir, output, endpoint, crashes);
    } catch (error) {
      await stopProcess(child, true);
      await display.stop();
      rmSync(dataDir, { recursive: true, force: true });
      throw error;
    }
  }

  /** Waits until the client has rendered into #root. */
  async clientReady(): Promise<void> {
    await waitFor('the client to render', () =>
      this.page.evaluate(() => document.readyState === 'complete' && (document.getElementById('root')?.childElementCount ?? 0) > 0),
    );
  }

  async cdp(): Promise<CDPSession> {
    return this.page.context().newCDPSession(this.page);
  }

  /** The X window of the main window (the normal top-level one of our process). */
  async mainWindow(): Promise<string> {
    return waitFor('the main X window', async () => {
      for (const w of await this.display.windowsByClass('com.dorn.parlint.beta')) {
        // The tray icon is a small window of the same class.
        const type = await this.display.x('xprop', ['-id', w, '_NET_WM_WINDOW_TYPE']).catch(() => '');
        const width = Number(/Width: (\d+)/.exec(await this.display.x('xwininfo', ['-id', w]).catch(() => ''))?.[1] ?? 0);
        if (type.includes('_NET_WM_WINDOW_TYPE_NORMAL') && width >= 900) return w;
      }
      return undefined;
    });
  }

  async mapState(): Promise<string> {
    return this.display.mapState(await this.mainWindow());
  }

  async waitForMapState(state: 'IsViewable' | 'IsUnMapped'): Promise<void> {
    await waitFor(`the main window to be ${state}`, async () => (await this.mapState()) === state);
  }

  /** Centre of the tray icon, once the tray host has embedded it. */
  async trayIconCentre(): Promise<{ x: number; y: number }> {
    return waitFor('the tray icon inside the tray host', async () => {
      for (const trayer of await this.display.windowsByClass('trayer')) {
        const tree = await this.display.x('xwininfo', ['-tree', '-id', trayer]);
        for (const line of tree.split('\n')) {
          const m = /^\s+(0x[0-9a-f]+) .*\("parlint" "com\.dorn\.parlint\.beta"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(line);
          if (m) {
            const [, , w, h, x, y] = m;
            if (Number(w) > 1) return { x: Number(x) + Math.floor(Number(w) / 2), y: Number(y) + Math.floor(Number(h) / 2) };
          }
        }
      }
      return undefined;
    });
  }

  /** Waits until a popup menu of the host is on screen; resolves to its X window. */
  async waitForMenu(): Promise<string> {
    const menu = await waitFor('the tray menu', async () => {
      // A popup menu is a top-level window of ours that is neither the main window nor the tray icon.
      const main = Number(await this.mainWindow());
      const tree = await this.display.x('xwininfo', ['-root', '-tree']);
      for (const line of tree.split('\n')) {
        const m = /^ {5}(0x[0-9a-f]+) .*\("parlint" "com\.dorn\.parlint\.beta"\)\s+(\d+)x(\d+)/.exec(line);
        if (m && Number(m[1]) !== main && Number(m[2]) > 1 && (await this.display.mapState(m[1])) === 'IsViewable') return m[1];
      }
      return undefined;
    }).catch(async (error: unknown) => {
      // Which of our windows were there, and what the host said, tell a menu that never opened from one not found.
      const ours = (await this.display.x('xwininfo', ['-root', '-tree']).catch(() => ''))
        .split('\n')
        .filter((line) => line.includes('com.dorn.parlint.beta') || line.includes('trayer'));
      throw new Error(`${String(error)}\nwindows:\n${ours.join('\n')}\nhost output:\n${this.output.join('').slice(-8 * 1024)}`);
    });
    return menu;
  }

  /** Outer geometry of the main window in root coordinates. */
  async geometry(): Promise<{ x: number; y: number; width: number; height: number }> {
    const info = await this.display.x('xwininfo', ['-id', await this.mainWindow()]);
    const num = (label: string) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
    return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
  }

  async clickTrayIcon(button: 1 | 3 = 1): Promise<void> {
    const { x, y } = await this.trayIconCentre();
    await this.display.x('xdotool', ['mousemove', String(x), String(y), 'click', String(button)]);
  }

  /** Calls a host command from the page; resolves to {ok, value} or {ok: false, error} with the host's text. */
  async invoke(command: string, args: Record<string, unknown> = {}): Promise<{ ok: true; value: unknown } | { ok: false; error: string }> {
    return this.page.evaluate(
      async ([c, a]) => {
        try {
          return { ok: true as const, value: await window.__PARLINT_HOST__!.invoke(c, a) };
        } catch (error) {
          return { ok: false as const, error: (error as Error).message };
        }
      },
      [command, args] as const,
    );
  }

  /** Starts the host binary again with the same environment; resolves to its exit status. */
  async launchAgain(args: string[] = []): Promise<number | null> {
    const second = spawn(HOST_BIN, args, { env: this.env, stdio: 'ignore' });
    return new Promise((done) => second.once('exit', (code) => done(code)));
  }

  async stop(): Promise<void> {
    await this.browser.close().catch(() => undefined);
    await stopProcess(this.process, true);
    await this.display.stop();
    rmSync(this.dataDir, { recursive: true, force: true });
  }
}

export const startHost = (options?: HostOptions) => RunningHost.start(options);

export const NOTIFICATION_SERVER = process.env.PARLINT_NOTIFICATION_SERVER ?? join(dirname(HOST_BIN), 'tests', 'parlint-notification-server');

export interface ShownNotification {
  id: number;
  summary: string;
  body: string;
  actions: string[];
}

/**
 * The test notification server on the host's private bus (`--markup`: it reads markup in bodies).
 * Collects what it is asked to show; `invoke` activates a notification as a click would.
 */
export function startNotificationServer(host: RunningHost, args: string[] = []) {
  const child = spawn(NOTIFICATION_SERVER, args, { env: host.env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines: string[] = [];
  let text = '';
  child.stdout!.on('data', (chunk: Buffer) => {
    text += chunk.toString();
    const parts = text.split('\n');
    text = parts.pop()!;
    lines.push(...parts);
  });
  return {
    ready: () => waitFor('the notification server', () => lines.includes('ready')),
    shown: (): ShownNotification[] => lines.filter((l) => l.startsWith('{')).map((l) => JSON.parse(l) as ShownNotification),
    invoke: (id: number, action: string) => void child.stdin!.write(`invoke ${id} ${action}\n`),
    stop: () => {
      child.stdin!.end();
      child.kill();
    },
  };
}

// The host's engine (Chromium 102) lacks what Playwright's visibility checks call, so specs act
// through the DOM and check presence and text.
export const domClick = (h: RunningHost, selector: string) => h.page.$eval(selector, (el) => (el as HTMLElement).click());
export const domCount = (h: RunningHost, selector: string) => h.page.evaluate((sel) => document.querySelectorAll(sel).length, selector);
export async function domType(h: RunningHost, selector: string, text: string) {
  await h.page.$eval(selector, (el) => (el as HTMLInputElement).focus());
  await h.page.keyboard.type(text);
}
