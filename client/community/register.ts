// Imported once by the entry script: the member list, the server header and its windows,
// the create-or-join dialog, the server menu's confirmations, the server settings window and
// the editable channel tree.
import { registerShellSlots } from '../foundation/shell/features';
import { lazyScreen } from '../foundation/shell/lazyScreen';
import { afterStartup } from '../foundation/shell/startupMarks';
import { ChannelTree } from './ChannelTree';
import { CreateOrJoinDialog } from './CreateOrJoinDialog';
import { InvitesTab } from './InvitesTab';
import { MembersPanel } from './MembersPanel';
import { ServerHeader } from './ServerHeader';
import { ServerManageDialog } from './ServerManageDialog';
import './community.css';
import './moderation.css';

registerShellSlots({
  membersPanel: MembersPanel,
  serverManageDialog: ServerManageDialog,
  createServerDialog: CreateOrJoinDialog,
  channelSidebarHeader: ServerHeader,
  serverSettingsInvitesTab: InvitesTab,
  serverSettingsWindow: lazyScreen(() => import('./ServerSettingsWindow'), 'ServerSettingsWindow'),
  channelSidebarTree: ChannelTree,
  serverSettingsRolesTab: lazyScreen(() => import('./RolesTab'), 'RolesTab'),
  serverSettingsModerationTab: lazyScreen(() => import('./ModerationTabs'), 'ModerationTab'),
  serverSettingsBansTab: lazyScreen(() => import('./ModerationTabs'), 'BansTab'),
});

// Builds for local runs and tests only: end-to-end tests open the settings tabs through their slots.
if (__PARLINT_TEST_HOOKS__ && typeof window !== 'undefined') {
  afterStartup(() => void import('./testing/tabHook').then((hook) => hook.installCommunityTestHook(window)));
}
