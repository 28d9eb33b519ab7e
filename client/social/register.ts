// Imported once by the entry script: the friends workspace's columns, the profile settings tab,
// and the person cards drawn over the page.
import { registerShellFeatures, registerShellSlots } from '../foundation/shell/features';
import { currentLocale } from '../foundation/i18n';
import { useFriendsStore } from '../foundation/stores/friendsStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { blockUser, openDirectMessage, unblockUser } from './actions';
import { contactOf, sharedServersByUser } from './people';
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

registerShellFeatures({
  messagePerson: (person) => {
    const servers = useServerStore.getState();
    const friend = useFriendsStore.getState().friends.find((f) => f.userId === person.userId) ?? null;
    const shared = sharedServersByUser(servers.servers, servers.members, currentLocale());
    openDirectMessage(
      contactOf(person, shared, friend ? { friendsSince: friend.friendsSince ?? null, directConversationId: friend.directConversationId ?? null } : null),
    );
  },
  setPersonBlocked: (userId, name, blocked) => (blocked ? blockUser(userId, name) : unblockUser(userId, name)),
});
