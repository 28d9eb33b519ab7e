// What the friends workspace, the profile views and the profile settings do against the service.
import { conversationApi, describeError, friendsApi, inviteApi, notificationApi, userApi } from '../foundation/api';
import type { InvitePreview, ProfileSummary } from '../foundation/api';
import { hubFeature } from '../foundation/hub/features';
import { joinConversation, leaveConversation } from '../foundation/hub';
import { t } from '../foundation/i18n';
import type { ConversationMessage, ConversationSummary, FriendsOverview } from '../foundation/records';
import { useAuthStore } from '../foundation/session/store';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useFriendsStore } from '../foundation/stores/friendsStore';
import { useNotificationStore } from '../foundation/stores/notificationStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { shellFeature } from '../foundation/shell/features';
import { clearScreenShareView, openServer } from '../foundation/shell/selection';
import { toast } from '../foundation/shell/toastStore';
import { useWorkspaceStore, type DirectContact } from '../foundation/shell/workspaceStore';
import { uploadPresignedFile } from '../foundation/host/transfers';
import { isValidInviteCode as isAcceptedInviteCode } from '../foundation/api/inviteCodes';
import { createUserSearch } from './userSearch';

const EMPTY_OVERVIEW: FriendsOverview = { friends: [], incomingRequests: [], outgoingRequests: [], blockedUsers: [], blockedByUsers: [] };

/**
 * Reloads the friends overview. `keepOnFailure` keeps the lists as they were when the reload
 * fails (after an action: the action itself succeeded and its lists are still the best known);
 * the workspace's first load shows the empty overview instead.
 */
export async function refreshOverview(keepOnFailure = true): Promise<void> {
  const store = useFriendsStore.getState();
  store.setOverviewLoading(true);
  try {
    useFriendsStore.getState().applyOverview(await friendsApi.getOverview());
  } catch (error) {
    console.warn('[social] friends overview refresh failed', error instanceof Error ? error.message : error);
    if (keepOnFailure && useFriendsStore.getState().overviewLoaded) useFriendsStore.getState().setOverviewLoading(false);
    else useFriendsStore.getState().applyOverview(EMPTY_OVERVIEW);
  }
}

export const userSearch = createUserSearch({
  search: (q) => friendsApi.search(q),
  setResults: (results) => useFriendsStore.getState().setSearchResults(results),
  setLoading: (loading) => useFriendsStore.getState().setSearchLoading(loading),
});

export function changeSearchQuery(query: string): void {
  useFriendsStore.getState().setSearchQuery(query);
  userSearch.change(query);
}

const searchAgain = () => userSearch.runNow(useFriendsStore.getState().searchQuery);

/** Selects the known direct conversation with the person, else the person as draft contact. */
export function openDirectMessage(contact: DirectContact): void {
  clearScreenShareView();
  const workspace = useWorkspaceStore.getState();
  workspace.setActiveWorkspace('friends');
  const selfId = useAuthStore.getState().user?.id ?? null;
  const known =
    contact.directConversationId ??
    Object.values(useConversationStore.getState().summaries).find(
      (c) => c.type === 'direct' && c.members.some((m) => m.userId === contact.userId) && c.members.some((m) => m.userId === selfId),
    )?.id ??
    null;
  if (known) workspace.setSelectedConversationId(known);
  else workspace.setSelectedDirectContact(contact);
}

async function friendAction(run: () => Promise<void>, success: () => void, fallbackKey: string, again = true): Promise<boolean> {
  try {
    await run();
  } catch (error) {
    toast.error(describeError(error, fallbackKey));
    return false;
  }
  await refreshOverview();
  if (again) await searchAgain();
  success();
  return true;
}

export const sendFriendRequest = (userId: string) =>
  friendAction(() => friendsApi.sendRequest(userId), () => toast.success(t('social.toast.friendRequestSent')), 'social.friendRequestSendFailed');

export const acceptFriendRequest = (requestId: string, userId: string, asContact: (friendUserId: string) => DirectContact | null) =>
  friendAction(
    () => friendsApi.acceptRequest(requestId),
    () => {
      const contact = asContact(userId);
      if (contact) openDirectMessage(contact);
      toast.success(t('social.toast.friendRequestAccepted'));
    },
    'social.friendRequestAcceptFailed',
  );

export const rejectFriendRequest = (requestId: string) =>
  friendAction(() => friendsApi.rejectRequest(requestId), () => toast.info(t('social.toast.friendRequestRejected')), 'social.friendRequestRejectFailed');

export const cancelFriendRequest = (requestId: string) =>
  friendAction(() => friendsApi.cancelRequest(requestId), () => toast.info(t('social.toast.friendRequestCancelled')), 'social.friendRequestCancelFailed');

export const removeFriend = (userId: string) =>
  friendAction(() => friendsApi.removeFriend(userId), () => toast.info(t('social.toast.friendRemoved')), 'social.friendRemoveFailed', false);

/** Blocks a person; a failure is shown and passed on to the caller. */
export async function blockUser(userId: string, name: string): Promise<void> {
  try {
    await friendsApi.blockUser(userId);
  } catch (error) {
    toast.error(describeError(error, 'social.userBlockFailed'));
    throw error;
  }
  await refreshOverview();
  toast.success(t('app.page.blocked', { name }));
}

export async function unblockUser(userId: string, name: string): Promise<void> {
  try {
    await friendsApi.unblockUser(userId);
  } catch (error) {
    toast.error(describeError(error, 'social.userUnblockFailed'));
    throw error;
  }
  await refreshOverview();
  toast.success(t('app.page.unblocked', { name }));
}

/** Unblocking from the settings' blocked list. */
export async function unblockFromSettings(userId: string): Promise<void> {
  try {
    await friendsApi.unblockUser(userId);
  } catch (error) {
    toast.error(describeError(error, 'settings.toast.unblockFailed'));
    return;
  }
  await refreshOverview();
  toast.success(t('settings.toast.unblockSuccess'));
}

// Profile settings

export const AVATAR_TYPES = ['image/png', 'image/jpeg', 'image/webp'];

export async function uploadAvatar(file: File): Promise<void> {
  try {
    const session = await userApi.createAvatarUploadSession({ fileName: file.name, contentType: file.type, size: file.size });
    await uploadPresignedFile(session, file);
    const user = await userApi.finalizeAvatarUpload(session.objectKey);
    useAuthStore.getState().updateUser({ displayName: user.displayName, avatarUrl: user.avatarUrl });
    toast.success(t('settings.toast.avatarUpdated'));
  } catch (error) {
    toast.error(describeError(error, 'settings.toast.avatarUpdateFailed'));
  }
}

export async function removeAvatar(): Promise<void> {
  try {
    const user = await userApi.deleteAvatar();
    useAuthStore.getState().updateUser({ displayName: user.displayName, avatarUrl: user.avatarUrl });
    toast.success(t('settings.toast.avatarRemoved'));
  } catch (error) {
    toast.error(describeError(error, 'settings.toast.avatarRemoveFailed'));
  }
}

export async function saveDisplayName(value: string): Promise<void> {
  try {
    const user = await userApi.updateMe({ displayName: value.trim() });
    useAuthStore.getState().updateUser({ displayName: user.displayName, avatarUrl: user.avatarUrl });
    toast.success(t('settings.toast.profileUpdated'));
  } catch (error) {
    toast.error(describeError(error, 'settings.toast.profileUpdateFailed'));
  }
}

/** Sends the negated switch; the stored value and the toast follow the service's answer. */
export async function toggleDirectMessages(current: boolean): Promise<void> {
  try {
    const user = await userApi.updateMe({ allowDirectMessagesFromNonFriends: !current });
    const allowed = !!user.allowDirectMessagesFromNonFriends;
    useAuthStore.getState().updateUser({ allowDirectMessagesFromNonFriends: allowed });
    toast.success(t(allowed ? 'settings.toast.directMessagesEnabled' : 'settings.toast.directMessagesDisabled'));
  } catch (error) {
    toast.error(describeError(error, 'settings.toast.directMessagesFailed'));
  }
}

// Conversations

/** Opens a conversation in the centre: joins its hub room, marks it read, loads it. */
export async function openConversation(id: string, stillShown: () => boolean): Promise<void> {
  const store = useConversationStore.getState();
  store.setLoading(id, true);
  useNotificationStore.getState().markConversationNotificationsAsRead(id);
  notificationApi.markConversationAsRead(id).catch(() => undefined);
  try {
    const [summary, page] = await Promise.all([conversationApi.getConversation(id), conversationApi.getMessages(id, { limit: 50 })]);
    if (stillShown()) {
      const next = useConversationStore.getState();
      next.upsertConversationSummary(summary);
      // Merged, not set: a message sent or received while the page was on its way is newer than it.
      next.mergeNewestPage(id, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
      hubFeature('refreshConversationVoiceParticipants')?.(id);
    }
  } catch {
    toast.error(t('social.conversationCenter.historyLoadFailed'));
  } finally {
    useConversationStore.getState().setLoading(id, false);
  }
}

export function joinConversationRoom(id: string): () => void {
  useConversationStore.getState().setActiveConversation(id);
  joinConversation(id).catch(() => undefined);
  return () => {
    if (useConversationStore.getState().activeConversationId === id) useConversationStore.getState().setActiveConversation(null);
    leaveConversation(id).catch(() => undefined);
  };
}

export async function loadOlderConversationMessages(id: string): Promise<boolean> {
  const s = useConversationStore.getState();
  const oldest = s.oldestId[id];
  if (s.loading[id] || !s.hasMore[id] || !oldest) return false;
  s.setLoading(id, true);
  try {
    const page = await conversationApi.getMessages(id, { before: oldest, limit: 50 });
    useConversationStore.getState().prependMessages(id, page.messages ?? [], !!page.hasMore, page.oldestId ?? null);
    return true;
  } catch {
    toast.error(t('social.conversationCenter.olderMessagesLoadFailed'));
    return false;
  } finally {
    useConversationStore.getState().setLoading(id, false);
  }
}

export interface SendInput {
  conversationId: string | null;
  draft: DirectContact | null;
  content: string;
  linkPreview: ConversationMessage['linkPreview'];
  suppressLinkPreview: boolean;
}

/**
 * Sends a message; the first message to a draft contact creates the direct conversation.
 * Resolves to the conversation id, or throws after the failure was shown (403 refreshes the
 * friends overview so blocks and privacy show).
 */
export async function sendConversationMessage(input: SendInput): Promise<string | null> {
  let id = input.conversationId;
  try {
    if (!id) {
      if (!input.draft) return null;
      const summary = await conversationApi.createDirectConversation(input.draft.userId);
      useConversationStore.getState().upsertConversationSummary(summary);
      useWorkspaceStore.getState().updateSelectedDirectConversationId(input.draft.userId, summary.id);
      id = summary.id;
      void refreshOverview();
    }
    const message = await conversationApi.sendMessage(id, {
      content: input.content,
      ...(input.linkPreview && !input.suppressLinkPreview ? { linkPreview: input.linkPreview } : {}),
      ...(input.suppressLinkPreview ? { suppressLinkPreview: true } : {}),
    });
    useConversationStore.getState().appendMessage(message);
    return id;
  } catch (error) {
    if ((error as { response?: { status?: number } })?.response?.status === 403) void refreshOverview();
    toast.error(describeError(error, 'chat.sendFailed'));
    throw error;
  }
}

function adopt(summary: ConversationSummary): void {
  useConversationStore.getState().upsertConversationSummary(summary);
  hubFeature('refreshConversationVoiceParticipants')?.(summary.id);
  const workspace = useWorkspaceStore.getState();
  workspace.setActiveWorkspace('friends');
  workspace.setSelectedConversationId(summary.id);
}

export async function createGroup(userIds: string[], name: string): Promise<boolean> {
  try {
    adopt(await conversationApi.createGroupConversation({ memberUserIds: userIds, name: name || undefined }));
    toast.success(t('app.page.groupCreated'));
    return true;
  } catch (error) {
    toast.error(describeError(error, 'social.groupCreateFailed'));
    return false;
  }
}

export async function addPeople(conversation: ConversationSummary, userIds: string[], name: string): Promise<boolean> {
  try {
    adopt(await conversationApi.addMembers(conversation.id, { userIds, name: name || undefined }));
    toast.success(t(conversation.type === 'direct' ? 'social.conversationCenter.directUpgradedToGroup' : 'social.conversationCenter.membersAdded'));
    return true;
  } catch (error) {
    toast.error(describeError(error, 'social.addMembersFailed'));
    return false;
  }
}

export async function renameGroup(id: string, name: string): Promise<boolean> {
  try {
    useConversationStore.getState().upsertConversationSummary(await conversationApi.updateConversation(id, name.trim()));
    toast.success(t('social.conversationCenter.groupRenamed'));
    return true;
  } catch (error) {
    toast.error(describeError(error, 'social.groupRenameFailed'));
    return false;
  }
}

export async function leaveGroup(id: string): Promise<void> {
  try {
    await conversationApi.leaveGroup(id);
  } catch (error) {
    toast.error(describeError(error, 'social.groupLeaveFailed'));
    return;
  }
  useConversationStore.getState().removeConversation(id);
  if (useWorkspaceStore.getState().selectedConversationId === id) useWorkspaceStore.getState().setSelectedConversationId(null);
  toast.info(t('social.conversationCenter.groupLeft'));
}

export async function removeGroupMember(id: string, userId: string): Promise<void> {
  try {
    useConversationStore.getState().upsertConversationSummary(await conversationApi.removeMember(id, userId));
    toast.info(t('social.conversationCenter.memberRemoved'));
  } catch (error) {
    toast.error(describeError(error, 'social.removeMemberFailed'));
  }
}


// Invite cards

const invitePreviews = new Map<string, Promise<InvitePreview | null>>();

/** The invite behind a code, fetched once per page; codes outside the charset are never asked for. */
export function invitePreview(code: string): Promise<InvitePreview | null> {
  if (!isAcceptedInviteCode(code)) return Promise.resolve(null);
  let entry = invitePreviews.get(code);
  if (!entry) {
    entry = inviteApi.get(code).catch(() => null);
    invitePreviews.set(code, entry);
  }
  return entry;
}

export async function openInvite(code: string, preview: InvitePreview): Promise<void> {
  if (!isAcceptedInviteCode(code)) return;
  try {
    if (useServerStore.getState().servers.some((s) => s.id === preview.serverId)) await openServer(preview.serverId);
    else await openServer((await inviteApi.join(code)).id);
  } catch (error) {
    toast.error(describeError(error, 'app.invite.openFailed'));
  }
}

// Profile views

export const loadProfileSummary = (userId: string): Promise<ProfileSummary> => userApi.getProfileSummary(userId);

export async function loadNote(userId: string): Promise<string> {
  try {
    return (await userApi.getNote(userId))?.content ?? '';
  } catch {
    return '';
  }
}

export const saveNote = (userId: string, content: string) => userApi.saveNote(userId, content);

let opening = false;

/** The profile's message button: the known direct conversation, else a new one. */
export async function messageFromProfile(summary: ProfileSummary): Promise<string | null> {
  if (opening) return null;
  opening = true;
  try {
    const friend = useFriendsStore.getState().friends.find((f) => f.userId === summary.userId);
    let id =
      summary.directConversationId ??
      friend?.directConversationId ??
      Object.values(useConversationStore.getState().summaries).find(
        (c) => c.type === 'direct' && c.members.some((m) => m.userId === summary.userId),
      )?.id ??
      null;
    if (!id) {
      const created = await conversationApi.createDirectConversation(summary.userId);
      useConversationStore.getState().upsertConversationSummary(created);
      id = created.id;
    }
    clearScreenShareView();
    useWorkspaceStore.getState().setActiveWorkspace('friends');
    useWorkspaceStore.getState().setSelectedConversationId(id);
    return id;
  } catch (error) {
    toast.error(describeError(error, 'social.directMessageOpenFailed'));
    return null;
  } finally {
    opening = false;
  }
}

// Conversation calls (the voice feature joins and leaves; ringing is a plain request)

export function callsAvailable(): boolean {
  return !!shellFeature('joinConversationVoice');
}

const refreshCall = (id: string) => hubFeature('refreshConversationVoiceParticipants')?.(id);

export async function joinCall(id: string): Promise<void> {
  const join = shellFeature('joinConversationVoice');
  if (!join) return;
  try {
    await join(id);
    refreshCall(id);
  } catch (error) {
    toast.error(describeError(error, 'social.voiceJoinFailed'));
  }
}

export async function leaveCall(): Promise<void> {
  const leave = shellFeature('leaveConversationVoice');
  if (!leave) return;
  try {
    await leave();
  } catch {
    toast.error(t('social.conversationCenter.voiceLeaveFailed'));
  }
}

/** Rings the members: joins the call first unless already in it. */
export async function ringConversation(conversation: ConversationSummary, alreadyInCall: boolean): Promise<void> {
  const join = shellFeature('joinConversationVoice');
  if (!join) return;
  try {
    if (!alreadyInCall) await join(conversation.id);
    await conversationApi.pingVoice(conversation.id);
    refreshCall(conversation.id);
    toast.success(t(conversation.type === 'group' ? 'social.conversationCenter.groupCallSent' : 'social.conversationCenter.directCallSent'));
  } catch (error) {
    toast.error(describeError(error, 'social.callNotificationFailed'));
  }
}
