// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Invite } from '../foundation/api/types';

const createInvite = vi.fn();
const getInvites = vi.fn();
const deleteInvite = vi.fn();
const getMembers = vi.fn();
const sendDirectInvite = vi.fn();
const getConversation = vi.fn();
vi.mock('../foundation/api', async (original) => {
  const actual = await original<typeof import('../foundation/api')>();
  return {
    ...actual,
    serverApi: { ...actual.serverApi, createInvite, getInvites, deleteInvite, getMembers, sendDirectInvite },
    conversationApi: { ...actual.conversationApi, getConversation },
  };
});

const { useServerStore } = await import('../foundation/stores/serverStore');
const { useAuthStore } = await import('../foundation/session/store');
const { useSettingsStore } = await import('../foundation/settings/store');
const { useToastStore } = await import('../foundation/shell/toastStore');
const { useFriendsStore } = await import('../foundation/stores/friendsStore');
const { useConversationStore } = await import('../foundation/stores/conversationStore');
const { InvitesTab } = await import('./InvitesTab');
const { InviteWindow } = await import('./InviteWindow');

const invite = (id: string, fields: Partial<Invite> = {}): Invite => ({
  id,
  code: `code${id}`,
  creatorDisplayName: 'Grace',
  expiresAt: new Date(Date.now() + 3_600_000).toISOString(),
  useCount: 0,
  maxUses: null,
  createdAt: '2026-01-01T00:00:00Z',
  ...fields,
});

function serverWith(permissions: string[], ownerId = 'someone-else') {
  useServerStore.getState().setServers([
    { id: 's1', name: 'Night Shift', ownerId, iconUrl: null, backgroundUrl: null, memberCount: 2, createdAt: '2026-01-01T00:00:00Z', currentUserPermissions: permissions },
  ]);
}

beforeEach(() => {
  useSettingsStore.getState().setLocalePreference('en');
  useServerStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  useAuthStore.setState({
    isAuthenticated: true,
    user: { id: 'u1', username: 'grace', displayName: 'Grace', email: '', avatarUrl: null, status: 'online', isPlatformAdmin: false, allowDirectMessagesFromNonFriends: true },
  });
  createInvite.mockReset();
  getInvites.mockReset();
  deleteInvite.mockReset();
  for (const mock of [getMembers, sendDirectInvite, getConversation]) mock.mockReset();
  getMembers.mockResolvedValue([]);
  getConversation.mockRejectedValue(new Error('offline'));
  useFriendsStore.getState().reset();
  useConversationStore.getState().reset();
});
afterEach(cleanup);

describe('Invites tab', () => {
  it('with ManageInvites only: history and delete, no creating; the latest card shows the newest', async () => {
    serverWith(['ManageInvites']);
    getInvites.mockResolvedValue([invite('1', { useCount: 2, maxUses: 5 }), invite('2', { expiresAt: null })]);
    deleteInvite.mockResolvedValue(undefined);
    render(<InvitesTab serverId="s1" />);

    expect(await screen.findAllByTestId('invite-history-row')).toHaveLength(2);
    expect(screen.getByText('Manage only')).toBeTruthy();
    expect(screen.getByText('You need the Create invites permission to create new invites.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Create 24-hour invite' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('latest-invite').textContent).toContain('code1');
    expect(screen.getByText('2 / 5')).toBeTruthy();
    expect(screen.getByText('0 / unlimited')).toBeTruthy();
    expect(screen.getByText('Permanent')).toBeTruthy();

    fireEvent.click(screen.getAllByRole('button', { name: 'Delete' })[0]);
    await waitFor(() => expect(screen.getAllByTestId('invite-history-row')).toHaveLength(1));
    expect(deleteInvite).toHaveBeenCalledWith('s1', '1');
    // The deleted one leaves the latest card too; the next newest takes its place.
    expect(screen.getByTestId('latest-invite').textContent).toContain('code2');
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([['info', 'Invite link deleted']]);
    expect(createInvite).not.toHaveBeenCalled();
  });

  it('with both permissions the switch makes a permanent invite and the history reloads', async () => {
    serverWith(['CreateInvites', 'ManageInvites']);
    getInvites.mockResolvedValueOnce([]).mockResolvedValueOnce([invite('9', { expiresAt: null })]);
    createInvite.mockResolvedValue(invite('9', { expiresAt: null }));
    render(<InvitesTab serverId="s1" />);
    expect(await screen.findByText('No invites have been created yet.')).toBeTruthy();

    fireEvent.click(screen.getByRole('switch', { name: 'Permanent invite' }));
    fireEvent.click(screen.getByRole('button', { name: 'Create permanent invite' }));

    expect(await screen.findAllByTestId('invite-history-row')).toHaveLength(1);
    expect(createInvite).toHaveBeenCalledWith('s1', { expiresInHours: null, isUnlimited: true });
    expect(getInvites).toHaveBeenCalledTimes(2);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['A permanent invite was created']);
  });
});

describe('invite window', () => {
  it('makes an invite on opening and one more on each switch change', async () => {
    serverWith([], 'u1');
    const answers: Array<(value: Invite) => void> = [];
    createInvite.mockImplementation(() => new Promise<Invite>((resolve) => answers.push(resolve)));
    render(<InviteWindow serverId="s1" onClose={() => undefined} />);

    expect(screen.getByTestId('invite-code').textContent).toBe('Preparing code...');
    expect((screen.getByRole('button', { name: 'Close' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answers[0](invite('a')));
    expect(screen.getByTestId('invite-code').textContent).toBe('codea');

    fireEvent.click(screen.getByRole('switch', { name: 'Permanent invite' }));
    await act(async () => answers[1](invite('b', { expiresAt: null })));
    expect(screen.getByTestId('invite-code').textContent).toBe('codeb');
    expect(screen.getByText('Never expires')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Permanent invite' }));
    await act(async () => answers[2](invite('c')));

    expect(createInvite.mock.calls.map((call) => call[1])).toEqual([
      { expiresInHours: 24, isUnlimited: false },
      { expiresInHours: null, isUnlimited: true },
      { expiresInHours: 24, isUnlimited: false },
    ]);
    expect(screen.getByTestId('invite-code').textContent).toBe('codec');
  });

  it('without CreateInvites nothing is created', () => {
    serverWith([]);
    render(<InviteWindow serverId="s1" onClose={() => undefined} />);
    expect(screen.getByText('You do not have permission to create invites in this server.')).toBeTruthy();
    expect(createInvite).not.toHaveBeenCalled();
  });
});

describe('invite window: sending to a friend', () => {
  const friend = (userId: string, displayName: string) => ({
    userId,
    username: displayName.toLowerCase(),
    displayName,
    avatarUrl: null,
    status: 'online',
    directConversationId: null,
    friendsSince: '2026-01-01T00:00:00Z',
  });
  const member = (userId: string) => ({ userId, username: userId, displayName: userId, nickname: null }) as never;

  beforeEach(() => {
    serverWith(['CreateInvites']);
    createInvite.mockResolvedValue(invite('a'));
    useFriendsStore.getState().applyOverview({ friends: [friend('cy', 'Cy'), friend('ada', 'Ada'), friend('bob', 'Bob')] });
    getMembers.mockResolvedValue([member('u1'), member('ada')]);
  });

  const names = () => screen.queryAllByTestId('invite-person').map((row) => row.querySelector('strong')?.textContent);
  const search = (value: string) => fireEvent.change(screen.getByRole('searchbox', { name: 'Search people' }), { target: { value } });

  it('offers friends outside the server by name, finds them by search and sends to the chosen one', async () => {
    sendDirectInvite.mockResolvedValue({ invite: invite('d'), conversationId: 'c1' });
    getConversation.mockResolvedValue({ id: 'c1', type: 'direct', name: null, members: [], lastMessage: null, lastMessageAt: null, updatedAt: '2026-01-01T00:00:00Z' });
    render(<InviteWindow serverId="s1" onClose={() => undefined} />);

    await waitFor(() => expect(names()).toEqual(['Bob', 'Cy']));
    search(' BO ');
    expect(names()).toEqual(['Bob']);
    fireEvent.click(screen.getByRole('button', { name: 'Invite to server' }));

    const done = await screen.findByRole('button', { name: '✓ Invite to server' });
    expect((done as HTMLButtonElement).disabled).toBe(true);
    expect(sendDirectInvite).toHaveBeenCalledWith('s1', 'bob');
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([['success', 'Invite to Night Shift sent to Bob.']]);
    await waitFor(() => expect(useConversationStore.getState().summaries.c1?.id).toBe('c1'));

    search('nobody');
    expect(screen.getByText('No one matched your search.')).toBeTruthy();
  });

  it('a refused send shows the reason and can be tried again; a member is only told so', async () => {
    sendDirectInvite.mockRejectedValue(new Error('boom'));
    render(<InviteWindow serverId="s1" onClose={() => undefined} />);
    await waitFor(() => expect(names()).toEqual(['Bob', 'Cy']));
    search('cy');
    fireEvent.click(screen.getByRole('button', { name: 'Invite to server' }));
    await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(1));
    expect(useToastStore.getState().toasts[0].type).toBe('error');
    expect((screen.getByRole('button', { name: 'Invite to server' }) as HTMLButtonElement).disabled).toBe(false);

    // Cy joined meanwhile: the list drops Cy and a send only informs.
    act(() => useServerStore.getState().setMembers('s1', [member('u1'), member('ada'), member('cy')]));
    expect(names()).toEqual([]);
    const { sendInviteToPerson } = await import('./actions');
    expect(await sendInviteToPerson('s1', 'cy')).toBe('alreadyMember');
    expect(sendDirectInvite).toHaveBeenCalledTimes(1);
  });
});
