// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Role } from '../foundation/records';

const { useServerStore } = await import('../foundation/stores/serverStore');
const { useAuthStore } = await import('../foundation/session/store');
const { useSettingsStore } = await import('../foundation/settings/store');
const { RolesTab } = await import('./RolesTab');

const role = (id: string, name: string, over: Partial<Role> = {}): Role => ({
  id,
  name,
  colorHex: null,
  permissions: [],
  position: 1,
  isSystemDefault: false,
  displaySeparately: false,
  mentionable: false,
  ...over,
});
const everyone = role('r0', 'everyone', { position: 0, isSystemDefault: true });
// What a reload of the server puts in the store: equal records, new objects.
const reloaded = (roles: Role[]) => act(() => useServerStore.getState().setRoles('s1', roles.map((r) => ({ ...r, permissions: [...r.permissions] }))));
const nameField = () => screen.getByLabelText('Role name') as HTMLInputElement;

beforeEach(() => {
  useSettingsStore.getState().setLocalePreference('en');
  useServerStore.getState().reset();
  useAuthStore.setState({ isAuthenticated: true, user: { id: 'owner' } as never });
  useServerStore.getState().setServers([
    { id: 's1', name: 'Night Shift', ownerId: 'owner', iconUrl: null, backgroundUrl: null, memberCount: 1, createdAt: '2026-01-01T00:00:00Z', currentUserPermissions: ['Administrator'] },
  ]);
});
afterEach(cleanup);

describe('the role editor draft', () => {
  it('keeps what is typed through reloads of the same record, and starts over when the record or the selection changes', () => {
    useServerStore.getState().setRoles('s1', [role('r1', 'new role'), everyone]);
    render(<RolesTab serverId="s1" />);
    expect(nameField().value).toBe('new role');
    fireEvent.change(nameField(), { target: { value: 'Moderator' } });
    fireEvent.click(screen.getByRole('button', { name: '#3498DB' }));

    reloaded([role('r1', 'new role'), everyone]);
    expect(nameField().value).toBe('Moderator');
    expect(screen.getByRole('button', { name: '#3498DB' }).getAttribute('aria-pressed')).toBe('true');

    // Renamed elsewhere: the record changed, so the editor shows it.
    reloaded([role('r1', 'Helpers'), everyone]);
    expect(nameField().value).toBe('Helpers');

    fireEvent.change(nameField(), { target: { value: 'Half typed' } });
    fireEvent.click(screen.getByText('everyone'));
    fireEvent.click(screen.getByText('Helpers'));
    expect(nameField().value).toBe('Helpers');
  });
});
