// A small real SignalR endpoint (JSON protocol over WebSockets) for the hub tests:
// negotiate, handshake, invocations with completions, server events, dropped
// connections, plus a few REST answers. Written on node:http with its own framing.
import { createHash } from 'node:crypto';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';

const RS = '\u001e';
const WS_GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

export interface HubCall {
  connection: number;
  method: string;
  args: unknown[];
}

export interface RestCall {
  method: string;
  path: string;
  authorization: string | undefined;
  body: unknown;
}

type RestHandler = (call: RestCall) => { status?: number; body?: unknown } | undefined;

interface Client {
  id: number;
  socket: Socket;
  buffer: Buffer;
  text: string;
  handshaken: boolean;
}

export interface HubEndpoint {
  origin: string;
  hubUrl: string;
  calls: HubCall[];
  restCalls: RestCall[];
  /** Tokens the hub accepts; others get 401 on negotiate. */
  acceptedTokens: Set<string>;
  /** While set, negotiate waits for it. */
  negotiateGate: Promise<void> | null;
  rest: Map<string, RestHandler>;
  /** Negotiate requests seen, refused ones included. */
  negotiations: number;
  /** Invocations answered with a hub error, as "Method arg". */
  refused: Set<string>;
  openConnections(): number[];
  send(target: string, ...args: unknown[]): void;
  dropAll(): void;
  close(): Promise<void>;
}

function frame(text: string): Buffer {
  const payload = Buffer.from(text, 'utf8');
  const length = payload.length;
  const head =
    length < 126
      ? Buffer.from([0x81, length])
      : length < 65536
        ? Buffer.from([0x81, 126, length >> 8, length & 0xff])
        : (() => {
            const b = Buffer.alloc(10);
            b[0] = 0x81;
            b[1] = 127;
            b.writeBigUInt64BE(BigInt(length), 2);
            return b;
          })();
  return Buffer.concat([head, payload]);
}

/** Parses complete client frames from the buffer; returns [opcode, payload] pairs and the rest. */
function parseFrames(buffer: Buffer): { frames: [number, Buffer][]; rest: Buffer } {
  const frames: [number, Buffer][] = [];
  let offset = 0;
  for (;;) {
    if (buffer.length - offset < 2) break;
    const opcode = buffer[offset] & 0x0f;
    let length = buffer[offset + 1] & 0x7f;
    const masked = (buffer[offset + 1] & 0x80) !== 0;
    let at = offset + 2;
    if (length === 126) {
      if (buffer.length < at + 2) break;
      length = buffer.readUInt16BE(at);
      at += 2;
    } else if (length === 127) {
      if (buffer.length < at + 8) break;
      length = Number(buffer.readBigUInt64BE(at));
      at += 8;
    }
    const maskAt = at;
    if (masked) at += 4;
    if (buffer.length < at + length) break;
    const payload = Buffer.from(buffer.subarray(at, at + length));
    if (masked) for (let i = 0; i < payload.length; i += 1) payload[i] ^= buffer[maskAt + (i % 4)];
    frames.push([opcode, payload]);
    offset = at + length;
  }
  return { frames, rest: buffer.subarray(offset) };
}

function bearer(req: IncomingMessage, url: URL): string | null {
  const header = req.headers.authorization;
  if (header?.startsWith('Bearer ')) return header.slice(7);
  return url.searchParams.get('access_token');
}

async function readBody(req: IncomingMessage): Promise<unknown> {
  const chunks: Buffer[] = [];
  for await (const chunk of req) chunks.push(chunk as Buffer);
  const text = Buffer.concat(chunks).toString('utf8');
  if (!text) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function startHubEndpoint(): Promise<HubEndpoint> {
  const clients = new Map<number, Client>();
  let nextId = 0;

  const endpoint: HubEndpoint = {
    origin: '',
    hubUrl: '',
    calls: [],
    restCalls: [],
    acceptedTokens: new Set(),
    negotiateGate: null,
    rest: new Map(),
    refused: new Set(),
    negotiations: 0,
    openConnections: () => [...clients.values()].filter((c) => c.handshaken).map((c) => c.id),
    send: (target, ...args) => {
      const text = JSON.stringify({ type: 1, target, arguments: args }) + RS;
      for (const client of clients.values()) if (client.handshaken) client.socket.write(frame(text));
    },
    dropAll: () => {
      for (const client of clients.values()) client.socket.destroy();
      clients.clear();
    },
    close: async () => {
      endpoint.dropAll();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };

  const cors = (res: ServerResponse, req: IncomingMessage) => {
    res.setHeader('Access-Control-Allow-Origin', req.headers.origin ?? '*');
    res.setHeader('Access-Control-Allow-Credentials', 'true');
    res.setHeader('Access-Control-Allow-Headers', 'authorization, content-type, x-requested-with, x-signalr-user-agent');
    res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
  };
  const json = (res: ServerResponse, status: number, body: unknown) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(body === undefined ? '' : JSON.stringify(body));
  };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    cors(res, req);
    if (req.method === 'OPTIONS') {
      res.writeHead(204);
      res.end();
      return;
    }
    if (url.pathname === '/hubs/chat/negotiate') {
      endpoint.negotiations += 1;
      if (endpoint.negotiateGate) await endpoint.negotiateGate;
      const token = bearer(req, url);
      if (!token || !endpoint.acceptedTokens.has(token)) {
        res.writeHead(401);
        res.end();
        return;
      }
      nextId += 1;
      json(res, 200, {
        negotiateVersion: 1,
        connectionId: `c${nextId}`,
        connectionToken: `t${nextId}`,
        availableTransports: [{ transport: 'WebSockets', transferFormats: ['Text', 'Binary'] }],
      });
      return;
    }
    const call: RestCall = {
      method: req.method ?? 'GET',
      path: url.pathname,
      authorization: req.headers.authorization,
      body: await readBody(req),
    };
    endpoint.restCalls.push(call);
    const handler = endpoint.rest.get(`${call.method} ${call.path}`);
    const answer = handler?.(call);
    if (!answer) {
      json(res, 404, { code: 'test.not_found', message: 'not found' });
      return;
    }
    json(res, answer.status ?? 200, answer.body);
  });

  server.on('upgrade', (req: IncomingMessage, socket: Socket) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const token = bearer(req, url);
    const key = req.headers['sec-websocket-key'];
    const id = Number((url.searchParams.get('id') ?? '').slice(1));
    if (url.pathname !== '/hubs/chat' || !key || !token || !endpoint.acceptedTokens.has(token) || !id) {
      socket.end('HTTP/1.1 401 Unauthorized\r\n\r\n');
      return;
    }
    const accept = createHash('sha1').update(key + WS_GUID).digest('base64');
    socket.write(
      `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    const client: Client = { id, socket, buffer: Buffer.alloc(0), text: '', handshaken: false };
    clients.set(id, client);
    socket.on('error', () => undefined);
    socket.on('close', () => clients.delete(id));
    socket.on('data', (chunk: Buffer) => {
      const { frames, rest } = parseFrames(Buffer.concat([client.buffer, chunk]));
      client.buffer = rest;
      for (const [opcode, payload] of frames) {
        if (opcode === 0x8) {
          socket.end(Buffer.from([0x88, 0]));
          clients.delete(id);
          return;
        }
        if (opcode === 0x9) {
          socket.write(Buffer.concat([Buffer.from([0x8a, payload.length]), payload]));
          continue;
        }
        client.text += payload.toString('utf8');
        let end: number;
        while ((end = client.text.indexOf(RS)) >= 0) {
          const message = JSON.parse(client.text.slice(0, end)) as Record<string, unknown>;
          client.text = client.text.slice(end + 1);
          if (!client.handshaken) {
            client.handshaken = true;
            socket.write(frame('{}' + RS));
            continue;
          }
          if (message.type === 1 && typeof message.target === 'string') {
            endpoint.calls.push({ connection: id, method: message.target, args: (message.arguments as unknown[]) ?? [] });
            if (typeof message.invocationId === 'string') {
              const args = (message.arguments as unknown[]) ?? [];
              const completion = endpoint.refused.has(`${message.target} ${args.join(',')}`.trim())
                ? { type: 3, invocationId: message.invocationId, error: 'refused by the test endpoint' }
                : { type: 3, invocationId: message.invocationId, result: null };
              socket.write(frame(JSON.stringify(completion) + RS));
            }
          }
        }
      }
    });
  });

  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()));
  const { port } = server.address() as AddressInfo;
  endpoint.origin = `http://127.0.0.1:${port}`;
  endpoint.hubUrl = `${endpoint.origin}/hubs/chat`;
  return endpoint;
}
