// Registration points for features that arrive later (updates, deep links, desktop
// notifications, push-to-talk, voice, messaging, social and server screens). Each
// registers its entries before the root renders; until it does, the shell does
// nothing in its place and shows its own placeholder where a screen belongs.
import type { ComponentType, PointerEvent as ReactPointerEvent } from 'react';
import type { ServerManageAction } from '../permissions/permissions';
import type { SessionUser } from '../auth/types';
import type { DirectContact } from './workspaceStore';
import type { LinkPreview, Reaction, ServerSummary } from '../records';
import { createRegistry } from '../registry';

export type StartupUpdatePhase = 'idle' | 'checking' | 'downloading' | 'error';

export interface StartupUpdateState {
  phase: StartupUpdatePhase;
  version: string | null;
  detail: string;
  progress: number | null;
  downloadedBytes: number;
  totalBytes: number | null;
}

/** What a desktop notification points at when the user activates it. */
export interface NotificationTarget {
  notificationId?: string | null;
  friendshipId?: string | null;
  serverId?: string | null;
  channelId?: string | null;
  messageId?: string | null;
  conversationId?: string | null;
  conversationMessageId?: string | null;
}

export interface DeepLinkCodes {
  handoffCode: string | null;
  inviteCode: string | null;
}

export interface ShellFeatures {
  /**
   * The start-up update check (host only): advances the state through `apply` and returns its
   * clean-up (what it follows stays followed until then). With nothing registered the phase
   * goes straight to idle.
   */
  runStartupUpdateCheck(apply: (change: (state: StartupUpdateState) => StartupUpdateState) => void, isCancelled: () => boolean): () => void;
  /** Desktop notification bridge start (module bootstrap, not awaited). */
  bootstrapDesktopNotifications(): Promise<void>;
  /** Handler for an activated desktop notification; returns its removal. */
  onDesktopNotificationActivated(handler: (target: NotificationTarget) => void): () => void;
  /** Deep links: the links that launched the app, and a subscription to later ones. */
  readLaunchDeepLinks(): Promise<string[]>;
  subscribeDeepLinks(handler: (urls: string[]) => void): Promise<() => void>;
  parseDeepLinks(urls: string[]): DeepLinkCodes;
  /**
   * Whether a sign-in handoff may replace the signed-in account; without it no handoff
   * switches accounts.
   */
  confirmAccountSwitch(current: SessionUser, next: SessionUser): Promise<boolean>;
  /** Push-to-talk shortcut registration while signed in; returns its clean-up. */
  startPushToTalk(): () => void;
  /** Opens (held) or closes (released) the microphone of a push-to-talk voice session. */
  setPushToTalkPressed(pressed: boolean): Promise<void>;
  /** Voice entry points of the workspace. */
  joinConversationVoice(conversationId: string): Promise<unknown>;
  leaveConversationVoice(): Promise<unknown>;
  /** Member menus: opens the direct conversation with a person. */
  messagePerson(person: Pick<DirectContact, 'userId' | 'username' | 'displayName' | 'avatarUrl'> & { status: unknown }): void;
  /** Member menus: blocks or unblocks a person; rejects after showing the failure. */
  setPersonBlocked(userId: string, name: string, blocked: boolean): Promise<void>;
  /** Asks for a text channel's newest page ahead of its view, which then opens with it. */
  prefetchChannelPage(channelId: string): void;
}

/**
 * Moving people between voice channels by dragging them in the sidebar: the tree that knows who
 * may move whom hands it to the participant lists under its voice channels.
 */
export interface VoiceMemberDragHandle {
  /** Whether the signed-in user may drag this participant now. */
  canDrag(userId: string): boolean;
  press(userId: string, fromChannelId: string, event: ReactPointerEvent): void;
  /** The participant being dragged, and the one whose move request runs. */
  draggingUserId: string | null;
  pendingUserId: string | null;
  /** True for the click that ends a drag (it opens no popout). */
  clickSuppressed(): boolean;
}

/** What a draft's link preview adds to the send: the preview, or that the user dismissed it. */
export interface DraftLinkPreviewState {
  preview: LinkPreview | null;
  suppressed: boolean;
}

export interface ShellSlots {
  /** Start-up update screen (covers the stage while the check runs). */
  startupUpdateScreen: ComponentType<{ state: StartupUpdateState; onRetry: () => void }>;
  externalLinkDialog: ComponentType;
  /** Centre of a text channel: timeline and composer. */
  channelView: ComponentType<{ serverId: string; channelId: string }>;
  voiceChannelView: ComponentType<{ serverId: string; channelId: string; onLeave: () => void }>;
  screenShareView: ComponentType<{ serverId: string }>;
  conversationList: ComponentType;
  conversationCentre: ComponentType;
  friendsPanel: ComponentType;
  /** Message text with links (and mention pills when asked): the messaging renderer, for other timelines. */
  messageText: ComponentType<{ content: string; mentions?: boolean; serverId?: string | null }>;
  linkPreviewCard: ComponentType<{ preview: LinkPreview }>;
  /** The reaction bar under a conversation message (the same bar channel messages carry). */
  conversationReactionBar: ComponentType<{ conversationId: string; messageId: string; reactions: Reaction[]; canAdd: boolean }>;
  typingLine: ComponentType<{ channelId: string }>;
  /** The link preview card of a draft; reports what a send should carry. */
  draftLinkPreview: ComponentType<{ text: string; onChange: (state: DraftLinkPreviewState) => void }>;
  /** Person cards drawn over the page: the member popout and the profile modal. */
  peopleOverlays: ComponentType;
  notificationLauncher: ComponentType;
  createServerDialog: ComponentType<{ onClose: () => void }>;
  serverSettingsWindow: ComponentType<{ serverId: string; onClose: () => void }>;
  voiceControls: ComponentType;
  /** Extra sidebar content: header menu, voice participants, structure editing. */
  channelSidebarHeader: ComponentType<{ serverId: string }>;
  voiceChannelParticipants: ComponentType<{ serverId: string; channelId: string; memberDrag?: VoiceMemberDragHandle }>;
  /** Local volume and local mute of a member (member menus of the member list and message authors). */
  memberAudioControls: ComponentType<{ serverId: string; userId: string }>;
  settingsProfileTab: ComponentType;
  settingsAudioTab: ComponentType;
  /** The push-to-talk shortcut field inside the audio tab (shown in push-to-talk mode). */
  settingsPushToTalkField: ComponentType;
  settingsAppTab: ComponentType;
  /** Asks before a sign-in link replaces the signed-in account (rendered by the root). */
  accountSwitchDialog: ComponentType;
  /** The Invites tab's content inside the server settings window. */
  serverSettingsInvitesTab: ComponentType<{ serverId: string }>;
  /** The Roles, Moderation (log) and Bans tabs' content inside the server settings window. */
  serverSettingsRolesTab: ComponentType<{ serverId: string }>;
  serverSettingsModerationTab: ComponentType<{ serverId: string }>;
  serverSettingsBansTab: ComponentType<{ serverId: string }>;
  /** The channel tree with its toolbar, with structure editing (menus, dialogs, drag and drop). */
  channelSidebarTree: ComponentType<{ serverId: string }>;
  /** Left column of the server workspace. */
  membersPanel: ComponentType<{ serverId: string }>;
  /** Confirms deleting (owner) or leaving a server, then does it. */
  serverManageDialog: ComponentType<{ server: ServerSummary; action: ServerManageAction; origin: 'dock' | 'sidebar'; onClose: () => void }>;
}

const features = createRegistry<ShellFeatures>();
const slots = createRegistry<ShellSlots>();

/** Fills in (or replaces) behaviour entry points; returns a function removing exactly these. */
export function registerShellFeatures(entries: Partial<ShellFeatures>): () => void {
  return features.register(entries);
}

/** Fills in (or replaces) screens of the shell; returns a function removing exactly these. */
export function registerShellSlots(entries: Partial<ShellSlots>): () => void {
  return slots.register(entries);
}

export function shellFeature<K extends keyof ShellFeatures>(key: K): ShellFeatures[K] | undefined {
  return features.get(key);
}

export function shellSlot<K extends keyof ShellSlots>(key: K): ShellSlots[K] | undefined {
  return slots.get(key);
}
