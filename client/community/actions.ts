// What the community screens do against the service.
import { conversationApi, inviteApi, serverApi } from '../foundation/api';
import { acceptedInviteCode, InvalidInviteCodeError } from '../foundation/api/inviteCodes';
import type { Invite, PermissionOverwrite, PermissionOverwriteInput } from '../foundation/api/types';
import { uploadPresignedFile } from '../foundation/host/transfers';
import type { ChannelType, CustomEmoji, ServerSummary } from '../foundation/records';
import { reloadServer } from '../foundation/stores/loaders';
import { isAnimatedEmojiFile } from './emojiRules';
import { loadServerEmojis } from '../foundation/stores/emojiCatalogStore';
import { leaveServer } from '../foundation/hub';
import { hubFeature } from '../foundation/hub/features';
import { hasServerPermission, type ServerManageAction } from '../foundation/permissions/permissions';
import { currentUserId } from '../foundation/session';
import { LAST_POSITION, moveLayoutItem, sameOrder, type DropTarget, type Layout, type LayoutItem } from './layout';
import { readVoiceResumeRecord, selectServer } from '../foundation/shell/selection';
import { useWorkspaceStore } from '../foundation/shell/workspaceStore';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { useVoiceStore } from '../foundation/stores/voiceStore';
import { afterServerExit, voiceRoomInServer, type ExitOrigin } from './serverExit';

/** Deletes (owner) or leaves a server on the service. */
export async function deleteOrLeaveServer(serverId: string, action: 'delete' | 'leave'): Promise<void> {
  if (action === 'delete') await serverApi.delete(serverId);
  else await serverApi.leave(serverId);
}

/**
 * Deletes or leaves a server from the dock or the sidebar. The voice room is left first when
 * it belongs to that server, so nobody stays in a room of a server they no longer belong to.
 */
export async function exitServer(server: ServerSummary, action: ServerManageAction, origin: ExitOrigin): Promise<void> {
  const servers = useServerStore.getState();
  const wasShown = useWorkspaceStore.getState().activeWorkspace === 'server' && servers.activeServerId === server.id;
  if (voiceRoomInServer(server.id, useVoiceStore.getState(), servers.channels[server.id], readVoiceResumeRecord())) {
    await hubFeature('leaveVoiceChannel')?.();
  }
  await deleteOrLeaveServer(server.id, action);
  leaveServer(server.id).catch(() => undefined);
  useServerStore.getState().removeServer(server.id);
  const next = afterServerExit(origin, wasShown, useServerStore.getState().servers);
  if (next.kind === 'friends') useWorkspaceStore.getState().setActiveWorkspace('friends');
  else if (next.kind === 'server') await selectServer(next.serverId);
}

/** A 24-hour invite, or a permanent one (needs both invite permissions at the service). */
export async function createInvite(serverId: string, permanent: boolean): Promise<Invite> {
  return serverApi.createInvite(serverId, permanent ? { expiresInHours: null, isUnlimited: true } : { expiresInHours: 24, isUnlimited: false });
}

export type PersonInviteOutcome = 'sent' | 'alreadyMember';

/**
 * Sends a 24-hour invite to the person's direct conversation (made by the service when
 * missing). A person already in the server gets nothing.
 */
export async function sendInviteToPerson(serverId: string, userId: string): Promise<PersonInviteOutcome> {
  let members = useServerStore.getState().members[serverId];
  if (!members) {
    members = (await serverApi.getMembers(serverId)) ?? [];
    useServerStore.getState().setMembers(serverId, members);
  }
  if (members.some((member) => member.userId === userId)) return 'alreadyMember';
  const { conversationId } = await serverApi.sendDirectInvite(serverId, userId);
  // The inbox shows the conversation at once; it also arrives with the next refresh.
  conversationApi
    .getConversation(conversationId)
    .then((summary) => useConversationStore.getState().upsertConversationSummary(summary))
    .catch(() => undefined);
  return 'sent';
}

export async function loadInvites(serverId: string): Promise<Invite[]> {
  return serverApi.getInvites(serverId);
}

export async function deleteInvite(serverId: string, inviteId: string): Promise<void> {
  await serverApi.deleteInvite(serverId, inviteId);
}

function rememberServer(server: ServerSummary): void {
  const store = useServerStore.getState();
  if (store.servers.some((item) => item.id === server.id)) store.updateServer(server);
  else store.addServer(server);
}

export interface CreatedServer {
  server: ServerSummary;
  /** The picture failed to upload; the server exists without it. */
  pictureFailed: boolean;
}

/** Creates the server, then uploads its picture when one was chosen. */
export async function createServer(name: string, picture: File | null): Promise<CreatedServer> {
  let server = await serverApi.create(name.trim());
  rememberServer(server);
  void selectServer(server.id);
  if (!picture) return { server, pictureFailed: false };
  try {
    const session = await serverApi.createIconUploadSession(server.id, {
      fileName: picture.name,
      contentType: picture.type || 'application/octet-stream',
      size: picture.size,
    });
    await uploadPresignedFile(session, picture);
    server = await serverApi.finalizeIconUpload(server.id, session.objectKey);
    rememberServer(server);
    return { server, pictureFailed: false };
  } catch (error) {
    console.warn('[servers] picture upload failed', error);
    return { server, pictureFailed: true };
  }
}

/** Joins by a pasted code or link; a code outside the accepted charset is refused without a request. */
export async function joinByText(text: string): Promise<ServerSummary> {
  const code = acceptedInviteCode(text);
  if (!code) throw new InvalidInviteCodeError();
  const server = await inviteApi.join(code);
  rememberServer(server);
  void selectServer(server.id);
  return server;
}

// Server settings: name, pictures and the custom emoji catalogue.

/** Renames the server; the answer goes into the server list. */
export async function renameServer(serverId: string, name: string): Promise<ServerSummary> {
  const server = await serverApi.update(serverId, name.trim());
  rememberServer(server);
  return server;
}

export type ServerPicture = 'icon' | 'background';

/** Uploads the server's avatar or banner and points the server at it. */
export async function uploadServerPicture(serverId: string, kind: ServerPicture, file: File): Promise<ServerSummary> {
  const request = { fileName: file.name, contentType: file.type || 'application/octet-stream', size: file.size };
  const session =
    kind === 'icon'
      ? await serverApi.createIconUploadSession(serverId, request)
      : await serverApi.createBackgroundUploadSession(serverId, request);
  await uploadPresignedFile(session, file);
  const server =
    kind === 'icon'
      ? await serverApi.finalizeIconUpload(serverId, session.objectKey)
      : await serverApi.finalizeBackgroundUpload(serverId, session.objectKey);
  rememberServer(server);
  return server;
}

export async function removeServerPicture(serverId: string, kind: ServerPicture): Promise<ServerSummary> {
  const server = kind === 'icon' ? await serverApi.deleteIcon(serverId) : await serverApi.deleteBackground(serverId);
  rememberServer(server);
  return server;
}

/** Reloads the server's data after a settings change; a failed reload keeps what the stores have. */
export async function refreshServer(serverId: string): Promise<void> {
  await reloadServer(serverId).catch((error: unknown) => console.warn('[servers] refresh failed', error));
}

/** Loads the catalogue into the emoji store, which the tab and the reaction picker read. */
export function loadEmojis(serverId: string): Promise<CustomEmoji[]> {
  return loadServerEmojis(serverId);
}

export async function createEmoji(serverId: string, name: string, file: File): Promise<CustomEmoji> {
  const session = await serverApi.createEmojiUploadSession(serverId, {
    fileName: file.name,
    contentType: file.type || 'application/octet-stream',
    size: file.size,
  });
  await uploadPresignedFile(session, file);
  return serverApi.createEmoji(serverId, { name: name.trim(), objectKey: session.objectKey, isAnimated: isAnimatedEmojiFile(file) });
}

export async function renameEmoji(serverId: string, emojiId: string, name: string): Promise<CustomEmoji> {
  return serverApi.updateEmoji(serverId, emojiId, name);
}

export async function deleteEmoji(serverId: string, emojiId: string): Promise<void> {
  await serverApi.deleteEmoji(serverId, emojiId);
}

// Server structure: channels, categories, their order and their permission rules.

export type Surface = { kind: 'channel' | 'category'; id: string };

export async function loadOverwrites(serverId: string, surface: Surface): Promise<PermissionOverwrite[]> {
  const list =
    surface.kind === 'channel'
      ? await serverApi.getChannelPermissions(serverId, surface.id)
      : await serverApi.getCategoryPermissions(serverId, surface.id);
  return list ?? [];
}

/** Replaces the surface's rules, then reloads the server so every list shows their effect. */
export async function saveOverwrites(serverId: string, surface: Surface, rules: PermissionOverwriteInput[]): Promise<void> {
  if (surface.kind === 'channel') await serverApi.replaceChannelPermissions(serverId, surface.id, rules);
  else await serverApi.replaceCategoryPermissions(serverId, surface.id, rules);
  await refreshServer(serverId);
}

function currentLayout(serverId: string): Layout {
  const store = useServerStore.getState();
  return { categories: store.categories[serverId] ?? [], channels: store.channels[serverId] ?? [] };
}

/**
 * Shows the new order at once, then saves it. A refused save restores the service's order;
 * the caller hears whether it was saved.
 */
export async function saveLayout(serverId: string, layout: Layout): Promise<boolean> {
  const store = useServerStore.getState();
  store.setCategories(serverId, layout.categories);
  store.setChannels(serverId, layout.channels);
  try {
    await serverApi.reorderChannelLayout(serverId, {
      categories: layout.categories.map(({ id, position }) => ({ id, position })),
      channels: layout.channels.map(({ id, categoryId, position }) => ({ id, categoryId, position })),
    });
    return true;
  } catch (error) {
    console.warn('[servers] layout save failed', error);
    await refreshServer(serverId);
    return false;
  }
}

/** Moves a channel or category to a drop target; false when the move was impossible or not saved. */
export async function moveStructureItem(serverId: string, item: LayoutItem, target: DropTarget): Promise<boolean> {
  const { categories, channels } = currentLayout(serverId);
  const layout = moveLayoutItem(categories, channels, item, target);
  if (!layout) return false;
  return saveLayout(serverId, layout);
}

export type NewStructureItem =
  | { kind: 'category'; name: string }
  | { kind: 'channel'; name: string; topic: string; type: ChannelType };

export interface CreatedStructureItem {
  /** The order save was needed and the service refused it (the item exists anyway). */
  reorderFailed: boolean;
}

/**
 * Creates a channel or category and puts it at the chosen slot. The order is saved only when
 * the item does not already stand there and the member may reorder; a refused reorder never
 * turns a made item into a failed create.
 */
export async function createStructureItem(serverId: string, item: NewStructureItem, target: DropTarget): Promise<CreatedStructureItem> {
  const categoryId = target.kind === 'category' ? target.categoryId : null;
  const before = currentLayout(serverId);
  let after: Layout | null;
  let created: Layout;
  if (item.kind === 'category') {
    const category = await serverApi.createCategory(serverId, item.name.trim());
    created = { categories: [...before.categories, category], channels: before.channels };
    after = moveLayoutItem(
      [...before.categories, { ...category, position: LAST_POSITION }],
      before.channels,
      { kind: 'category', id: category.id },
      target,
    );
  } else {
    const channel = await serverApi.createChannel(serverId, { name: item.name.trim(), topic: item.topic, type: item.type, categoryId });
    created = { categories: before.categories, channels: [...before.channels, channel] };
    after = moveLayoutItem(
      before.categories,
      [...before.channels, { ...channel, position: LAST_POSITION }],
      { kind: 'channel', id: channel.id },
      target,
    );
  }
  const server = useServerStore.getState().servers.find((entry) => entry.id === serverId) ?? null;
  const mayReorder = hasServerPermission(server, 'ManageChannelOrder', currentUserId());
  if (!after || !mayReorder || sameOrder(created, after)) {
    await refreshServer(serverId);
    return { reorderFailed: false };
  }
  return { reorderFailed: !(await saveLayout(serverId, after)) };
}

export async function updateStructureItem(serverId: string, surface: Surface, name: string, topic: string): Promise<void> {
  if (surface.kind === 'channel') {
    const trimmed = topic.trim();
    await serverApi.updateChannel(serverId, surface.id, { name: name.trim(), topic: trimmed ? trimmed : null });
  } else {
    await serverApi.updateCategory(serverId, surface.id, name.trim());
  }
  await refreshServer(serverId);
}

export async function deleteStructureItem(serverId: string, surface: Surface): Promise<void> {
  if (surface.kind === 'channel') await serverApi.deleteChannel(serverId, surface.id);
  else await serverApi.deleteCategory(serverId, surface.id);
  await refreshServer(serverId);
}
