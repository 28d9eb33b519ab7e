// Imported once by the entry script: the friends workspace's columns, the profile settings tab,
// and the person cards drawn over the page.
import { registerShellSlots } from '../foundation/shell/features';
import { ConversationCentre } from './ConversationCentre';
import { FriendsPanel } from './FriendsPanel';
import { Inbox } from './Inbox';
import { PeopleOverlays } from './PeopleOverlays';
import { ProfileSettingsTab } from './ProfileSettingsTab';

registerShellSlots({
  conversationList: Inbox,
  conversationCentre: ConversationCentre,
  friendsPanel: FriendsPanel,
  settingsProfileTab: ProfileSettingsTab,
  peopleOverlays: PeopleOverlays,
});
