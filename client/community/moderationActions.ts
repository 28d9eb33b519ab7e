// What the roles editor, the member menu, the moderation dialogs and the review tabs do against the service.
import { serverApi } from '../foundation/api';
import { describeError } from '../foundation/api/errors';
import type { BanEntry, ModerationLogEntry, UpdateRoleRequest } from '../foundation/api/types';
import { t } from '../foundation/i18n';
import type { Role } from '../foundation/records';
import { toast } from '../foundation/shell/toastStore';
import { loadServerSnapshot, MEMBER_DIRECTORY_PAGE_SIZE } from '../foundation/stores/loaders';
import { useServerStore } from '../foundation/stores/serverStore';
import { timeoutEnd, type TimeoutRequestBody } from './moderationRules';

/**
 * What is reloaded after a member action: the whole server (member list panel), or only the member
 * list and the first directory page (a message's author menu, which must not disturb the timeline).
 */
export type ReloadScope = 'server' | 'members';

export async function reloadAfterModeration(serverId: string, scope: ReloadScope): Promise<void> {
  try {
    if (scope === 'server') {
      await loadServerSnapshot(serverId);
      return;
    }
    const [members, page] = await Promise.all([
      serverApi.getMembers(serverId),
      serverApi.getMemberDirectoryPage(serverId, { limit: MEMBER_DIRECTORY_PAGE_SIZE }),
    ]);
    const store = useServerStore.getState();
    store.setMembers(serverId, members ?? []);
    store.setMemberDirectoryPage(serverId, page ?? { members: [], nextCursor: null });
  } catch (error) {
    console.warn('[moderation] reload failed', error);
  }
}

export interface MemberTarget {
  serverId: string;
  userId: string;
  name: string;
}

/** Runs a request; a failure shows its toast, reloads and answers false. */
async function attempt(target: MemberTarget, scope: ReloadScope, fallbackKey: string, run: () => Promise<void>): Promise<boolean> {
  try {
    await run();
    return true;
  } catch (error) {
    toast.error(describeError(error, fallbackKey));
    void reloadAfterModeration(target.serverId, scope);
    return false;
  }
}

/** Shows the new role list at once; the old one comes back when the service refuses. */
export async function setMemberRoles(target: MemberTarget, previous: string[], next: string[], scope: ReloadScope): Promise<boolean> {
  const store = useServerStore.getState();
  store.updateMemberRoles(target.serverId, target.userId, next);
  const ok = await attempt(target, scope, 'moderation.memberRolesUpdateFailed', () =>
    serverApi.updateMemberRoles(target.serverId, target.userId, next),
  );
  if (!ok) useServerStore.getState().updateMemberRoles(target.serverId, target.userId, previous);
  return ok;
}

export async function setServerMute(target: MemberTarget, muted: boolean, scope: ReloadScope): Promise<boolean> {
  useServerStore.getState().updateMemberMute(target.serverId, target.userId, muted);
  const ok = await attempt(target, scope, 'moderation.memberMuteUpdateFailed', () =>
    serverApi.updateMemberMute(target.serverId, target.userId, muted),
  );
  if (!ok) useServerStore.getState().updateMemberMute(target.serverId, target.userId, !muted);
  return ok;
}

export async function applyTimeout(target: MemberTarget, body: TimeoutRequestBody, scope: ReloadScope): Promise<boolean> {
  const ok = await attempt(target, scope, 'moderation.timeoutApplyFailed', () =>
    serverApi.applyMemberTimeout(target.serverId, target.userId, body),
  );
  if (!ok) return false;
  useServerStore.getState().updateMemberTimeout(target.serverId, target.userId, timeoutEnd(body));
  toast.success(t('moderation.toast.timeoutApplied', { name: target.name }));
  void reloadAfterModeration(target.serverId, scope);
  return true;
}

export async function clearTimeout(target: MemberTarget, scope: ReloadScope): Promise<boolean> {
  const ok = await attempt(target, scope, 'moderation.timeoutLiftFailed', () =>
    serverApi.clearMemberTimeout(target.serverId, target.userId),
  );
  if (!ok) return false;
  useServerStore.getState().updateMemberTimeout(target.serverId, target.userId, null);
  toast.success(t('moderation.toast.timeoutCleared', { name: target.name }));
  void reloadAfterModeration(target.serverId, scope);
  return true;
}

export async function banMember(target: MemberTarget, reason: string, scope: ReloadScope): Promise<boolean> {
  const ok = await attempt(target, scope, 'moderation.banApplyFailed', () =>
    serverApi.applyMemberBan(target.serverId, target.userId, reason.trim() || null),
  );
  if (!ok) return false;
  toast.success(t('moderation.toast.banApplied', { name: target.name }));
  void reloadAfterModeration(target.serverId, scope);
  return true;
}

export async function kickMember(target: MemberTarget, scope: ReloadScope): Promise<boolean> {
  const ok = await attempt(target, scope, 'moderation.memberKickFailed', () => serverApi.kickMember(target.serverId, target.userId));
  if (!ok) return false;
  toast.success(t('moderation.toast.kickSuccess', { name: target.name }));
  void reloadAfterModeration(target.serverId, scope);
  return true;
}

export async function moveMemberToVoice(serverId: string, userId: string, channelId: string): Promise<boolean> {
  try {
    await serverApi.moveMemberVoiceChannel(serverId, userId, channelId);
    return true;
  } catch (error) {
    toast.error(describeError(error, 'moderation.moveMemberFailed'));
    return false;
  }
}

// Roles editor.

async function refreshServer(serverId: string): Promise<void> {
  await loadServerSnapshot(serverId).catch((error) => console.warn('[moderation] server refresh failed', error));
}

export async function createRole(serverId: string): Promise<Role | null> {
  try {
    const role = await serverApi.createRole(serverId);
    await refreshServer(serverId);
    toast.success(t('serverSettings.roles.createSuccess'));
    return role;
  } catch (error) {
    toast.error(describeError(error, 'serverSettings.roleCreateFailed'));
    return null;
  }
}

export async function saveRole(serverId: string, roleId: string, draft: UpdateRoleRequest): Promise<boolean> {
  try {
    const saved = await serverApi.updateRole(serverId, roleId, draft);
    const store = useServerStore.getState();
    store.setRoles(serverId, (store.roles[serverId] ?? []).map((role) => (role.id === roleId ? saved : role)));
    toast.success(t('serverSettings.roles.updateSuccess'));
    void refreshServer(serverId);
    return true;
  } catch (error) {
    toast.error(describeError(error, 'serverSettings.roleUpdateFailed'));
    return false;
  }
}

export async function deleteRole(serverId: string, role: Role): Promise<boolean> {
  if (!window.confirm(t('serverSettings.roles.deleteConfirm', { name: role.name }))) return false;
  try {
    await serverApi.deleteRole(serverId, role.id);
    toast.success(t('serverSettings.roles.deleteSuccess'));
    await refreshServer(serverId);
    return true;
  } catch (error) {
    toast.error(describeError(error, 'serverSettings.roleDeleteFailed'));
    return false;
  }
}

export async function reorderRoles(serverId: string, roleIds: string[]): Promise<boolean> {
  try {
    await serverApi.reorderRoles(serverId, roleIds);
    await refreshServer(serverId);
    toast.success(t('serverSettings.roles.reorderSuccess'));
    return true;
  } catch (error) {
    toast.error(describeError(error, 'serverSettings.roleReorderFailed'));
    return false;
  }
}

// Review tabs.

export async function loadBans(serverId: string): Promise<BanEntry[] | null> {
  try {
    return await serverApi.getBans(serverId);
  } catch (error) {
    toast.error(describeError(error, 'serverSettings.bansLoadFailed'));
    return null;
  }
}

export async function liftBan(serverId: string, ban: BanEntry): Promise<boolean> {
  try {
    await serverApi.clearMemberBan(serverId, ban.userId);
  } catch (error) {
    toast.error(describeError(error, 'serverSettings.banLiftFailed'));
    return false;
  }
  toast.success(t('serverSettings.bans.liftSuccess', { name: ban.displayName }));
  void refreshServer(serverId);
  return true;
}

export async function loadModerationLog(serverId: string): Promise<ModerationLogEntry[] | null> {
  try {
    return await serverApi.getModerationLogs(serverId);
  } catch (error) {
    toast.error(describeError(error, 'serverSettings.auditLogLoadFailed'));
    return null;
  }
}

/** The Moderation tab's clear button: the server and the log are reloaded afterwards. */
export async function clearTimeoutFromReview(serverId: string, userId: string): Promise<boolean> {
  try {
    await serverApi.clearMemberTimeout(serverId, userId);
  } catch (error) {
    toast.error(describeError(error, 'moderation.timeoutLiftFailed'));
    return false;
  }
  useServerStore.getState().updateMemberTimeout(serverId, userId, null);
  toast.success(t('serverSettings.moderation.clearTimeoutSuccess'));
  await refreshServer(serverId);
  return true;
}
