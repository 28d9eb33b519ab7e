// Decisions of the member menu, the roles list and the moderation dialogs; no requests, no stores.
import {
  assignableRoles,
  canBanMember,
  canEditMemberRoles,
  canKickMember,
  canMoveMember,
  canMuteMember,
  canTimeoutMember,
  hasServerPermission,
} from '../foundation/permissions/permissions';
import type { Channel, Member, Role, ServerSummary } from '../foundation/records';

export interface MenuFlags {
  manageRoles: boolean;
  kick: boolean;
  mute: boolean;
  timeout: boolean;
  ban: boolean;
  localAudio: boolean;
  message: boolean;
  block: boolean;
  invite: boolean;
}

export interface MenuContext {
  server: Pick<ServerSummary, 'ownerId' | 'currentUserPermissions'> | null;
  userId: string | null;
  /** The signed-in user's member record in the server. */
  actor: Pick<Member, 'userId' | 'roleIds'> | null;
  roles: readonly Role[];
  /** Whether some server where the user may invite has a loaded member list without the target. */
  canInviteElsewhere: boolean;
}

/** What the member menu offers for the target; no flag set means no menu. */
export function memberMenuFlags(ctx: MenuContext, target: Pick<Member, 'userId' | 'roleIds' | 'isBot'>): MenuFlags {
  const { server, userId, actor, roles } = ctx;
  const self = target.userId === userId;
  const person = !self && !target.isBot;
  return {
    manageRoles: assignableRoles(server, userId, actor, roles).length > 0 && canEditMemberRoles(server, userId, actor, target, roles),
    kick: canKickMember(server, userId, actor, target, roles),
    mute: canMuteMember(server, userId, actor, target, roles),
    timeout: canTimeoutMember(server, userId, actor, target, roles),
    ban: canBanMember(server, userId, actor, target, roles),
    localAudio: !self,
    message: person,
    block: person,
    invite: person && ctx.canInviteElsewhere,
  };
}

export interface VoiceMoveContext extends Omit<MenuContext, 'canInviteElsewhere'> {
  /** Whether a move request runs (no other drag starts meanwhile). */
  moving: boolean;
}

/** Whether a participant shown under a voice channel may be dragged; unknown members and bots may not. */
export function canDragVoiceMember(ctx: VoiceMoveContext, target: Pick<Member, 'userId' | 'roleIds' | 'isBot'> | null | undefined): boolean {
  if (!target || target.isBot || ctx.moving) return false;
  if (!hasServerPermission(ctx.server, 'MoveMembers', ctx.userId)) return false;
  return canMoveMember(ctx.server, ctx.userId, ctx.actor, target, ctx.roles);
}

/** Where a dragged participant may be dropped: another voice channel than the one they are in. */
export function isVoiceMoveTarget(channel: Pick<Channel, 'id' | 'type'> | null | undefined, fromChannelId: string): boolean {
  return !!channel && channel.type === 'voice' && channel.id !== fromChannelId;
}

export const anyFlag = (flags: MenuFlags) => Object.values(flags).some(Boolean);

export const MENU_WIDTH = 196;
/** Used until the menu has been measured. */
export const MENU_ASSUMED_HEIGHT = 220;
export const SUBMENU_WIDTH = 260;
export const WINDOW_MARGIN = 12;

/**
 * The menu's top-left corner: at the pointer, kept the margin inside the window with its measured
 * size; submenus open towards the side with room, judged from the pointer.
 */
export function placeMenu(
  pointer: { x: number; y: number },
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number; submenuLeft: boolean } {
  const clamp = (at: number, extent: number, room: number) =>
    Math.min(Math.max(at, WINDOW_MARGIN), Math.max(WINDOW_MARGIN, room - extent - WINDOW_MARGIN));
  return {
    left: clamp(pointer.x, size.width, viewport.width),
    top: clamp(pointer.y, size.height, viewport.height),
    submenuLeft: pointer.x + MENU_WIDTH + SUBMENU_WIDTH > viewport.width - WINDOW_MARGIN,
  };
}

/** The member's new complete role list after pressing one role row. */
export function toggledRoleIds(current: readonly string[], roleId: string): string[] {
  return current.includes(roleId) ? current.filter((id) => id !== roleId) : [...current, roleId];
}

// Roles list ordering.

/**
 * The roles the user may not manage rank highest, so they are the first rows; only drop slots from
 * that count on are offered.
 */
export function lockedRoleCount(listed: readonly Role[], manageable: (role: Role) => boolean): number {
  const index = listed.findIndex(manageable);
  return index < 0 ? listed.length : index;
}

/**
 * The ids after dropping the role at `from` on slot `slot` (slots sit before each row and after the
 * last), clamped to the unlocked slots; null when nothing changes.
 */
export function reorderedRoleIds(ids: readonly string[], from: number, slot: number, locked: number): string[] | null {
  if (from < 0 || from >= ids.length) return null;
  const target = Math.min(Math.max(slot, locked), ids.length);
  const next = [...ids];
  const [moved] = next.splice(from, 1);
  next.splice(from < target ? target - 1 : target, 0, moved);
  return next.every((id, index) => id === ids[index]) ? null : next;
}

// Timeout dialog.

export const TIMEOUT_PRESETS = [
  { value: '30', key: '30m', minutes: 30 },
  { value: '60', key: '1h', minutes: 60 },
  { value: '360', key: '6h', minutes: 360 },
  { value: '1440', key: '24h', minutes: 1440 },
  { value: '4320', key: '3d', minutes: 4320 },
  { value: '10080', key: '7d', minutes: 10080 },
  { value: 'custom', key: 'custom', minutes: null },
] as const;

export type TimeoutPreset = (typeof TIMEOUT_PRESETS)[number]['value'];

export interface TimeoutRequestBody {
  durationMinutes: number | null;
  untilUtc: string | null;
  reason: string | null;
}

/** A local date-time field's value (minute precision): year-month-dayThh:mm. */
export function localDateTimeValue(time: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${time.getFullYear()}-${two(time.getMonth() + 1)}-${two(time.getDate())}T${two(time.getHours())}:${two(time.getMinutes())}`;
}

/** The request for the dialog's choice; null when a custom end does not parse or is not ahead. */
export function timeoutRequest(preset: TimeoutPreset, customEnd: string, reason: string, now: number = Date.now()): TimeoutRequestBody | null {
  const trimmed = reason.trim() || null;
  const chosen = TIMEOUT_PRESETS.find((item) => item.value === preset);
  if (chosen?.minutes) return { durationMinutes: chosen.minutes, untilUtc: null, reason: trimmed };
  const end = customEnd ? new Date(customEnd).getTime() : NaN;
  if (!Number.isFinite(end) || end <= now) return null;
  return { durationMinutes: null, untilUtc: new Date(end).toISOString(), reason: trimmed };
}

/** When a timeout applied with this request ends. */
export function timeoutEnd(body: TimeoutRequestBody, now: number = Date.now()): string {
  return body.untilUtc ?? new Date(now + (body.durationMinutes ?? 0) * 60_000).toISOString();
}

// Moderation log.

const ACTION_KEYS = new Map([
  ['timeout', 'timeout'],
  ['timeout_cleared', 'timeoutCleared'],
  ['ban', 'ban'],
  ['ban_lifted', 'banLifted'],
  ['kick', 'kick'],
  ['mute', 'mute'],
]);

/** The catalog key of a log action, or null when the type string itself is shown. */
export function logActionKey(actionType: string): string | null {
  const key = ACTION_KEYS.get(actionType);
  return key ? `serverSettings.moderation.action.${key}` : null;
}

export const ROLE_COLOR_PRESETS = ['#E67E22', '#E74C3C', '#1ABC9C', '#2ECC71', '#3498DB', '#9B59B6', '#95A5A6'] as const;
export const ROLE_FALLBACK_COLOR = '#5c6578';
export const ROLE_NAME_MAX = 64;
