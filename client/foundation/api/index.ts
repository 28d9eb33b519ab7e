export { api, isPlatformBanAnswer, REQUEST_TOKEN_MIN_VALIDITY_SECONDS } from './http';
export {
  clearStoredSession,
  forceLogout,
  getValidAccessToken,
  refreshSession,
  setPageReloader,
  storeSession,
  type AccessTokenOptions,
} from './session';
export { authorizedFetch, type AuthorizedFetchOptions } from './authorizedFetch';
export { describeError, serviceErrorCode, serviceErrorOf, type ServiceErrorBody } from './errors';
export { bindRealtimeControl, type RealtimeControl } from './realtime';
export { restBaseUrl, setRestBaseUrl } from './base';
export { readTokenExpiry, isTokenExpiring } from './token';
export { segment } from './path';
export { authApi, legalApi } from './auth';
export { serverApi } from './servers';
export { inviteApi } from './invites';
export { userApi } from './users';
export { friendsApi } from './friends';
export { conversationApi } from './conversations';
export { messageApi, channelVoiceApi } from './messages';
export { linkPreviewApi } from './linkPreviews';
export { notificationApi } from './notifications';
export type * from './types';
