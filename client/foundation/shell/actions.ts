// What the shell's own screens do against the service; screens call these, not the REST client.
import { describeError, serverApi } from '../api';
import { fetchMembers } from '../stores/loaders';
import { useServerStore } from '../stores/serverStore';
import { toast } from './toastStore';

/** Loads a server's member list unless it is there already; failures are ignored. */
export async function prefetchMembers(serverId: string): Promise<void> {
  try {
    const list = await fetchMembers(serverId);
    if (!useServerStore.getState().members[serverId]) useServerStore.getState().setMembers(serverId, list ?? []);
  } catch {
    // Asked again when the server list changes.
  }
}

/**
 * Optimistic switch of the user's mention notifications in a server: shown at once, the
 * service's answer written back, the old value restored on failure.
 */
export async function setOwnMentionPreference(serverId: string, userId: string, next: boolean, previous: boolean): Promise<void> {
  useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, next);
  try {
    const answer = await serverApi.updateOwnMentionPreference(serverId, next);
    useServerStore.getState().updateMemberMentionsEnabled(serverId, answer.userId, answer.mentionsEnabled);
  } catch (error) {
    useServerStore.getState().updateMemberMentionsEnabled(serverId, userId, previous);
    toast.error(describeError(error, 'settings.toast.serverMentionsFailed'));
  }
}
