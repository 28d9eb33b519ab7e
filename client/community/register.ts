// Imported once by the entry script: the member list, the server header and its windows,
// the create-or-join dialog, the server menu's confirmations, the server settings window and
// the editable channel tree.
import { registerShellSlots } from '../foundation/shell/features';
import { lazyScreen } from '../foundation/shell/lazyScreen';
import { ChannelTree } from './ChannelTree';
import { CreateOrJoinDialog } from './CreateOrJoinDialog';
import { InvitesTab } from './InvitesTab';
import { MembersPanel } from './MembersPanel';
import { ServerHeader } from './ServerHeader';
import { ServerManageDialog } from './ServerManageDialog';
import './community.css';

registerShellSlots({
  membersPanel: MembersPanel,
  serverManageDialog: ServerManageDialog,
  createServerDialog: CreateOrJoinDialog,
  channelSidebarHeader: ServerHeader,
  serverSettingsInvitesTab: InvitesTab,
  serverSettingsWindow: lazyScreen(() => import('./ServerSettingsWindow'), 'ServerSettingsWindow'),
  channelSidebarTree: ChannelTree,
});
