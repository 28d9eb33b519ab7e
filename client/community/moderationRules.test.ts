import { describe, expect, it } from 'vitest';
import type { Member, PermissionName, Role } from '../foundation/records';
import { member as fixture } from '../testing/fixtures';
import {
  canDragVoiceMember,
  isVoiceMoveTarget,
  lockedRoleCount,
  memberMenuFlags,
  placeMenu,
  reorderedRoleIds,
  timeoutRequest,
  type MenuFlags,
} from './moderationRules';

const role = (id: string, position: number, permissions: PermissionName[] = []): Role => ({
  id,
  name: id,
  colorHex: null,
  permissions,
  position,
  isSystemDefault: position === 0,
  displaySeparately: false,
  mentionable: false,
});
const roles = [
  role('everyone', 0),
  role('admin', 3, ['Administrator']),
  role('moderator', 2, ['ManageRoles', 'KickMembers', 'MuteMembers', 'BanMembers', 'TimeoutMembers', 'MoveMembers']),
  role('member', 1),
];
const person = (userId: string, roleIds: string[], isBot = false): Member => fixture(userId, { roleIds, isBot, status: 'online' });
const people = {
  owner: person('owner', []),
  admin: person('admin', ['admin']),
  moderator: person('moderator', ['moderator']),
  member: person('member', ['member']),
};
type Who = keyof typeof people;
// What the service computes for each as the server-wide list.
const granted: Record<Who, PermissionName[]> = {
  owner: [],
  admin: ['Administrator'],
  moderator: ['ManageRoles', 'KickMembers', 'MuteMembers', 'BanMembers', 'TimeoutMembers', 'MoveMembers'],
  member: [],
};

function flagsOf(actor: Who, target: Who | Member): MenuFlags {
  const server = { ownerId: 'owner', currentUserPermissions: granted[actor] };
  return memberMenuFlags(
    { server, userId: actor, actor: people[actor], roles, canInviteElsewhere: false },
    typeof target === 'string' ? people[target] : target,
  );
}
const offered = (flags: MenuFlags) =>
  (Object.keys(flags) as Array<keyof MenuFlags>).filter((key) => flags[key]).sort().join(' ');

describe('member menu entries', () => {
  const MOD = 'ban kick mute timeout';
  const PERSON = 'block localAudio message';
  it.each<[Who, Who, string]>([
    ['owner', 'owner', 'manageRoles'],
    ['owner', 'admin', `${PERSON} ${MOD} manageRoles`],
    ['owner', 'member', `${PERSON} ${MOD} manageRoles`],
    ['admin', 'owner', PERSON],
    ['admin', 'admin', 'manageRoles'],
    ['admin', 'moderator', `${PERSON} ${MOD} manageRoles`],
    ['moderator', 'owner', PERSON],
    ['moderator', 'admin', PERSON],
    ['moderator', 'moderator', 'manageRoles'],
    ['moderator', 'member', `${PERSON} ${MOD} manageRoles`],
    ['member', 'moderator', PERSON],
    ['member', 'member', ''],
  ])('%s over %s: %s', (actor, target, expected) => {
    expect(offered(flagsOf(actor, target)).split(' ').sort().join(' ').trim()).toBe(expected.split(' ').sort().join(' ').trim());
  });

  it('an administrator meeting an equal rank gets only the personal items', () => {
    const otherAdmin = person('admin2', ['admin']);
    expect(offered(flagsOf('admin', otherAdmin))).toBe('block localAudio message');
  });

  it('a bot is neither messaged nor blocked, and a role id of a deleted role gives no rank', () => {
    expect(offered(flagsOf('moderator', person('bot', [], true)))).toBe('ban kick localAudio manageRoles mute timeout');
    expect(flagsOf('moderator', person('ghost', ['gone', 'member'])).kick).toBe(true);
  });
});

describe('dragging a member to another voice channel', () => {
  const channels = {
    lobby: { id: 'lobby', type: 'voice' as const },
    games: { id: 'games', type: 'voice' as const },
    chat: { id: 'chat', type: 'text' as const },
  };
  // Every participant sits in the lobby; the drop goes to the named channel.
  const mayDrop = (actor: Who, target: Member | undefined, to: keyof typeof channels, moving = false) =>
    canDragVoiceMember(
      { server: { ownerId: 'owner', currentUserPermissions: granted[actor] }, userId: actor, actor: people[actor], roles, moving },
      target,
    ) && isVoiceMoveTarget(channels[to], 'lobby');
  it.each<[string, Who, Member | undefined, keyof typeof channels, boolean, boolean]>([
    ['the owner moves a member', 'owner', people.member, 'games', false, true],
    ['the owner moves an administrator', 'owner', people.admin, 'games', false, true],
    ['the owner moves themself', 'owner', people.owner, 'games', false, true],
    ['a moderator moves a member ranked below', 'moderator', people.member, 'games', false, true],
    ['a moderator moves themself, whatever the rank', 'moderator', people.moderator, 'games', false, true],
    ['a moderator reaches an equal rank', 'moderator', person('peer', ['moderator']), 'games', false, false],
    ['a moderator reaches the administrator above', 'moderator', people.admin, 'games', false, false],
    ['an administrator reaches the owner', 'admin', people.owner, 'games', false, false],
    ['a member without the right', 'member', person('plain', []), 'games', false, false],
    ['a bot', 'owner', person('bot', [], true), 'games', false, false],
    ['someone who is no known member', 'owner', undefined, 'games', false, false],
    ['back onto the channel they are in', 'owner', people.member, 'lobby', false, false],
    ['onto a text channel', 'owner', people.member, 'chat', false, false],
    ['while another move runs', 'owner', people.member, 'games', true, false],
  ])('%s', (_name, actor, target, to, moving, expected) => {
    expect(mayDrop(actor, target, to, moving)).toBe(expected);
  });
});

describe('role drag limits', () => {
  const ids = ['a', 'b', 'c', 'd', 'e', 'f'];
  it.each<[string, number, number, number, string[] | null]>([
    ['up to a slot above', 3, 1, 0, ['a', 'd', 'b', 'c', 'e', 'f']],
    ['down past itself', 3, 5, 0, ['a', 'b', 'c', 'e', 'd', 'f']],
    ['to the end', 0, 6, 0, ['b', 'c', 'd', 'e', 'f', 'a']],
    ['back onto its own slot', 3, 3, 0, null],
    ['onto the slot right after it', 3, 4, 0, null],
    ['above the locked rows: clamped below them', 4, 0, 2, ['a', 'b', 'e', 'c', 'd', 'f']],
    ['beyond the end: clamped', 1, 99, 2, ['a', 'c', 'd', 'e', 'f', 'b']],
  ])('%s', (_name, from, slot, locked, expected) => {
    expect(reorderedRoleIds(ids, from, slot, locked)).toEqual(expected);
  });

  it('roles at or above the editor rank are the locked first rows', () => {
    const listed = [role('r6', 6), role('r5', 5), role('r4', 4), role('r3', 3)];
    expect(lockedRoleCount(listed, (r) => r.position < 4)).toBe(3);
    expect(lockedRoleCount(listed, () => false)).toBe(4);
    expect(lockedRoleCount(listed, () => true)).toBe(0);
  });
});

describe('menu placement', () => {
  const viewport = { width: 1000, height: 700 };
  it.each([
    [{ x: 600, y: 100 }, { left: 600, top: 100, submenuLeft: true }],
    [{ x: 200, y: 100 }, { left: 200, top: 100, submenuLeft: false }],
    [{ x: 990, y: 690 }, { left: 792, top: 468, submenuLeft: true }],
    [{ x: 2, y: 2 }, { left: 12, top: 12, submenuLeft: false }],
  ])('at %o', (pointer, expected) => {
    expect(placeMenu(pointer, { width: 196, height: 220 }, viewport)).toEqual(expected);
  });
});

describe('timeout request', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  it('a preset sends its minutes and no end; the reason is trimmed or null', () => {
    expect(timeoutRequest('360', '', '  spam  ', now)).toEqual({ durationMinutes: 360, untilUtc: null, reason: 'spam' });
    expect(timeoutRequest('60', '', '   ', now)).toEqual({ durationMinutes: 60, untilUtc: null, reason: null });
  });
  it('a custom end must parse and lie ahead', () => {
    const ahead = new Date(now + 90 * 60_000);
    const local = `${ahead.getFullYear()}-${String(ahead.getMonth() + 1).padStart(2, '0')}-${String(ahead.getDate()).padStart(2, '0')}T${String(ahead.getHours()).padStart(2, '0')}:${String(ahead.getMinutes()).padStart(2, '0')}`;
    expect(timeoutRequest('custom', local, '', now)).toEqual({ durationMinutes: null, untilUtc: ahead.toISOString(), reason: null });
    expect(timeoutRequest('custom', '2020-01-01T10:00', '', now)).toBeNull();
    expect(timeoutRequest('custom', 'not a time', '', now)).toBeNull();
    expect(timeoutRequest('custom', '', '', now)).toBeNull();
  });
});
