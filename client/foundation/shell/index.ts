export { App } from './App';
export { bootstrap } from './bootstrap';
export {
  registerShellFeatures,
  registerShellSlots,
  shellFeature,
  shellSlot,
  type DeepLinkCodes,
  type NotificationTarget,
  type ShellFeatures,
  type ShellSlots,
  type StartupUpdatePhase,
  type StartupUpdateState,
} from './features';
export { useWorkspaceStore, type DirectContact, type WorkspaceKind, type WorkspaceStore } from './workspaceStore';
export { toast, useToastStore, TOAST_LIFETIME_MS, type ToastRecord, type ToastType } from './toastStore';
export { useSettingsDialogStore, type SettingsTab } from './settingsDialogStore';
export {
  automaticConversationSelection,
  clearScreenShareView,
  goHome,
  leaveVoiceFromCentre,
  loadNextMemberPage,
  markNotificationRead,
  openNotificationTarget,
  openServer,
  readVoiceResumeRecord,
  repairChannelChoice,
  selectChannel,
  selectServer,
  sortConversations,
} from './selection';
export { ChannelView } from './ServerCentre';
export { Dialog } from './ui/Dialog';
export { Menu, type MenuItem } from './ui/Menu';
export { Icon, type IconName } from './ui/Icon';
export { Avatar, initialsOf } from './ui/Avatar';
export { Switch } from './ui/Switch';
