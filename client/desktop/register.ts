// Imported once by the entry script: deep links from the host and the account switch question.
import { deepLinks } from '../foundation/host';
import { registerShellFeatures, registerShellSlots } from '../foundation/shell/features';
import { AccountSwitchDialog } from './AccountSwitchDialog';
import { confirmAccountSwitch } from './accountSwitchStore';
import { parseDeepLinkBatch } from './deepLinks';
import './desktop.css';

registerShellFeatures({
  parseDeepLinks: parseDeepLinkBatch,
  readLaunchDeepLinks: async () => (await deepLinks.getCurrent()) ?? [],
  subscribeDeepLinks: (handler) => deepLinks.onOpenUrl((urls) => handler(Array.isArray(urls) ? urls : [])),
  confirmAccountSwitch,
});
registerShellSlots({ accountSwitchDialog: AccountSwitchDialog });
