import { AxiosError, AxiosHeaders } from 'axios';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const join = vi.fn();
const lookup = vi.fn();
const exchangeHandoff = vi.fn();
const openServer = vi.fn(async (_id: string, _record?: unknown) => undefined);

vi.mock('../api', async (original) => ({
  ...(await original<typeof import('../api')>()),
  inviteApi: { join: (code: string) => join(code), get: (code: string) => lookup(code) },
}));
vi.mock('../auth/handoff', () => ({ exchangeHandoff: (code: string) => exchangeHandoff(code) }));
vi.mock('./selection', () => ({ openServer: (id: string, record?: unknown) => openServer(id, record) }));

const { createLinkHandler } = await import('./links');
const { useToastStore } = await import('./toastStore');
const { useSettingsStore } = await import('../settings/store');
const { markWorkspaceLoaded } = await import('./liveStart');

function serviceError(status: number, code: string): AxiosError {
  const response = { status, statusText: '', headers: {}, config: { headers: new AxiosHeaders() }, data: { code, message: code } };
  return new AxiosError(code, 'ERR_BAD_RESPONSE', undefined, undefined, response as never);
}

const toasts = () => useToastStore.getState().toasts.map((t) => [t.type, t.message]);
const SERVER = { id: 's1', name: 'Night Shift' };

describe('links', () => {
  beforeEach(() => {
    useSettingsStore.getState().setLocalePreference('en');
    useToastStore.setState({ toasts: [] });
    for (const fn of [join, lookup, exchangeHandoff, openServer]) fn.mockReset();
    markWorkspaceLoaded(true);
  });

  it('a server joined while the workspace still loads opens only after the load', async () => {
    markWorkspaceLoaded(false);
    join.mockResolvedValue(SERVER);
    const opening = createLinkHandler().openInvite('abc');
    await vi.waitFor(() => expect(join).toHaveBeenCalledTimes(1));
    await Promise.resolve();
    expect(openServer).not.toHaveBeenCalled();
    markWorkspaceLoaded(true);
    await opening;
    expect(openServer).toHaveBeenCalledWith('s1', SERVER);
  });

  it('an invite joins and opens the server once, however often the link repeats', async () => {
    join.mockResolvedValue(SERVER);
    const links = createLinkHandler();
    await Promise.all([links.openInvite('abc'), links.openInvite('abc')]);
    await links.openInvite('abc');
    expect(join).toHaveBeenCalledTimes(1);
    expect(openServer).toHaveBeenCalledWith('s1', SERVER);
    expect(toasts()).toEqual([['success', 'You joined the server.']]);
  });

  it('an invite for a server the user is already in opens that server', async () => {
    join.mockRejectedValue(serviceError(409, 'invites.already_member'));
    lookup.mockResolvedValue({ serverId: 's1' });
    await createLinkHandler().openInvite('abc');
    expect(openServer).toHaveBeenCalledWith('s1', undefined);
    expect(toasts()).toEqual([['info', 'You were already in this server, so it opened directly']]);
  });

  it('a failed invite is reported and may be retried', async () => {
    join.mockRejectedValueOnce(serviceError(404, 'some.unknown_code')).mockResolvedValueOnce(SERVER);
    const links = createLinkHandler();
    await links.openInvite('abc');
    expect(toasts()).toEqual([['error', 'The invite could not be opened.']]);
    await links.openInvite('abc');
    expect(join).toHaveBeenCalledTimes(2);
    expect(openServer).toHaveBeenCalledTimes(1);
  });

  it('a handoff signs in and then opens the invite that came with it; a failed one may be retried', async () => {
    exchangeHandoff.mockRejectedValueOnce(serviceError(400, 'some.unknown_code')).mockResolvedValueOnce({});
    join.mockResolvedValue(SERVER);
    const links = createLinkHandler();
    await links.startHandoff('h1', 'abc');
    expect(join).not.toHaveBeenCalled();
    expect(toasts()).toEqual([['error', 'Desktop session handoff could not be completed']]);
    await links.startHandoff('h1', 'abc');
    expect(exchangeHandoff).toHaveBeenCalledTimes(2);
    expect(join).toHaveBeenCalledWith('abc');
  });
});
