import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../testing/fakeHost';
import { autostart, deepLinks, desktopNotifications, globalShortcuts } from './index';
import { saveRemoteFile, uploadPresignedFile } from './transfers';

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
  const relayUrl = 'http://127.0.0.1:4567/upload/one-use';

  /** The page's fetch, answering as `respond` says; every call is kept. */
  function fakeFetch(respond: (url: string, init: RequestInit) => Promise<Response>) {
    const sent: Array<{ url: string; init: RequestInit }> = [];
    vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
      sent.push({ url, init });
      return respond(url, init);
    });
    return sent;
  }

  it('posts the file itself to the one-use address the host hands out, never through the bridge', async () => {
    const host = fakeHost((name) => (name === 'open_upload_relay' ? relayUrl : null));
    const sent = fakeFetch(async () => new Response(null, { status: 204 }));
    await uploadPresignedFile(session, file());
    const [[name, args]] = host.calls as Array<[string, Record<string, unknown>]>;
    expect(name).toBe('open_upload_relay');
    expect(args).toEqual({ url: session.uploadUrl, fields: session.fields, fileName: 'a b.png', size: 5, transferId: expect.any(String) });
    expect(sent.map((r) => [r.url, r.init.method])).toEqual([[relayUrl, 'POST']]);
    const body = sent[0].init.body as Blob;
    // No type: the request needs no preflight.
    expect(body.type).toBe('');
    expect([...new Uint8Array(await body.arrayBuffer())]).toEqual([0, 1, 127, 128, 255]);
  });

  it.each<[string, () => string | null, () => Promise<Response>, number]>([
    ['the relay passes on the storage failure', () => null, async () => new Response('Dosya yüklenemedi (500).', { status: 502 }), 1],
    [
      'the host refuses the address',
      () => {
        throw new Error('Geçersiz yükleme bağlantısı.');
      },
      async () => new Response(null, { status: 204 }),
      0,
    ],
    ['the relay cannot be reached', () => null, () => Promise.reject(new TypeError('Failed to fetch')), 1],
  ])('tells of the storage whatever failed through the host: %s', async (_case, ticket, respond, posts) => {
    fakeHost((name) => (name === 'open_upload_relay' ? (ticket() ?? relayUrl) : null));
    const sent = fakeFetch(respond);
    await expect(uploadPresignedFile(session, file())).rejects.toThrow('Dosya depolama servisine güvenli bağlantı kurulamadı.');
    expect(sent.length).toBe(posts);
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

    // The host follows the transfer by id: progress of other transfers is not ours; cancel names ours
    // and the page's post stops.
    controller = new AbortController();
    seen.length = 0;
    const host = fakeHost((name) => (name === 'open_upload_relay' ? relayUrl : null));
    const fire = (event: string, payload: unknown) => host.listeners.get(event)?.forEach((h) => h(payload));
    fakeFetch((_url, init) => {
      const { transferId } = host.calls[0][1] as { transferId: string };
      fire('parlint://transfer-progress', { transferId: 'someone-else', loaded: 1, total: 9 });
      fire('parlint://transfer-progress', { transferId, loaded: 3, total: 9 });
      controller.abort();
      expect(init.signal?.aborted).toBe(true);
      return Promise.reject(new DOMException('aborted', 'AbortError'));
    });
    await expect(
      uploadPresignedFile(session, file(), { signal: controller.signal, onProgress: (l, t) => seen.push([l, t]) }),
    ).rejects.toMatchObject({ name: 'AbortError' });
    expect(seen).toEqual([[3, 9]]);
    const [[, upload], [cancel, cancelArgs]] = host.calls as Array<[string, { transferId: string }]>;
    expect(cancel).toBe('cancel_transfer');
    expect(cancelArgs).toEqual({ transferId: upload.transferId });
    expect(host.listeners.get('parlint://transfer-progress')?.size ?? 0).toBe(0);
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
