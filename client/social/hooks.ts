// Store-backed views of the people derivations.
import { useMemo } from 'react';
import { useLocale } from '../foundation/i18n';
import { useCurrentUserId } from '../foundation/session/store';
import { useConversationStore } from '../foundation/stores/conversationStore';
import { useFriendsStore } from '../foundation/stores/friendsStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { useWorkspaceStore, type DirectContact } from '../foundation/shell/workspaceStore';
import type { ServerSummary } from '../foundation/records';
import { availableFriends, selectedPerson, sharedServersByUser } from './people';

export function useSharedServers(): Map<string, ServerSummary[]> {
  const { locale } = useLocale();
  const servers = useServerStore((s) => s.servers);
  const members = useServerStore((s) => s.members);
  return useMemo(() => sharedServersByUser(servers, members, locale), [servers, members, locale]);
}

export function useAvailableFriends(): DirectContact[] {
  const { locale } = useLocale();
  const friends = useFriendsStore((s) => s.friends);
  const shared = useSharedServers();
  return useMemo(() => availableFriends(friends, shared, locale), [friends, shared, locale]);
}

export function useSelectedPerson(): DirectContact | null {
  const draft = useWorkspaceStore((s) => s.selectedDirectContact);
  const selectedId = useWorkspaceStore((s) => s.selectedConversationId);
  const conversation = useConversationStore((s) => (selectedId ? (s.summaries[selectedId] ?? null) : null));
  const selfId = useCurrentUserId();
  const friends = useAvailableFriends();
  const shared = useSharedServers();
  return useMemo(() => selectedPerson(draft, conversation, selfId, friends, shared), [draft, conversation, selfId, friends, shared]);
}
