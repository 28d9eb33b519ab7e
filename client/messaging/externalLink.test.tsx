// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { linkPreviewApi } from '../foundation/api';
import { useSettingsStore } from '../foundation/settings/store';
import { useToastStore } from '../foundation/shell/toastStore';
import { ExternalLinkDialog } from './ExternalLinkDialog';
import { openExternalLink, requestExternalLinkOpen, useExternalLinkStore } from './externalLink';
import { useLinkPreview } from './useLinkPreview';

beforeEach(() => {
  useSettingsStore.setState({ localePreference: 'en' });
  useExternalLinkStore.getState().clearPendingLink();
  useToastStore.setState({ toasts: [] });
  delete window.__PARLINT_HOST__;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('asking to open a link', () => {
  it.each([
    ['https://WWW.Example.COM/Docs', '  ', { title: null, url: 'https://WWW.Example.COM/Docs', host: 'example.com' }],
    ['http://a.io/x', ' Read me ', { title: 'Read me', url: 'http://a.io/x', host: 'a.io' }],
    ['mailto:someone@a.io', 'mail', null],
    ['javascript:alert(1)', 'x', null],
    ['/relative/path', 'x', null],
  ])('%s', (url, title, pending) => {
    requestExternalLinkOpen(url, title);
    expect(useExternalLinkStore.getState().pendingLink).toEqual(pending);
  });
});

describe('opening a confirmed link', () => {
  it('goes through the host command inside the host, and refuses other schemes before it', async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    window.__PARLINT_HOST__ = { invoke, call: vi.fn(), listen: vi.fn() };
    await openExternalLink('https://a.io/x');
    expect(invoke).toHaveBeenCalledWith('open_external_url', { url: 'https://a.io/x' });
    await expect(openExternalLink('ftp://a.io')).rejects.toThrow('Yalnızca http veya https bağlantıları açılabilir.');
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('in a browser opens a new tab, tells a refused window apart and cuts the opener', async () => {
    const tab = { opener: window } as unknown as Window;
    const open = vi.spyOn(window, 'open').mockReturnValue(tab);
    await openExternalLink('https://a.io/x');
    expect(open).toHaveBeenCalledWith('https://a.io/x', '_blank');
    expect(tab.opener).toBeNull();

    open.mockReturnValue(null);
    await expect(openExternalLink('https://a.io/x')).rejects.toThrow('Bağlantı açılamadı. Tarayıcı açılır pencereleri engelliyor olabilir.');
    open.mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(openExternalLink('https://a.io/x')).rejects.toThrow('Bağlantı açılamadı. Tarayıcı açılır pencereleri engelliyor olabilir.');
  });

  it.each([
    ['en', 'host refusal', true, new Error('Varsayılan tarayıcı başlatılamadı.'), 'The link could not be opened.'],
    ['tr', 'host refusal', true, new Error('Varsayılan tarayıcı başlatılamadı.'), 'Bağlantı açılamadı.'],
    ['en', 'worker failure', true, new Error('Bağlantı açılamadı.'), 'The link could not be opened.'],
    ['en', 'refused tab', false, null, 'The link could not be opened.'],
  ] as const)('the dialog (%s, %s) keeps the link and shows only its own text', async (locale, _case, inHost, hostError, text) => {
    useSettingsStore.setState({ localePreference: locale });
    if (inHost) window.__PARLINT_HOST__ = { invoke: vi.fn().mockRejectedValue(hostError), call: vi.fn(), listen: vi.fn() };
    else vi.spyOn(window, 'open').mockReturnValue(null);
    requestExternalLinkOpen('https://a.io/x', '');
    render(<ExternalLinkDialog />);
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('strong')!.textContent).toBe('a.io');
    await act(async () => fireEvent.click(dialog.querySelector('.primary-button-inline')!));
    expect(useExternalLinkStore.getState().pendingLink?.url).toBe('https://a.io/x');
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual([text]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(dialog.textContent).not.toContain('Varsayılan');
    expect(dialog.textContent).not.toContain('engelliyor');
    fireEvent.click(document.querySelector('.external-link-backdrop')!);
    expect(useExternalLinkStore.getState().pendingLink).toBeNull();
  });
});

describe('link preview resolver', () => {
  it('resolves once, 350 ms after the last keystroke, and not again for a dismissed link', async () => {
    vi.useFakeTimers();
    const resolve = vi.spyOn(linkPreviewApi, 'resolve').mockImplementation(async (url) => ({ url, title: 'T', description: null, siteName: null, imageUrl: null }));
    const { result, rerender } = renderHook(({ text }) => useLinkPreview(text, false), { initialProps: { text: 'see https://a.i' } });
    for (const text of ['see https://a.io', 'see https://a.io/', 'see https://a.io/x']) {
      vi.advanceTimersByTime(200);
      rerender({ text });
    }
    expect(resolve).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(350));
    expect(resolve.mock.calls.map((c) => c[0])).toEqual(['https://a.io/x']);
    expect(result.current.preview?.title).toBe('T');

    act(() => result.current.dismissPreview());
    expect(result.current.isSuppressed).toBe(true);
    expect(result.current.preview).toBeNull();
    rerender({ text: 'see https://b.io' });
    await act(async () => vi.advanceTimersByTime(350));
    rerender({ text: 'see https://a.io/x' });
    await act(async () => vi.advanceTimersByTime(350));
    expect(resolve.mock.calls.map((c) => c[0])).toEqual(['https://a.io/x', 'https://b.io']);
    expect(result.current.isSuppressed).toBe(true);
  });
});
