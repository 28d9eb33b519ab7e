import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../testing/fakeHost';
import { autostart, deepLinks, desktopNotifications, globalShortcuts } from './index';
import { bytesToBase64, saveRemoteFile, uploadPresignedFile } from './transfers';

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
    let sent: FormData | undefined;
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      sent = init.body as FormData;
      if (status === 'network') throw new TypeError('Failed to fetch');
      return new Response(null, { status });
    });
    const result = uploadPresignedFile(session, file());
    if (message) await expect(result).rejects.toThrow(message);
    else await expect(result).resolves.toBeUndefined();
    expect([...sent!.keys()]).toEqual(['key', 'Content-Type', 'file']);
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
