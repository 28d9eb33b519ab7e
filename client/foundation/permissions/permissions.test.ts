import { describe, expect, it } from 'vitest';
import {
  assignableRoles,
  canBanMember,
  canEditMemberRoles,
  canKickMember,
  canManageMessages,
  canManageRole,
  canManageRoles,
  canMoveMember,
  canOpenServerSettings,
  defaultServerSettingsTab,
  groupMembersByRole,
  hasChannelPermission,
  hasServerPermission,
  highestRolePosition,
  memberColor,
  PERMISSION_GROUPS,
  PERMISSIONS,
  sortRoles,
  visibleServerSettingsTabs,
} from './permissions';

const OWNER = 'u-owner';
const ME = 'u-me';

const role = (id: string, position: number, extra: Record<string, unknown> = {}) => ({
  id,
  name: id,
  position,
  isSystemDefault: false,
  colorHex: null as string | null,
  displaySeparately: false,
  permissions: [] as string[],
  ...extra,
});
const everyone = role('everyone', 0, { isSystemDefault: true });
const roles = [everyone, role('r5', 5), role('r4', 4), role('r3', 3), role('r2', 2)];
const member = (userId: string, roleIds: string[], extra: Record<string, unknown> = {}) => ({
  userId,
  displayName: userId,
  nickname: null as string | null,
  status: 'online',
  roleIds: ['everyone', ...roleIds],
  ...extra,
});
const server = (perms: string[]) => ({ ownerId: OWNER, currentUserPermissions: perms });

describe('server and channel permission tests', () => {
  it.each([
    ['owner with empty list', server([]), OWNER, 'BanMembers', true],
    ['administrator shortcut', server(['Administrator']), ME, 'ManageRoles', true],
    ['plain grant', server(['KickMembers']), ME, 'KickMembers', true],
    ['missing grant', server(['KickMembers']), ME, 'BanMembers', false],
    ['no server', null, OWNER, 'KickMembers', false],
  ] as const)('hasServerPermission: %s', (_, s, user, perm, expected) => {
    expect(hasServerPermission(s, perm, user)).toBe(expected);
  });

  it.each([
    ['owner ignores channel list', server([]), {}, OWNER, true],
    ['no effective list means none, whatever the server says', server(['Administrator']), {}, ME, false],
    ['channel administrator', server([]), { effectivePermissions: ['Administrator'] }, ME, true],
    ['channel grant', server([]), { effectivePermissions: ['AddReactions'] }, ME, true],
    ['other channel grant', server([]), { effectivePermissions: ['Speak'] }, ME, false],
  ] as const)('hasChannelPermission: %s', (_, s, channel, user, expected) => {
    expect(hasChannelPermission(s, channel, 'AddReactions', user)).toBe(expected);
  });

  it('plain list tests have no administrator shortcut for the settings entry but do for messages', () => {
    expect(canOpenServerSettings(server(['Administrator']), ME)).toBe(false);
    expect(canOpenServerSettings(server(['ManageRoles']), ME)).toBe(true);
    expect(canOpenServerSettings(server(['ManageInvites']), ME)).toBe(true);
    expect(canOpenServerSettings(server(['CreateInvites', 'ManageCustomEmoji']), ME)).toBe(false);
    expect(canOpenServerSettings(server([]), OWNER)).toBe(true);
    expect(canManageMessages(server([]), { currentUserPermissions: ['ManageMessages'] })).toBe(true);
    expect(canManageMessages(server(['Administrator']), {})).toBe(true);
    expect(canManageMessages(server(['KickMembers']), { currentUserPermissions: [] })).toBe(false);
  });

  it('settings tabs follow their permissions', () => {
    expect(visibleServerSettingsTabs(server(['KickMembers', 'CreateInvites']), ME)).toEqual(['moderation', 'bans', 'invites']);
    expect(visibleServerSettingsTabs(server([]), OWNER)).toHaveLength(7);
  });

  it.each([
    ['only TimeoutMembers', ['TimeoutMembers'], ['moderation', 'bans'], 'moderation'],
    ['only ManageInvites', ['ManageInvites'], ['invites'], 'invites'],
    ['emoji and channel editing', ['ManageCustomEmoji', 'EditChannels'], ['permissions', 'emojis'], 'permissions'],
    ['administrator', ['Administrator'], ['general', 'permissions', 'roles', 'emojis', 'moderation', 'bans', 'invites'], 'general'],
  ] as const)('settings window for %s: tabs and default', (_, granted, tabs, first) => {
    const shown = visibleServerSettingsTabs(server([...granted]), ME);
    expect(shown).toEqual(tabs);
    expect(defaultServerSettingsTab(shown)).toBe(first);
  });
});

describe('role order and hierarchy', () => {
  it('orders by position, then by name with numeric collation', () => {
    const list = [role('Mod 10', 1), role('Mod 2', 1), role('Admin', 9)];
    expect(sortRoles(list).map((r) => r.name)).toEqual(['Admin', 'Mod 2', 'Mod 10']);
  });

  it('rank skips the everyone role and deleted role ids', () => {
    expect(highestRolePosition(member(ME, []), roles)).toBe(0);
    expect(highestRolePosition(member(ME, ['gone', 'r3']), roles)).toBe(3);
  });

  const admin3 = member(ME, ['r3']);
  const adminServer = server(['Administrator']);
  it.each([
    ['equal rank', member('t', ['r3']), false],
    ['lower rank', member('t', ['r2']), true],
    ['the owner', member(OWNER, ['r2']), false],
    ['themselves', admin3, false],
  ])('an administrator at rank 3 kicking %s', (_, target, expected) => {
    expect(canKickMember(adminServer, ME, admin3, target, roles)).toBe(expected);
  });

  it('the owner moderates everyone but themselves', () => {
    const ownerMember = member(OWNER, []);
    expect(canBanMember(server([]), OWNER, ownerMember, member('t', ['r5']), roles)).toBe(true);
    expect(canBanMember(server([]), OWNER, ownerMember, ownerMember, roles)).toBe(false);
  });

  it('ManageRoles through the everyone role alone manages nothing', () => {
    const plain = member(ME, []);
    const s = server(['ManageRoles']);
    expect(hasServerPermission(s, 'ManageRoles', ME)).toBe(true);
    expect(canManageRoles(s, ME, plain, roles)).toBe(false);
    expect(canEditMemberRoles(s, ME, plain, member('t', []), roles)).toBe(false);
  });

  it('rank 5 with ManageRoles manages the roles below it and the everyone role', () => {
    const actor = member(ME, ['r5']);
    const s = server(['ManageRoles']);
    expect(canManageRole(s, ME, actor, roles[1], roles)).toBe(false);
    expect(canManageRole(s, ME, actor, everyone, roles)).toBe(true);
    expect(assignableRoles(s, ME, actor, roles).map((r) => r.id)).toEqual(['r4', 'r3', 'r2']);
    expect(canEditMemberRoles(s, ME, actor, actor, roles)).toBe(true);
    expect(canEditMemberRoles(s, ME, actor, member(OWNER, []), roles)).toBe(false);
    expect(canEditMemberRoles(s, ME, actor, member('t', ['r5']), roles)).toBe(false);
  });

  it('moving oneself needs MoveMembers only; moving an equal is refused', () => {
    const actor = member(ME, ['r3']);
    const s = server(['MoveMembers']);
    expect(canMoveMember(s, ME, member(ME, []), member(ME, []), roles)).toBe(true);
    expect(canMoveMember(s, ME, actor, member('t', ['r3']), roles)).toBe(false);
    expect(canMoveMember(server([]), ME, actor, actor, roles)).toBe(false);
  });
});

describe('member presentation', () => {
  const hoisted = [
    everyone,
    role('staff', 5, { displaySeparately: true, colorHex: '#ff0000' }),
    role('helper', 3, { displaySeparately: true }),
    role('vip', 4, { colorHex: '#00ff00' }),
  ];

  it('colour comes from the highest coloured role', () => {
    expect(memberColor(member('a', ['helper', 'vip']), hoisted)).toBe('#00ff00');
    expect(memberColor(member('a', ['helper']), hoisted)).toBeNull();
  });

  it('groups by hoisted role, then online, then offline by rank', () => {
    const members = [
      member('zed', ['staff']),
      member('amy', ['staff']),
      member('bob', ['vip']),
      member('cat', ['helper']),
      member('dan', ['staff'], { status: 'offline' }),
      member('eve', [], { status: 'offline' }),
      member('abe', ['helper'], { status: 'offline' }),
    ];
    const sections = groupMembersByRole(members, hoisted, 'en');
    expect(sections.map((s) => [s.key, s.members.map((m) => m.userId)])).toEqual([
      ['role:staff', ['amy', 'zed']],
      ['role:helper', ['cat']],
      ['online', ['bob']],
      ['offline', ['dan', 'abe', 'eve']],
    ]);
  });
});

it('every permission appears in exactly one group', () => {
  const grouped = PERMISSION_GROUPS.flatMap((g) => g.permissions);
  expect([...grouped].sort()).toEqual([...PERMISSIONS].sort());
});
