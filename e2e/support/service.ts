// Starts the real stand-in service for end-to-end tests, plus small REST helpers.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..', '..');

export interface ServiceOptions {
  port?: number;
  webRoot?: string;
  env?: Record<string, string>;
  dataDir?: string;
  /** More command-line options of the service (e.g. --public-origin). */
  args?: string[];
}

export interface RunningService {
  origin: string;
  dataDir: string;
  /** Accounts the service printed when it seeded demo data (env PARLINT_SERVICE_SEED_DEMO=1) on first start. */
  demoAccounts: { username: string; password: string }[];
  stop(): Promise<void>;
  restart(): Promise<void>;
  /** Kills the process outright (SIGKILL: no shutdown code runs); `restart` brings it back on the same port and data. */
  kill(): Promise<void>;
}

export function serviceBinary(): string {
  const fromEnv = process.env.PARLINT_SERVICE_BIN;
  return fromEnv ? path.resolve(fromEnv) : path.join(repoRoot, 'build', 'service', 'parlint-service');
}

// Children this file stopped or killed on purpose. A service that ends on its own after it started listening is a
// fault (a crash, a sanitiser's report): its output goes to the test log, and stopping it fails the test file.
const endedOnPurpose = new WeakSet<ChildProcess>();
const endedOnItsOwn = new WeakMap<ChildProcess, string>();

interface Launched {
  child: ChildProcess;
  origin: string;
  demoAccounts: { username: string; password: string }[];
}

function launch(port: number, dataDir: string, opts: ServiceOptions): Promise<Launched> {
  const args = ['--port', String(port), '--data-dir', dataDir];
  if (opts.webRoot) args.push('--web-root', path.resolve(repoRoot, opts.webRoot));
  if (opts.args) args.push(...opts.args);
  const child = spawn(serviceBinary(), args, {
    env: {
      ...process.env,
      // Cheap password hashing keeps registrations fast; tests never rely on its strength.
      PARLINT_SERVICE_FAST_PASSWORD_HASHING: '1',
      ...opts.env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let out = '';
    let errText = '';
    let listening = false;
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`service did not start in time\n${out}${errText}`));
    }, 15_000);
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m && !listening) {
        listening = true;
        clearTimeout(timer);
        const demoAccounts = [...out.matchAll(/^demo account: (\S+) (\S+)$/gm)].map((d) => ({
          username: d[1],
          password: d[2],
        }));
        resolve({ child, origin: m[1], demoAccounts });
      }
    });
    child.stderr!.on('data', (chunk: Buffer) => {
      errText = (errText + chunk.toString()).slice(-64 * 1024);
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      if (!listening) return reject(new Error(`service exited with ${code ?? signal} before listening\n${out}${errText}`));
      if (endedOnPurpose.has(child)) return;
      const report = `the service (pid ${child.pid}) ended on its own: ${code ?? signal}\n${errText}`;
      endedOnItsOwn.set(child, report);
      process.stderr.write(`!! ${report}\n`);
    });
  });
}

function stopChild(child: ChildProcess): Promise<void> {
  endedOnPurpose.add(child);
  const fault = endedOnItsOwn.get(child);
  if (fault) return Promise.reject(new Error(fault));
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => child.kill('SIGKILL'), 5_000);
    child.once('exit', () => {
      clearTimeout(kill);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

export async function startService(opts: ServiceOptions = {}): Promise<RunningService> {
  const dataDir = opts.dataDir ?? mkdtempSync(path.join(tmpdir(), 'parlint-service-'));
  // A free port by default: tests never take the port a running app uses.
  let { child, origin, demoAccounts } = await launch(opts.port ?? 0, dataDir, opts);
  const port = Number(new URL(origin).port);
  return {
    get origin() {
      return origin;
    },
    dataDir,
    demoAccounts,
    async stop() {
      await stopChild(child);
    },
    async restart() {
      await stopChild(child);
      ({ child, origin } = await launch(port, dataDir, opts));
    },
    async kill() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((resolve) => child.once('exit', resolve));
      endedOnPurpose.add(child);
      child.kill('SIGKILL');
      await exited;
    },
  };
}

export interface ApiResult<T = any> {
  status: number;
  body: T;
}

export type ApiCall = <T = any>(method: string, apiPath: string, body?: unknown) => Promise<ApiResult<T>>;

/** JSON calls against REST base = origin + /api, with the bearer token when given. */
export function api(origin: string, token?: string): ApiCall {
  return async (method, apiPath, body) => {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (token) headers.Authorization = `Bearer ${token}`;
    const res = await fetch(`${origin}/api${apiPath}`, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    let parsed: any;
    try {
      parsed = text ? JSON.parse(text) : null;
    } catch {
      parsed = text;
    }
    return { status: res.status, body: parsed };
  };
}

export interface RegisteredUser {
  accessToken: string;
  refreshToken: string;
  user: { id: string; username: string; displayName: string; email: string };
}

/** Registers an account, accepting every required agreement at its current version. */
export async function registerUser(
  origin: string,
  opts: { username: string; password: string; email?: string; displayName?: string },
): Promise<RegisteredUser> {
  const call = api(origin);
  const catalog = await call('GET', '/legal/catalog');
  const acceptedLegalDocuments = (catalog.body.documents as any[])
    .filter((d) => d.requiredForRegistration)
    .map((d) => ({ slug: d.slug, version: d.version }));
  const res = await call('POST', '/auth/register', {
    username: opts.username,
    displayName: opts.displayName,
    email: opts.email ?? `${opts.username}@example.test`,
    password: opts.password,
    acceptedLegalDocuments,
  });
  if (res.status !== 201 && res.status !== 200) {
    throw new Error(`register ${opts.username} failed: ${res.status} ${JSON.stringify(res.body)}`);
  }
  return res.body as RegisteredUser;
}

/** Registers each name as a user (display name capitalised) with one password; for specs with a small cast. */
export async function registerPeople<N extends string>(origin: string, names: readonly N[], password: string): Promise<Record<N, RegisteredUser>> {
  const people = {} as Record<N, RegisteredUser>;
  for (const name of names) people[name] = await registerUser(origin, { username: name, displayName: name[0].toUpperCase() + name.slice(1), password });
  return people;
}
