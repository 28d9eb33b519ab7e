// Imported once by the entry script: deep links from the host, the account switch question and
// the desktop notification bridge.
import { deepLinks } from '../foundation/host';
import { registerHubFeatures } from '../foundation/hub/features';
import { registerShellFeatures, registerShellSlots } from '../foundation/shell/features';
import { AccountSwitchDialog } from './AccountSwitchDialog';
import { confirmAccountSwitch } from './accountSwitchStore';
import { parseDeepLinkBatch } from './deepLinks';
import { setNotificationActivationHandler, showDesktopNotification, startDesktopNotifications } from './notifications';
import './desktop.css';

registerShellFeatures({
  parseDeepLinks: parseDeepLinkBatch,
  readLaunchDeepLinks: async () => (await deepLinks.getCurrent()) ?? [],
  subscribeDeepLinks: (handler) => deepLinks.onOpenUrl((urls) => handler(Array.isArray(urls) ? urls : [])),
  confirmAccountSwitch,
  bootstrapDesktopNotifications: startDesktopNotifications,
  onDesktopNotificationActivated: setNotificationActivationHandler,
});
registerHubFeatures({ notifyDesktop: showDesktopNotification });
registerShellSlots({ accountSwitchDialog: AccountSwitchDialog });
