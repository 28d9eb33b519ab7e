// The page's realtime hub connection.
// - Views ask for rooms with join/leave; the rooms are re-joined after every reconnect.
// - Later features plug their entry points in with registerHubFeatures (voice moves,
//   desktop notifications, toasts) and may add catch-up work with onHubResync.
// - The open text channel is the one the channel view joined with joinChannel; after a
//   gap in the event stream its newest page is fetched again and merged.
export {
  PING_INTERVAL_MS,
  RECONNECT_DELAYS_MS,
  joinChannel,
  joinConversation,
  joinServer,
  leaveChannel,
  leaveConversation,
  leaveServer,
  restartSignalR,
  sendConversationTyping,
  sendTyping,
  setHubUrl,
  startSignalR,
  stopSignalR,
  synchronizeMemberships,
} from './connection';
export { registerHubFeatures, type HubFeatures, type ToastKind } from './features';
export { HUB_EVENTS, refreshConversationSummary, refreshFriendsOverview } from './handlers';
export { onHubResync } from './resync';
export { TYPING_VISIBLE_MS } from './typing';
