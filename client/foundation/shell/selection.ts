// Workspace navigation: servers, channels, home, and opening things from links.
import { applyChannelChoice, firstTextChannel, repairChannelChoice } from '../stores/channelChoice';
import { browserStorage } from '../browserStorage';
import { VOICE_RESUME_KEY } from '../session/storage';
import { conversationApi, describeError, notificationApi, serverApi } from '../api';
import { hubFeature } from '../hub/features';
import { joinServer } from '../hub';
import type { Channel, ConversationSummary, ServerSummary } from '../records';
import { loadServerSnapshot, MEMBER_DIRECTORY_PAGE_SIZE } from '../stores/loaders';
import { useChannelMessageStore } from '../stores/channelMessageStore';
import { useConversationStore } from '../stores/conversationStore';
import { useNotificationStore } from '../stores/notificationStore';
import { useReadStateStore } from '../stores/readStateStore';
import { useServerStore } from '../stores/serverStore';
import { useVoiceStore } from '../stores/voiceStore';
import { shellFeature, type NotificationTarget } from './features';
import { toast } from './toastStore';
import { useWorkspaceStore } from './workspaceStore';

const warn = (what: string, error: unknown) => console.warn(`[app] ${what}`, error instanceof Error ? error.message : error);

export function clearScreenShareView(): void {
  useVoiceStore.getState().setActiveScreenShareUserId(null);
}

export { firstTextChannel, repairChannelChoice, type ChannelChoice } from '../stores/channelChoice';

function joinServerRoom(serverId: string): void {
  joinServer(serverId).catch((error) => warn('joining the server room failed', error));
}

/** Dock click, first server, voice resume. Resolves to the server's channels (empty on failure). */
export async function selectServer(serverId: string): Promise<Channel[]> {
  clearScreenShareView();
  useWorkspaceStore.getState().setActiveWorkspace('server');
  useServerStore.getState().setActiveServer(serverId);
  joinServerRoom(serverId);
  let channels: Channel[];
  try {
    channels = await loadServerSnapshot(serverId);
  } catch (error) {
    warn('loading the server failed', error);
    toast.error(describeError(error));
    return [];
  }
  const store = useServerStore.getState();
  // The user may have moved on while the snapshot loaded.
  if (store.activeServerId === serverId) {
    applyChannelChoice(
      repairChannelChoice(channels, { activeTextChannelId: store.activeTextChannelId, activeChannelId: store.activeChannelId }),
    );
    // The page is asked for while the workspace draws, instead of once the channel view is up.
    const { activeChannelId, activeTextChannelId } = useServerStore.getState();
    if (activeChannelId && activeChannelId === activeTextChannelId) shellFeature('prefetchChannelPage')?.(activeChannelId);
  }
  return channels;
}

/** Channel sidebar click. */
export function selectChannel(channel: Channel): void {
  clearScreenShareView();
  const servers = useServerStore.getState();
  if (channel.type === 'voice') {
    servers.setActiveChannel(channel.id);
    const join = hubFeature('joinVoiceChannel');
    if (join) join(channel.id).catch((error) => warn('joining the voice channel failed', error));
    return;
  }
  useReadStateStore.getState().clearCount(channel.id);
  useNotificationStore.getState().markChannelNotificationsAsRead(channel.id);
  notificationApi.markChannelAsRead(channel.id).catch(() => undefined);
  servers.setActiveTextChannel(channel.id);
  servers.setActiveChannel(channel.id);
}

/** Leaving a voice channel from the centre returns to the text channel. */
export function leaveVoiceFromCentre(): void {
  const store = useServerStore.getState();
  const channels = store.activeServerId ? (store.channels[store.activeServerId] ?? []) : [];
  store.setActiveChannel(store.activeTextChannelId ?? firstTextChannel(channels)?.id ?? null);
  hubFeature('leaveVoiceChannel')?.();
}

function conversationTime(summary: ConversationSummary): number {
  const value = Date.parse(summary.lastMessageAt ?? summary.updatedAt);
  return Number.isFinite(value) ? value : 0;
}

/** Newest first, by last message, else by last update. */
export function sortConversations(list: readonly ConversationSummary[]): ConversationSummary[] {
  return [...list].sort((a, b) => conversationTime(b) - conversationTime(a));
}

/** Dock's home button. */
export function goHome(): void {
  clearScreenShareView();
  const workspace = useWorkspaceStore.getState();
  workspace.setActiveWorkspace('friends');
  if (workspace.selectedConversationId || workspace.selectedDirectContact) return;
  const newest = sortConversations(Object.values(useConversationStore.getState().summaries))[0];
  if (newest) workspace.setSelectedConversationId(newest.id);
}

/**
 * Automatic selection in the friends workspace: a draft contact with a known conversation
 * selects it; without a draft an empty list clears the selection and a missing or stale
 * selection selects the most recent conversation. Returns the id to select, or undefined
 * when nothing changes.
 */
export function automaticConversationSelection(
  conversations: readonly ConversationSummary[],
  selectedConversationId: string | null,
  draft: { directConversationId: string | null } | null,
): string | null | undefined {
  if (draft) {
    const id = draft.directConversationId;
    return id && id !== selectedConversationId ? id : undefined;
  }
  if (conversations.length === 0) return selectedConversationId === null ? undefined : null;
  if (selectedConversationId && conversations.some((c) => c.id === selectedConversationId)) return undefined;
  return sortConversations(conversations)[0].id;
}

/** Puts a server into the list (replacing the known one) or fetches it when unknown. */
async function ensureServerListed(serverId: string, record?: ServerSummary): Promise<void> {
  const store = useServerStore.getState();
  const known = store.servers.some((server) => server.id === serverId);
  if (record) {
    if (known) store.updateServer(record);
    else store.addServer(record);
    return;
  }
  if (known) return;
  const fetched = await serverApi.getServer(serverId);
  const again = useServerStore.getState();
  if (!again.servers.some((server) => server.id === serverId)) again.addServer(fetched);
}

/** Opens a server from an invite: the first text channel, else the first channel. */
export async function openServer(serverId: string, record?: ServerSummary): Promise<void> {
  await ensureServerListed(serverId, record);
  useWorkspaceStore.getState().setActiveWorkspace('server');
  useServerStore.getState().setActiveServer(serverId);
  joinServerRoom(serverId);
  const channels = await loadServerSnapshot(serverId);
  const text = firstTextChannel(channels);
  const store = useServerStore.getState();
  store.setActiveTextChannel(text?.id ?? null);
  store.setActiveChannel(text?.id ?? channels[0]?.id ?? null);
}

/** An opened notification is read: at once in the store, and on the service (a failure is ignored). */
export function markNotificationRead(notificationId: string): void {
  const entry = useNotificationStore.getState().notifications.find((n) => n.id === notificationId);
  if (!entry || entry.isRead) return;
  useNotificationStore.getState().markNotificationAsRead(notificationId);
  notificationApi.markAsRead(notificationId).catch(() => undefined);
}

/** Desktop notification activation: open the conversation, or the server and channel. */
export async function openNotificationTarget(target: NotificationTarget): Promise<void> {
  if (target.notificationId) markNotificationRead(target.notificationId);
  const workspace = useWorkspaceStore.getState();
  if (target.conversationId) {
    workspace.setActiveWorkspace('friends');
    let summary: ConversationSummary;
    try {
      summary = await conversationApi.getConversation(target.conversationId);
    } catch (error) {
      warn('opening the conversation failed', error);
      return;
    }
    useConversationStore.getState().upsertConversationSummary(summary);
    useWorkspaceStore.getState().setSelectedConversationId(summary.id);
    return;
  }
  const serverId = target.serverId;
  if (!serverId) {
    // A friend request or acceptance: the friends panel lists it.
    if (target.friendshipId) workspace.setActiveWorkspace('friends');
    return;
  }
  workspace.setActiveWorkspace('server');
  const messages = useChannelMessageStore.getState();
  if (target.channelId && target.messageId) {
    messages.queueJumpTarget({ serverId, channelId: target.channelId, messageId: target.messageId, source: 'notification' });
  }
  const dropJump = () => {
    const store = useChannelMessageStore.getState();
    store.clearPendingJumpTarget();
    store.setJumpLoading(false);
  };
  try {
    if (!useServerStore.getState().servers.some((server) => server.id === serverId)) {
      useServerStore.getState().setServers(await serverApi.getAll());
    }
    useServerStore.getState().setActiveServer(serverId);
    joinServerRoom(serverId);
    const channels = await loadServerSnapshot(serverId);
    const chosen = (target.channelId && channels.find((c) => c.id === target.channelId)) || firstTextChannel(channels);
    if (!chosen) {
      dropJump();
      return;
    }
    const store = useServerStore.getState();
    if (chosen.type === 'text') store.setActiveTextChannel(chosen.id);
    store.setActiveChannel(chosen.id);
  } catch (error) {
    warn('opening the notification target failed', error);
    dropJump();
  }
}


export interface VoiceResumeRecord {
  scope: 'channel' | 'conversation';
  roomId: string;
  serverId: string | null;
}

const nonBlank = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

/** The interrupted voice session, or null when the record is absent or malformed. */
export function readVoiceResumeRecord(storage: Pick<Storage, 'getItem'> | null = browserStorage('session')): VoiceResumeRecord | null {
  let raw: string | null;
  try {
    raw = storage?.getItem(VOICE_RESUME_KEY) ?? null;
  } catch {
    return null;
  }
  if (!raw) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const { scope, roomId, serverId } = value as Record<string, unknown>;
  if ((scope !== 'channel' && scope !== 'conversation') || !nonBlank(roomId)) return null;
  if (serverId !== undefined && serverId !== null && !nonBlank(serverId)) return null;
  return { scope, roomId, serverId: nonBlank(serverId) ? serverId : null };
}


/** Rejoins the voice room of an interrupted session; true when something was resumed. */
export async function resumeVoiceSession(
  record: VoiceResumeRecord | null,
  conversations: readonly ConversationSummary[],
  servers: readonly ServerSummary[],
  joinConversationVoice: ((conversationId: string) => Promise<unknown>) | undefined,
): Promise<boolean> {
  if (!record) return false;
  if (record.scope === 'conversation') {
    if (!conversations.some((c) => c.id === record.roomId)) return false;
    clearScreenShareView();
    const workspace = useWorkspaceStore.getState();
    workspace.setActiveWorkspace('friends');
    workspace.setSelectedDirectContact(null);
    workspace.setSelectedConversationId(record.roomId);
    if (joinConversationVoice) joinConversationVoice(record.roomId).catch((error) => warn('resuming the call failed', error));
    return true;
  }
  if (!record.serverId || !servers.some((server) => server.id === record.serverId)) return false;
  const channels = await selectServer(record.serverId);
  const voice = channels.find((c) => c.id === record.roomId && c.type === 'voice');
  if (voice) selectChannel(voice);
  return true;
}

/** Next page of the active server's member directory. */
export async function loadNextMemberPage(): Promise<void> {
  const store = useServerStore.getState();
  const serverId = store.activeServerId;
  if (!serverId) return;
  const state = store.memberDirectoryState[serverId];
  if (!state?.nextCursor || state.loading) return;
  store.setMemberDirectoryLoading(serverId, true);
  try {
    const page = await serverApi.getMemberDirectoryPage(serverId, { limit: MEMBER_DIRECTORY_PAGE_SIZE, cursor: state.nextCursor });
    useServerStore.getState().appendMemberDirectoryPage(serverId, page);
  } catch (error) {
    useServerStore.getState().setMemberDirectoryLoading(serverId, false);
    toast.error(describeError(error, 'social.memberDirectoryLoadFailed'));
  }
}

