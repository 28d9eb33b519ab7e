import type { Catalog, Locale } from '../types';
import enApp from './en/app';
import enChannelSidebar from './en/channelSidebar';
import enChat from './en/chat';
import enCommon from './en/common';
import enConnection from './en/connection';
import enCreateServer from './en/createServer';
import enEmpty from './en/empty';
import enErrors from './en/errors';
import enExternalLink from './en/externalLink';
import enInvite from './en/invite';
import enInviteModal from './en/inviteModal';
import enLogin from './en/login';
import enMembers from './en/members';
import enMentions from './en/mentions';
import enModeration from './en/moderation';
import enNotifications from './en/notifications';
import enPresence from './en/presence';
import enProfile from './en/profile';
import enPushToTalk from './en/pushToTalk';
import enScreenShare from './en/screenShare';
import enServerManage from './en/serverManage';
import enServerPermissions from './en/serverPermissions';
import enServerSettings from './en/serverSettings';
import enServerSidebar from './en/serverSidebar';
import enSettings from './en/settings';
import enSignalr from './en/signalr';
import enSocial from './en/social';
import enTyping from './en/typing';
import enVoice from './en/voice';
import trApp from './tr/app';
import trChannelSidebar from './tr/channelSidebar';
import trChat from './tr/chat';
import trCommon from './tr/common';
import trConnection from './tr/connection';
import trCreateServer from './tr/createServer';
import trEmpty from './tr/empty';
import trErrors from './tr/errors';
import trExternalLink from './tr/externalLink';
import trInvite from './tr/invite';
import trInviteModal from './tr/inviteModal';
import trLogin from './tr/login';
import trMembers from './tr/members';
import trMentions from './tr/mentions';
import trModeration from './tr/moderation';
import trNotifications from './tr/notifications';
import trPresence from './tr/presence';
import trProfile from './tr/profile';
import trPushToTalk from './tr/pushToTalk';
import trScreenShare from './tr/screenShare';
import trServerManage from './tr/serverManage';
import trServerPermissions from './tr/serverPermissions';
import trServerSettings from './tr/serverSettings';
import trServerSidebar from './tr/serverSidebar';
import trSettings from './tr/settings';
import trSignalr from './tr/signalr';
import trSocial from './tr/social';
import trTyping from './tr/typing';
import trVoice from './tr/voice';

// One file per namespace and language, so features can edit their texts side by side.
const en: Catalog = Object.freeze({
  ...enApp,
  ...enChannelSidebar,
  ...enChat,
  ...enCommon,
  ...enConnection,
  ...enCreateServer,
  ...enEmpty,
  ...enErrors,
  ...enExternalLink,
  ...enInvite,
  ...enInviteModal,
  ...enLogin,
  ...enMembers,
  ...enMentions,
  ...enModeration,
  ...enNotifications,
  ...enPresence,
  ...enProfile,
  ...enPushToTalk,
  ...enScreenShare,
  ...enServerManage,
  ...enServerPermissions,
  ...enServerSettings,
  ...enServerSidebar,
  ...enSettings,
  ...enSignalr,
  ...enSocial,
  ...enTyping,
  ...enVoice,
});
const tr: Catalog = Object.freeze({
  ...trApp,
  ...trChannelSidebar,
  ...trChat,
  ...trCommon,
  ...trConnection,
  ...trCreateServer,
  ...trEmpty,
  ...trErrors,
  ...trExternalLink,
  ...trInvite,
  ...trInviteModal,
  ...trLogin,
  ...trMembers,
  ...trMentions,
  ...trModeration,
  ...trNotifications,
  ...trPresence,
  ...trProfile,
  ...trPushToTalk,
  ...trScreenShare,
  ...trServerManage,
  ...trServerPermissions,
  ...trServerSettings,
  ...trServerSidebar,
  ...trSettings,
  ...trSignalr,
  ...trSocial,
  ...trTyping,
  ...trVoice,
});

export const catalogs: Readonly<Record<Locale, Catalog>> = Object.freeze({ en, tr });
