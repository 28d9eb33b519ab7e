// Imported once by the entry script: deep links from the host, the account switch question,
// the desktop notification bridge, the update flow, push-to-talk and the app tab of the settings.
import { deepLinks } from '../foundation/host';
import { registerHubFeatures } from '../foundation/hub/features';
import { registerShellFeatures, registerShellSlots } from '../foundation/shell/features';
import { lazyScreen } from '../foundation/shell/lazyScreen';
import { AccountSwitchDialog } from './AccountSwitchDialog';
import { confirmAccountSwitch } from './accountSwitchStore';
import { parseDeepLinkBatch } from './deepLinks';
import { setNotificationActivationHandler, showDesktopNotification, startDesktopNotifications } from './notifications';
import { startPushToTalkRegistration } from './pushToTalk';
import { UpdateScreen } from './UpdateScreen';
import { runStartupUpdateFlow } from './updates';
import './desktop.css';

registerShellFeatures({
  parseDeepLinks: parseDeepLinkBatch,
  readLaunchDeepLinks: async () => (await deepLinks.getCurrent()) ?? [],
  subscribeDeepLinks: (handler) => deepLinks.onOpenUrl((urls) => handler(Array.isArray(urls) ? urls : [])),
  confirmAccountSwitch,
  runStartupUpdateCheck: runStartupUpdateFlow,
  startPushToTalk: startPushToTalkRegistration,
  bootstrapDesktopNotifications: startDesktopNotifications,
  onDesktopNotificationActivated: setNotificationActivationHandler,
});
registerHubFeatures({ notifyDesktop: showDesktopNotification });
registerShellSlots({
  accountSwitchDialog: AccountSwitchDialog,
  startupUpdateScreen: UpdateScreen,
  settingsAppTab: lazyScreen(() => import('./AppSettings'), 'AppSettings'),
  settingsPushToTalkField: lazyScreen(() => import('./PushToTalkField'), 'PushToTalkField'),
});
