// Imported once by the entry script: the member list, the server header and its windows,
// the create-or-join dialog and the server menu's confirmations.
import { registerShellSlots } from '../foundation/shell/features';
import { CreateOrJoinDialog } from './CreateOrJoinDialog';
import { InvitesTab } from './InvitesTab';
import { MembersPanel } from './MembersPanel';
import { BansTab, ModerationTab } from './ModerationTabs';
import { RolesTab } from './RolesTab';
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
  serverSettingsRolesTab: RolesTab,
  serverSettingsModerationTab: ModerationTab,
  serverSettingsBansTab: BansTab,
});

// Builds for local runs and tests only: end-to-end tests open the settings tabs through their slots.
if (__PARLINT_TEST_HOOKS__ && typeof window !== 'undefined') {
  void import('./testing/tabHook').then((hook) => hook.installCommunityTestHook(window));
}
