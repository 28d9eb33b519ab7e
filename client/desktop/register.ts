// Imported once by the entry script: deep links from the host and the account switch question.
import { deepLinks } from '../foundation/host';
import { registerShellFeatures } from '../foundation/shell/features';
import { parseDeepLinkBatch } from './deepLinks';

registerShellFeatures({
  parseDeepLinks: parseDeepLinkBatch,
  readLaunchDeepLinks: async () => (await deepLinks.getCurrent()) ?? [],
  subscribeDeepLinks: (handler) => deepLinks.onOpenUrl((urls) => handler(Array.isArray(urls) ? urls : [])),
});
