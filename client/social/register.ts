// Imported once by the entry script: fills the friends workspace's columns.
import { registerShellSlots } from '../foundation/shell/features';
import { ConversationCentrePanel, ConversationListPanel, FriendsSidePanel } from './FriendsWorkspace';

registerShellSlots({
  conversationList: ConversationListPanel,
  conversationCentre: ConversationCentrePanel,
  friendsPanel: FriendsSidePanel,
});
