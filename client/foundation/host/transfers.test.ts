import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../testing/fakeHost';
import { autostart, deepLinks, desktopNotifications, globalShortcuts } from './index';
import { BRIDGE_PIECE_BYTES, bytesToBase64, saveRemoteFile, uploadPresignedFile } from './transfers';

function fakeHost(answer: (name: string, args: unknown) => unknown) {
  const calls: Array<[string, unknown]> = [];
  const { listeners } = installFakeHost((_kind, name, args) => {
    calls.push([name, args]);
    try {
      return Promise.resolve(answer(name, args) ?? null);
    } catch (error) {
      return Promise.reject(error);
    }
  });
  return { calls, listeners };
}

const session = { uploadUrl: 'http://127.0.0.1:8787/storage/upload', fields: { key: 'k1', 'Content-Type': 'image/png' } };
const file = () => new File([new Uint8Array([0, 1, 127, 128, 255])], 'a b.png', { type: 'image/png' });

afterEach(() => vi.unstubAllGlobals());

interface FakeRequest {
  method: string;
  url: string;
  body: FormData | null;
  upload: { onprogress: ((event: ProgressEvent) => void) | null };
  onload: (() => void) | null;
  onerror: (() => void) | null;
  onabort: (() => void) | null;
  status: number;
  answer(status: number): void;
}

/** The browser's XMLHttpRequest, answering as `respond` says once a request is sent. */
function fakeRequests(respond: (request: FakeRequest) => void): FakeRequest[] {
  const sent: FakeRequest[] = [];
  class Request implements FakeRequest {
    method = '';
    url = '';
    body: FormData | null = null;
    upload = { onprogress: null as ((event: ProgressEvent) => void) | null };
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    onabort: (() => void) | null = null;
    status = 0;
    open(method: string, url: string) {
      this.method = method;
      this.url = url;
    }
    send(body: FormData) {
      this.body = body;
      sent.push(this);
      respond(this);
    }
    abort() {
      this.onabort?.();
    }
    answer(status: number) {
      this.status = status;
      this.onload?.();
    }
  }
  vi.stubGlobal('XMLHttpRequest', Request);
  return sent;
}

describe('uploadPresignedFile', () => {
  it('sends the bytes as base64 to the host and hides the host text behind the storage message', async () => {
    const host = fakeHost(() => null);
    await uploadPresignedFile(session, file());
    expect(host.calls).toEqual([
      ['upload_presigned_post', { url: session.uploadUrl, fields: session.fields, fileName: 'a b.png', fileBytes: 'AAF/gP8=' }],
    ]);
    fakeHost(() => {
      throw new Error('Dosya yüklenemedi (500).');
    });
    await expect(uploadPresignedFile(session, file())).rejects.toThrow('Dosya depolama servisine güvenli bağlantı kurulamadı.');
  });

  it.each([
    [204, null],
    [404, 'Dosya depolama alanı hazır değil.'],
    [413, 'Dosya boyutu izin verilen sınırı aşıyor.'],
    [500, 'Dosya yüklenemedi (500).'],
    ['network', 'Dosya depolama servisine güvenli bağlantı kurulamadı.'],
  ] as const)('posts a form in a browser: %s', async (status, message) => {
    vi.stubGlobal('window', {});
    const sent = fakeRequests((request) => (status === 'network' ? request.onerror?.() : request.answer(status)));
    const result = uploadPresignedFile(session, file());
    if (message) await expect(result).rejects.toThrow(message);
    else await expect(result).resolves.toBeUndefined();
    expect(sent.map((r) => [r.method, r.url])).toEqual([['POST', session.uploadUrl]]);
    expect([...sent[0].body!.keys()]).toEqual(['key', 'Content-Type', 'file']);
  });

  it('reports progress and stops on cancel, in a browser and through the host', async () => {
    vi.stubGlobal('window', {});
    const seen: Array<[number, number]> = [];
    let controller = new AbortController();
    fakeRequests((request) => {
      request.upload.onprogress?.({ loaded: 2, total: 5, lengthComputable: true } as ProgressEvent);
      controller.abort();
    });
    await expect(
      uploadPresignedFile(session, file(), { signal: controller.signal, onProgress: (l, t) => seen.push([l, t]) }),
    ).rejects.toMatchObject({ name: 'AbortError' });
    expect(seen).toEqual([[2, 5]]);

    // The host follows the transfer by id: progress of other transfers is not ours; cancel names ours.
    controller = new AbortController();
    seen.length = 0;
    const host = fakeHost((name, args) => {
      if (name !== 'upload_presigned_post') return null;
      const { transferId } = args as { transferId: string };
      fire('parlint://transfer-progress', { transferId: 'someone-else', loaded: 1, total: 9 });
      fire('parlint://transfer-progress', { transferId, loaded: 3, total: 9 });
      controller.abort();
      throw new Error('Dosya depolama servisine güvenli bağlantı kurulamadı.');
    });
    const fire = (event: string, payload: unknown) => host.listeners.get(event)?.forEach((h) => h(payload));
    await expect(
      uploadPresignedFile(session, file(), { signal: controller.signal, onProgress: (l, t) => seen.push([l, t]) }),
    ).rejects.toMatchObject({ name: 'AbortError' });
    expect(seen).toEqual([[3, 9]]);
    const [[, upload], [cancel, cancelArgs]] = host.calls as Array<[string, { transferId: string }]>;
    expect(cancel).toBe('cancel_transfer');
    expect(cancelArgs).toEqual({ transferId: upload.transferId });
    expect(host.listeners.get('parlint://transfer-progress')?.size ?? 0).toBe(0);
  });

  it('sends a large file to the host in pieces under one id, the last piece with the upload', async () => {
    const bytes = new Uint8Array(2 * BRIDGE_PIECE_BYTES + 5).map((_, i) => (i * 13) & 0xff);
    const host = fakeHost(() => null);
    const seen: number[] = [];
    await uploadPresignedFile(session, new File([bytes], 'big.bin'), { onProgress: (loaded) => seen.push(loaded) });
    const calls = host.calls as Array<[string, { transferId: string; fileBytes: string }]>;
    expect(calls.map(([name]) => name)).toEqual(['stage_transfer_bytes', 'stage_transfer_bytes', 'upload_presigned_post']);
    expect(new Set(calls.map(([, args]) => args.transferId)).size).toBe(1);
    const sent = Buffer.concat(calls.map(([, args]) => Buffer.from(args.fileBytes, 'base64')));
    expect(sent.equals(Buffer.from(bytes))).toBe(true);
    expect(seen).toEqual([BRIDGE_PIECE_BYTES, 2 * BRIDGE_PIECE_BYTES]);
  });

  it('encodes large files without overflowing the call stack', () => {
    const bytes = new Uint8Array(200_000).map((_, i) => i % 256);
    expect(Buffer.from(bytesToBase64(bytes), 'base64').equals(Buffer.from(bytes))).toBe(true);
  });
});

describe('saveRemoteFile', () => {
  it('maps the host result and passes a failure on as its text', async () => {
    fakeHost(() => '/tmp/x.pdf');
    await expect(saveRemoteFile('http://h/x', 'x.pdf')).resolves.toEqual({ saved: true, cancelled: false, path: '/tmp/x.pdf' });
    fakeHost(() => null);
    await expect(saveRemoteFile('http://h/x', 'x.pdf')).resolves.toEqual({ saved: false, cancelled: true, path: null });
    fakeHost(() => {
      throw new Error('Dosya indirilemedi.');
    });
    await expect(saveRemoteFile('http://h/x', 'x.pdf')).rejects.toBe('Dosya indirilemedi.');
  });
});

describe('globalShortcuts', () => {
  it('hears its own channel and lets go of it when the host refuses', async () => {
    const host = fakeHost((name) => {
      if (name === 'global_shortcut:register' && host.calls.length > 1) throw new Error('taken');
      return null;
    });
    const heard: unknown[] = [];
    await globalShortcuts.register('Alt+Shift+V', (e) => heard.push(e));
    const [, args] = host.calls[0] as [string, { channel: string; shortcuts: string[] }];
    expect(args.shortcuts).toEqual(['Alt+Shift+V']);
    host.listeners.get(args.channel)!.forEach((h) => h({ shortcut: 'Alt+Shift+V', state: 'Pressed' }));
    expect(heard).toEqual([{ shortcut: 'Alt+Shift+V', state: 'Pressed' }]);

    await expect(globalShortcuts.register('Alt+K', () => undefined)).rejects.toThrow('taken');
    const [, failed] = host.calls[1] as [string, { channel: string }];
    expect(host.listeners.get(failed.channel)?.size ?? 0).toBe(0);
  });
});

describe('platform services in a browser', () => {
  it('answer "nothing there" to queries and refuse actions', async () => {
    vi.stubGlobal('window', {});
    await expect(desktopNotifications.isPermissionGranted()).resolves.toBe(false);
    await expect(desktopNotifications.requestPermission()).resolves.toBe('denied');
    await expect(desktopNotifications.sendNotification({ title: 't' })).rejects.toThrow('not in host');
    await expect(deepLinks.getCurrent()).resolves.toBeNull();
    const off = await deepLinks.onOpenUrl(() => undefined);
    expect(off()).toBeUndefined();
    await expect(autostart.isEnabled()).resolves.toBe(false);
    await expect(autostart.enable()).rejects.toThrow('not in host');
    await expect(globalShortcuts.register('Alt+K', () => undefined)).rejects.toThrow('not in host');
  });

  it('send notifications with every option present', async () => {
    const host = fakeHost(() => 7);
    await expect(desktopNotifications.sendNotification({ title: 'Pilot · Dev', body: '#general: merhaba' })).resolves.toBe(7);
    expect(host.calls).toEqual([
      ['notification:notify', { title: 'Pilot · Dev', body: '#general: merhaba', extra: {}, actionTypeId: null }],
    ]);
  });
});
