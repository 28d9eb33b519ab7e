// Imported once by the entry script: the member list and the server menu's confirmations.
import { registerShellSlots } from '../foundation/shell/features';
import { MembersPanel } from './MembersPanel';
import { ServerManageDialog } from './ServerManageDialog';

registerShellSlots({ membersPanel: MembersPanel, serverManageDialog: ServerManageDialog });
