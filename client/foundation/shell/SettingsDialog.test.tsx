// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { member } from '../../testing/fixtures';

let answer: { resolve: (value: unknown) => void; reject: (error: unknown) => void };
const updateOwnMentionPreference = vi.fn(
  (_serverId: string, _enabled: boolean) => new Promise((resolve, reject) => (answer = { resolve, reject })),
);
vi.mock('../api', async (original) => {
  const actual = await original<typeof import('../api')>();
  return { ...actual, serverApi: { ...actual.serverApi, updateOwnMentionPreference } };
});

const { useServerStore } = await import('../stores/serverStore');
const { useAuthStore } = await import('../session/store');
const { useSettingsStore } = await import('../settings/store');
const { useToastStore } = await import('./toastStore');
const { useSettingsDialogStore } = await import('./settingsDialogStore');
const { SettingsDialog } = await import('./SettingsDialog');

const SERVER = {
  id: 's1',
  name: 'Night Shift',
  ownerId: 'u1',
  iconUrl: null,
  backgroundUrl: null,
  memberCount: 1,
  createdAt: '2026-01-01T00:00:00Z',
  currentUserPermissions: [],
};
const mentions = () => useServerStore.getState().members.s1?.find((m) => m.userId === 'u1')?.mentionsEnabled;

describe('settings dialog', () => {
  beforeEach(() => {
    useSettingsStore.getState().setLocalePreference('en');
    useServerStore.getState().reset();
    useToastStore.setState({ toasts: [] });
    useAuthStore.setState({ isAuthenticated: true, user: { id: 'u1', username: 'grace', displayName: 'Grace', email: '', avatarUrl: null, status: 'online', isPlatformAdmin: false, allowDirectMessagesFromNonFriends: true } });
    useServerStore.getState().setServers([SERVER]);
    useServerStore.getState().setMembers('s1', [member('u1', { mentionsEnabled: true })]);
  });
  afterEach(cleanup);

  it('asking for the server tab without an active server opens the profile; it falls back when the server goes away', () => {
    useSettingsDialogStore.getState().openSettings('server');
    render(<SettingsDialog />);
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('Profile');
    expect(screen.queryByRole('tab', { name: 'Server' })).toBeNull();

    act(() => useServerStore.getState().setActiveServer('s1'));
    fireEvent.click(screen.getByRole('tab', { name: 'Server' }));
    expect(screen.getByRole('switch').getAttribute('aria-checked')).toBe('true');
    act(() => useServerStore.getState().setActiveServer(null));
    expect(screen.getByRole('tab', { selected: true }).textContent).toBe('Profile');
    expect(useSettingsDialogStore.getState().tab).toBe('profile');
  });

  it('the mention switch flips at once, is disabled while saving, takes the answer, and rolls back on failure', async () => {
    useServerStore.getState().setActiveServer('s1');
    useSettingsDialogStore.getState().openSettings('server');
    render(<SettingsDialog />);
    const toggle = screen.getByRole('switch');

    fireEvent.click(toggle);
    expect(mentions()).toBe(false);
    expect((toggle as HTMLButtonElement).disabled).toBe(true);
    expect(updateOwnMentionPreference).toHaveBeenLastCalledWith('s1', false);
    await act(async () => answer.resolve({ userId: 'u1', mentionsEnabled: false }));
    expect((toggle as HTMLButtonElement).disabled).toBe(false);
    expect(toggle.getAttribute('aria-checked')).toBe('false');

    fireEvent.click(toggle);
    expect(mentions()).toBe(true);
    await act(async () => answer.reject(new Error('offline')));
    expect(mentions()).toBe(false);
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([
      ['error', 'The mention preference could not be saved.'],
    ]);
  });

  it('Escape and the backdrop close it', () => {
    useSettingsDialogStore.getState().openSettings('audio');
    const { container } = render(<SettingsDialog />);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(useSettingsDialogStore.getState().open).toBe(false);
    useSettingsDialogStore.getState().openSettings('audio');
    fireEvent.mouseDown(container.querySelector('.modal-backdrop')!);
    expect(useSettingsDialogStore.getState().open).toBe(false);
  });
});
