// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../foundation/api', async (original) => {
  const actual = await original<typeof import('../foundation/api')>();
  return { ...actual, serverApi: { ...actual.serverApi, getEmojis: vi.fn().mockResolvedValue([]) } };
});

const { useServerStore } = await import('../foundation/stores/serverStore');
const { useAuthStore } = await import('../foundation/session/store');
const { useSettingsStore } = await import('../foundation/settings/store');
const { registerShellSlots } = await import('../foundation/shell/features');
const { ServerSettingsWindow } = await import('./ServerSettingsWindow');

function serverWith(permissions: string[]) {
  useServerStore.getState().setServers([
    { id: 's1', name: 'Night Shift', ownerId: 'owner', iconUrl: null, backgroundUrl: null, memberCount: 2, createdAt: '2026-01-01T00:00:00Z', currentUserPermissions: permissions },
  ]);
}

const tabNames = () => screen.getAllByRole('tab').map((tab) => [tab.textContent, tab.getAttribute('aria-selected')]);
const Stub = ({ serverId }: { serverId: string }) => <p>content of {serverId}</p>;

let unregister: (() => void) | null = null;
beforeEach(() => {
  useSettingsStore.getState().setLocalePreference('en');
  useServerStore.getState().reset();
  useAuthStore.setState({ isAuthenticated: true, user: { id: 'u1' } as never });
  unregister = registerShellSlots({ serverSettingsInvitesTab: Stub });
});
afterEach(() => {
  cleanup();
  unregister?.();
});

describe('server settings window tabs', () => {
  it('shows a tab only when the member may see it and something fills it', () => {
    serverWith(['TimeoutMembers', 'ManageInvites']);
    const { unmount } = render(<ServerSettingsWindow serverId="s1" onClose={() => undefined} />);
    // Logs and Bans have no content yet: no dead entries, the window opens on Invites.
    expect(tabNames()).toEqual([['Invites', 'true']]);
    unmount();
    const remove = registerShellSlots({ serverSettingsModerationTab: Stub, serverSettingsBansTab: Stub });
    render(<ServerSettingsWindow serverId="s1" onClose={() => undefined} />);
    expect(tabNames()).toEqual([
      ['Logs', 'true'],
      ['Bans', 'false'],
      ['Invites', 'false'],
    ]);
    remove();
  });

  it('opens on General for a settings manager and follows a change of rights to the new default', () => {
    serverWith(['ManageServerSettings', 'ManageCustomEmoji']);
    const { rerender } = render(<ServerSettingsWindow serverId="s1" onClose={() => undefined} />);
    expect(tabNames()).toEqual([
      ['General', 'true'],
      ['Emojis', 'false'],
    ]);
    serverWith(['ManageCustomEmoji']);
    rerender(<ServerSettingsWindow serverId="s1" onClose={() => undefined} />);
    expect(tabNames()).toEqual([['Emojis', 'true']]);
  });
});
