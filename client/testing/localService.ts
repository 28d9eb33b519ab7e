// A real HTTP server on loopback for the REST tests: records every request and answers
// through a handler the test sets.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface RecordedRequest {
  method: string;
  /** Raw path and query as sent, without the origin. */
  url: string;
  authorization: string | null;
  body: unknown;
}

export type Answer = { status: number; body?: unknown } | 'drop';
export type Handler = (request: RecordedRequest) => Answer | Promise<Answer>;

export interface LocalService {
  origin: string;
  requests: RecordedRequest[];
  handle(handler: Handler): void;
  /** Requests whose path starts with `prefix` (after /api). */
  hits(prefix: string): RecordedRequest[];
  close(): Promise<void>;
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
};

function readBody(req: IncomingMessage): Promise<unknown> {
  return new Promise((resolve) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      if (!text) return resolve(undefined);
      try {
        resolve(JSON.parse(text));
      } catch {
        resolve(text);
      }
    });
  });
}

export async function startLocalService(): Promise<LocalService> {
  let handler: Handler = () => ({ status: 404, body: { code: 'test.not_found', message: 'no handler' } });
  const requests: RecordedRequest[] = [];

  const server: Server = createServer(async (req: IncomingMessage, res: ServerResponse) => {
    if (req.method === 'OPTIONS') {
      res.writeHead(204, CORS).end();
      return;
    }
    const recorded: RecordedRequest = {
      method: req.method ?? 'GET',
      url: req.url ?? '/',
      authorization: req.headers.authorization ?? null,
      body: await readBody(req),
    };
    requests.push(recorded);
    const answer = await handler(recorded);
    if (answer === 'drop') {
      req.socket.destroy();
      return;
    }
    const payload = answer.body === undefined ? '' : JSON.stringify(answer.body);
    res.writeHead(answer.status, { ...CORS, ...(payload ? { 'Content-Type': 'application/json' } : {}) }).end(payload);
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    handle: (next) => {
      handler = next;
    },
    hits: (prefix) => requests.filter((r) => r.url.startsWith(`/api${prefix}`)),
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** An unsigned JWT whose `exp` lies `secondsLeft` from now (no `exp` claim when null). */
export function makeToken(secondsLeft: number | null, subject = 'user'): string {
  const encode = (value: object) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const claims = secondsLeft === null ? { sub: subject } : { sub: subject, exp: Math.floor(Date.now() / 1000) + secondsLeft };
  return `${encode({ alg: 'none', typ: 'JWT' })}.${encode(claims)}.sig`;
}
