// What the community screens do against the service.
import { conversationApi, inviteApi, serverApi } from '../foundation/api';
import { acceptedInviteCode, InvalidInviteCodeError } from '../foundation/api/inviteCodes';
import type { Invite } from '../foundation/api/types';
import { uploadPresignedFile } from '../foundation/host/transfers';
import type { CustomEmoji, ServerSummary } from '../foundation/records';
import { reloadServer } from '../foundation/stores/loaders';
import { isAnimatedEmojiFile } from './emojiRules';
import { leaveServer } from '../foundation/hub';
import { hubFeature } from '../foundation/hub/features';
import type { ServerManageAction } from '../foundation/permissions/permissions';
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

export async function loadEmojis(serverId: string): Promise<CustomEmoji[]> {
  return (await serverApi.getEmojis(serverId)) ?? [];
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
