// Permission names, groups and the decisions the client mirrors from the service.
// The service computes and enforces; these rules only decide what the UI offers.
import { compareText, translate, currentLocale, type Locale } from '../i18n';
import type { Member, Role, ServerSummary } from '../records';

export const PERMISSIONS = [
  'Administrator',
  'ManageServerSettings',
  'CreateInvites',
  'ManageInvites',
  'CreateChannels',
  'EditChannels',
  'DeleteChannels',
  'ManageChannelOrder',
  'ManageRoles',
  'KickMembers',
  'MuteMembers',
  'MoveMembers',
  'ManageMessages',
  'AddReactions',
  'ManageReactions',
  'ManageCustomEmoji',
  'UseExternalEmoji',
  'BanMembers',
  'TimeoutMembers',
  'ViewChannel',
  'SendMessages',
  'ReadMessageHistory',
  'Connect',
  'Speak',
  'Stream',
] as const;

export type PermissionName = (typeof PERMISSIONS)[number];

export type PermissionGroup = 'server' | 'invites' | 'moderation' | 'reactions' | 'channel';

// Display order of groups and of the permissions inside each group.
export const PERMISSION_GROUPS: ReadonlyArray<{ group: PermissionGroup; permissions: readonly PermissionName[] }> = [
  {
    group: 'server',
    permissions: ['Administrator', 'ManageServerSettings', 'CreateChannels', 'EditChannels', 'DeleteChannels', 'ManageChannelOrder', 'ManageRoles'],
  },
  { group: 'invites', permissions: ['CreateInvites', 'ManageInvites'] },
  {
    group: 'moderation',
    permissions: ['KickMembers', 'MuteMembers', 'BanMembers', 'TimeoutMembers', 'ManageMessages', 'MoveMembers'],
  },
  { group: 'reactions', permissions: ['AddReactions', 'ManageReactions', 'ManageCustomEmoji', 'UseExternalEmoji'] },
  { group: 'channel', permissions: ['ViewChannel', 'SendMessages', 'ReadMessageHistory', 'Connect', 'Speak', 'Stream'] },
];

const keyStem = (permission: PermissionName) => `serverPermissions.${permission[0].toLowerCase()}${permission.slice(1)}`;

export const permissionLabelKey = (permission: PermissionName) => `${keyStem(permission)}.label`;
export const permissionDescriptionKey = (permission: PermissionName) => `${keyStem(permission)}.description`;
export const permissionGroupTitleKey = (group: PermissionGroup) => `serverSettings.permissions.group.${group}.title`;
export const permissionGroupBodyKey = (group: PermissionGroup) => `serverSettings.permissions.group.${group}.body`;

export interface PermissionOption {
  value: PermissionName;
  label: string;
  description: string;
}

/** The catalogue in its own order with texts of the given (or current) language. */
export function permissionOptions(locale: Locale = currentLocale()): PermissionOption[] {
  return PERMISSIONS.map((value) => ({
    value,
    label: translate(locale, permissionLabelKey(value)),
    description: translate(locale, permissionDescriptionKey(value)),
  }));
}

// Inputs take only what the rules read, so callers may pass partial or read-only records.
type ServerLike = { ownerId: ServerSummary['ownerId']; currentUserPermissions?: readonly string[] | null } | null | undefined;
type ChannelLike = { effectivePermissions?: readonly string[] | null; currentUserPermissions?: readonly string[] | null } | null | undefined;
type MemberLike = Pick<Member, 'userId' | 'roleIds'>;
type RoleLike = Pick<Role, 'id' | 'name' | 'position' | 'isSystemDefault'> & Partial<Pick<Role, 'colorHex' | 'displaySeparately'>>;

const isOwner = (server: ServerLike, userId: string | null | undefined) => !!server && !!userId && server.ownerId === userId;

export function hasServerPermission(server: ServerLike, permission: PermissionName, userId: string | null | undefined): boolean {
  if (!server) return false;
  if (isOwner(server, userId)) return true;
  return grants(server.currentUserPermissions ?? [], permission);
}

/** The Administrator shortcut every permission list test shares (except the plain ones below). */
function grants(list: readonly string[], permission: string): boolean {
  return list.includes('Administrator') || list.includes(permission);
}

/** Channel test after overwrites: without an effective list the channel grants nothing. */
export function hasChannelPermission(
  server: ServerLike,
  channel: ChannelLike,
  permission: PermissionName,
  userId: string | null | undefined,
): boolean {
  if (!server || !channel) return false;
  if (isOwner(server, userId)) return true;
  return grants(channel.effectivePermissions ?? [], permission);
}

/**
 * Channel view test: the list after overwrites when known, else the channel's own list, else
 * the server's (a channel loaded before its overwrites were computed still works).
 */
export function hasChannelOrServerPermission(
  server: ServerLike,
  channel: ChannelLike,
  permission: PermissionName,
  userId: string | null | undefined,
): boolean {
  if (!server) return false;
  if (isOwner(server, userId)) return true;
  return grants(channel?.effectivePermissions ?? channel?.currentUserPermissions ?? server.currentUserPermissions ?? [], permission);
}

export function sortRoles<R extends Pick<Role, 'name' | 'position'>>(roles: readonly R[]): R[] {
  return [...roles].sort((a, b) => b.position - a.position || compareText(a.name, b.name));
}

function memberRoles<R extends RoleLike>(member: MemberLike, roles: readonly R[], filter: (role: R) => boolean = () => true): R[] {
  const ids = new Set(member.roleIds ?? []);
  return sortRoles(roles.filter((role) => ids.has(role.id) && !role.isSystemDefault && filter(role)));
}

export function highestRole<R extends RoleLike>(member: MemberLike, roles: readonly R[]): R | null {
  return memberRoles(member, roles)[0] ?? null;
}

export function highestRolePosition(member: MemberLike, roles: readonly RoleLike[]): number {
  return highestRole(member, roles)?.position ?? 0;
}

export function canManageRoles(server: ServerLike, userId: string | null | undefined, actor: MemberLike | null | undefined, roles: readonly RoleLike[]): boolean {
  if (isOwner(server, userId)) return true;
  if (!actor || !hasServerPermission(server, 'ManageRoles', userId)) return false;
  return highestRolePosition(actor, roles) > 0;
}

export function canManageRole(
  server: ServerLike,
  userId: string | null | undefined,
  actor: MemberLike | null | undefined,
  role: RoleLike,
  roles: readonly RoleLike[],
): boolean {
  if (isOwner(server, userId)) return true;
  if (!actor || !hasServerPermission(server, 'ManageRoles', userId)) return false;
  const rank = highestRolePosition(actor, roles);
  return role.isSystemDefault ? rank > 0 : role.position < rank;
}

export function assignableRoles<R extends RoleLike>(
  server: ServerLike,
  userId: string | null | undefined,
  actor: MemberLike | null | undefined,
  roles: readonly R[],
): R[] {
  return sortRoles(roles.filter((role) => !role.isSystemDefault)).filter((role) => canManageRole(server, userId, actor, role, roles));
}

export function canEditMemberRoles(
  server: ServerLike,
  userId: string | null | undefined,
  actor: MemberLike | null | undefined,
  target: MemberLike,
  roles: readonly RoleLike[],
): boolean {
  if (isOwner(server, userId)) return true;
  if (!actor || !hasServerPermission(server, 'ManageRoles', userId)) return false;
  if (target.userId === userId) return true;
  if (server && target.userId === server.ownerId) return false;
  return highestRolePosition(target, roles) < highestRolePosition(actor, roles);
}

export function canModerateMember(
  server: ServerLike,
  userId: string | null | undefined,
  actor: MemberLike | null | undefined,
  target: MemberLike,
  roles: readonly RoleLike[],
  permission: PermissionName,
): boolean {
  if (isOwner(server, userId)) return target.userId !== userId;
  if (!actor || target.userId === userId) return false;
  if (!hasServerPermission(server, permission, userId)) return false;
  if (server && target.userId === server.ownerId) return false;
  return highestRolePosition(target, roles) < highestRolePosition(actor, roles);
}

type ModerationCheck = (
  server: ServerLike,
  userId: string | null | undefined,
  actor: MemberLike | null | undefined,
  target: MemberLike,
  roles: readonly RoleLike[],
) => boolean;

const moderationCheck =
  (permission: PermissionName): ModerationCheck =>
  (server, userId, actor, target, roles) =>
    canModerateMember(server, userId, actor, target, roles, permission);

export const canKickMember = moderationCheck('KickMembers');
export const canMuteMember = moderationCheck('MuteMembers');
export const canBanMember = moderationCheck('BanMembers');
export const canTimeoutMember = moderationCheck('TimeoutMembers');

export const canMoveMember: ModerationCheck = (server, userId, actor, target, roles) =>
  target.userId === userId
    ? hasServerPermission(server, 'MoveMembers', userId)
    : canModerateMember(server, userId, actor, target, roles, 'MoveMembers');

/**
 * Server settings entry of the server menus: plain list test, no Administrator shortcut. Invite
 * managers get it too, so no tab of the window is out of reach.
 */
export function canOpenServerSettings(server: ServerLike, userId: string | null | undefined): boolean {
  if (!server) return false;
  if (isOwner(server, userId)) return true;
  const granted = server.currentUserPermissions ?? [];
  return (['ManageServerSettings', 'ManageRoles', 'ManageInvites'] as const).some((p) => granted.includes(p));
}

/** Pin, unpin and delete others' messages: plain list tests of the channel's and the server's lists. */
export function canManageMessages(server: ServerLike, channel: ChannelLike): boolean {
  return [channel?.currentUserPermissions ?? [], server?.currentUserPermissions ?? []].some(
    (list) => grants(list, 'ManageMessages'),
  );
}

/** Pin, unpin and delete others' messages in the channel view: the owner always may. */
export function canManageChannelMessages(server: ServerLike, channel: ChannelLike, userId: string | null | undefined): boolean {
  return isOwner(server, userId) || canManageMessages(server, channel);
}

export type ServerSettingsTab = 'general' | 'permissions' | 'roles' | 'emojis' | 'moderation' | 'bans' | 'invites';

export function visibleServerSettingsTabs(server: ServerLike, userId: string | null | undefined): ServerSettingsTab[] {
  const has = (p: PermissionName) => hasServerPermission(server, p, userId);
  const moderation = (['ManageRoles', 'KickMembers', 'MuteMembers', 'BanMembers', 'TimeoutMembers'] as const).some(has);
  const tabs: Array<[ServerSettingsTab, boolean]> = [
    ['general', has('ManageServerSettings')],
    ['permissions', has('EditChannels')],
    ['roles', has('ManageRoles')],
    ['emojis', has('ManageCustomEmoji')],
    ['moderation', moderation],
    ['bans', moderation],
    ['invites', has('CreateInvites') || has('ManageInvites')],
  ];
  return tabs.filter(([, shown]) => shown).map(([tab]) => tab);
}

const DEFAULT_TAB_ORDER: readonly ServerSettingsTab[] = ['general', 'permissions', 'roles', 'emojis', 'moderation', 'invites'];

/** The tab the window opens on: the first of the default order among the shown tabs. */
export function defaultServerSettingsTab(shown: readonly ServerSettingsTab[]): ServerSettingsTab {
  return DEFAULT_TAB_ORDER.find((tab) => shown.includes(tab)) ?? shown[0] ?? 'general';
}

// Member presentation derived from roles.

/** A member is timed out while the end of their timeout lies ahead. */
export function isMemberTimedOut(member: Pick<Member, 'timedOutUntil'> | null | undefined, now: number = Date.now()): boolean {
  if (!member?.timedOutUntil) return false;
  const end = Date.parse(member.timedOutUntil);
  return Number.isFinite(end) && end > now;
}

export const memberDisplayName = (member: Pick<Member, 'nickname' | 'displayName'>) => member.nickname || member.displayName;

export function hoistedRole<R extends RoleLike>(member: MemberLike, roles: readonly R[]): R | null {
  return memberRoles(member, roles, (role) => !!role.displaySeparately)[0] ?? null;
}

export function memberColor(member: MemberLike, roles: readonly RoleLike[]): string | null {
  return memberRoles(member, roles, (role) => !!role.colorHex)[0]?.colorHex ?? null;
}

export interface MemberSection<M> {
  key: string;
  title: string;
  members: M[];
}

type GroupableMember = MemberLike & Pick<Member, 'nickname' | 'displayName' | 'status'>;

export function groupMembersByRole<M extends GroupableMember>(
  members: readonly M[],
  roles: readonly RoleLike[],
  locale: Locale = currentLocale(),
): Array<MemberSection<M>> {
  const byName = (a: M, b: M) => compareText(memberDisplayName(a), memberDisplayName(b));
  const sections = new Map<string, M[]>();
  const online: M[] = [];
  const offline: M[] = [];
  for (const member of members) {
    if (member.status === 'offline') {
      offline.push(member);
      continue;
    }
    const role = hoistedRole(member, roles);
    if (!role) {
      online.push(member);
      continue;
    }
    const list = sections.get(role.id) ?? [];
    list.push(member);
    sections.set(role.id, list);
  }
  const result: Array<MemberSection<M>> = [];
  for (const role of sortRoles(roles)) {
    const list = sections.get(role.id);
    if (list?.length) result.push({ key: `role:${role.id}`, title: role.name, members: list.sort(byName) });
  }
  if (online.length) result.push({ key: 'online', title: translate(locale, 'members.group.online'), members: online.sort(byName) });
  if (offline.length) {
    const rank = (m: M) => highestRolePosition(m, roles);
    result.push({
      key: 'offline',
      title: translate(locale, 'members.group.offline'),
      members: offline.sort((a, b) => rank(b) - rank(a) || byName(a, b)),
    });
  }
  return result;
}

export type ServerManageAction = 'delete' | 'leave';

/** The owner deletes a server; everyone else leaves it. */
export function serverManageAction(server: Pick<ServerSummary, 'ownerId'>, userId: string | null | undefined): ServerManageAction {
  return !!userId && server.ownerId === userId ? 'delete' : 'leave';
}
