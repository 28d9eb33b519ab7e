// Editing a channel's or category's permission rules: the quick editor's two rows and the
// settings tab's three-state pills, over the same rule records.
import type { OverwriteTargetType, PermissionOverwrite, PermissionOverwriteInput } from '../foundation/api/types';
import type { PermissionName } from '../foundation/permissions/permissions';

export interface EditableRule extends PermissionOverwriteInput {
  /** The loaded rule's id, `everyone`, or `role:`/`member:` and the target id for added rules. */
  key: string;
}

export type PillState = 'neutral' | 'allow' | 'deny';

const without = (list: readonly string[], permission: string) => list.filter((item) => item !== permission);

export function pillState(rule: PermissionOverwriteInput, permission: PermissionName): PillState {
  if (rule.allowPermissions.includes(permission)) return 'allow';
  if (rule.denyPermissions.includes(permission)) return 'deny';
  return 'neutral';
}

/** Settings tab pill: neutral → allow → deny → neutral. */
export function cyclePill<R extends PermissionOverwriteInput>(rule: R, permission: PermissionName): R {
  const state = pillState(rule, permission);
  const allow = without(rule.allowPermissions, permission);
  const deny = without(rule.denyPermissions, permission);
  if (state === 'neutral') return { ...rule, allowPermissions: [...allow, permission], denyPermissions: deny };
  if (state === 'allow') return { ...rule, allowPermissions: allow, denyPermissions: [...deny, permission] };
  return { ...rule, allowPermissions: allow, denyPermissions: deny };
}

/** Quick editor: pressing a permission in one row toggles it there and clears it from the other. */
export function toggleInRow<R extends PermissionOverwriteInput>(rule: R, permission: PermissionName, row: 'allow' | 'deny'): R {
  const on = (row === 'allow' ? rule.allowPermissions : rule.denyPermissions).includes(permission);
  const allow = without(rule.allowPermissions, permission);
  const deny = without(rule.denyPermissions, permission);
  if (on) return { ...rule, allowPermissions: allow, denyPermissions: deny };
  return row === 'allow'
    ? { ...rule, allowPermissions: [...allow, permission], denyPermissions: deny }
    : { ...rule, allowPermissions: allow, denyPermissions: [...deny, permission] };
}

const emptyRule = (key: string, targetType: OverwriteTargetType, roleId: string | null, userId: string | null): EditableRule => ({
  key,
  targetType,
  targetRoleId: roleId,
  targetUserId: userId,
  allowPermissions: [],
  denyPermissions: [],
});

/** The quick editor's rows: the everyone rule first (loaded or fresh), then the others in the service's order. */
export function quickEditorRules(loaded: readonly PermissionOverwrite[]): EditableRule[] {
  const rules = loaded.map(({ id, ...rest }) => ({ ...rest, key: id }));
  const everyone = rules.find((rule) => rule.targetType === 'Everyone') ?? emptyRule('everyone', 'Everyone', null, null);
  return [everyone, ...rules.filter((rule) => rule !== everyone)];
}

const sameTarget = (a: PermissionOverwriteInput, b: PermissionOverwriteInput) =>
  a.targetType === b.targetType && a.targetRoleId === b.targetRoleId && a.targetUserId === b.targetUserId;

/** Adds an empty rule for a role or a member at the end, unless that target has one already. */
export function addTargetRule(rules: readonly EditableRule[], target: { roleId: string } | { userId: string }): EditableRule[] {
  const rule =
    'roleId' in target
      ? emptyRule(`role:${target.roleId}`, 'Role', target.roleId, null)
      : emptyRule(`member:${target.userId}`, 'Member', null, target.userId);
  return rules.some((existing) => sameTarget(existing, rule)) ? [...rules] : [...rules, rule];
}

const strip = ({ targetType, targetRoleId, targetUserId, allowPermissions, denyPermissions }: PermissionOverwriteInput) => ({
  targetType,
  targetRoleId,
  targetUserId,
  allowPermissions,
  denyPermissions,
});

/** The quick editor sends only rules that allow or deny something. */
export function quickRulesToSend(rules: readonly PermissionOverwriteInput[]): PermissionOverwriteInput[] {
  return rules.filter((rule) => rule.allowPermissions.length + rule.denyPermissions.length > 0).map(strip);
}

/** The settings tab sends every rule as it stands. */
export const tabRulesToSend = (rules: readonly PermissionOverwriteInput[]): PermissionOverwriteInput[] => rules.map(strip);

/** Settings tab: switching a rule's target type picks the first role or member, or clears both. */
export function retarget<R extends PermissionOverwriteInput>(
  rule: R,
  type: OverwriteTargetType,
  firstRoleId: string | null,
  firstUserId: string | null,
): R {
  if (type === 'Role') return { ...rule, targetType: type, targetRoleId: firstRoleId, targetUserId: null };
  if (type === 'Member') return { ...rule, targetType: type, targetRoleId: null, targetUserId: firstUserId };
  return { ...rule, targetType: type, targetRoleId: null, targetUserId: null };
}
