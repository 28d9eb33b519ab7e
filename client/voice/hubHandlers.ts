// Voice room events from the hub: who is in which room, forced moves, call pings.
import { errorText } from '../foundation/hub/diagnostics';
import { hubFeature, showToast, type HubEventHandler } from '../foundation/hub/features';
import { refreshConversationSummary } from '../foundation/hub/handlers';
import { str, trimmedOr, type Payload } from '../foundation/hub/payload';
import { t } from '../foundation/i18n';
import { currentUserId } from '../foundation/session/store';
import { snapshotParticipant } from '../foundation/stores/loaders';
import { useVoiceStore } from '../foundation/stores/voiceStore';

function voiceParticipantFrom(payload: Payload, userId: string) {
  return snapshotParticipant({
    userId,
    displayName: str(payload.displayName) ?? userId,
    avatarUrl: str(payload.avatarUrl),
  });
}

const voice = () => useVoiceStore.getState();

export const voiceHubHandlers: Record<string, HubEventHandler> = {
  VoiceChannelMoveRequested: (payload) => {
    const from = str(payload.fromChannelId);
    const to = str(payload.toChannelId);
    const state = voice();
    if (!from || !to || state.activeScope !== 'channel' || state.activeChannelId !== from) return;
    const join = hubFeature('joinVoiceChannel');
    Promise.resolve()
      .then(() => {
        if (!join) throw new Error('voice is not available');
        return join(to);
      })
      .catch((error) => {
        console.warn('[signalr] forced voice move failed', errorText(error));
        showToast('error', t('signalr.voiceMoveFailed'));
      });
  },
  VoiceStateChanged: (payload) => {
    const channelId = str(payload.channelId);
    const userId = str(payload.userId);
    if (!channelId || !userId) return;
    const state = voice();
    const ownRoom = state.activeScope === 'channel' && state.activeChannelId === channelId;
    if (payload.action === 'joined') {
      const participant = voiceParticipantFrom(payload, userId);
      state.upsertChannelParticipant(channelId, participant);
      if (ownRoom) voice().addParticipant(participant);
    } else {
      state.removeChannelParticipant(channelId, userId);
      if (ownRoom) voice().removeParticipant(userId);
    }
  },
  ConversationVoiceStateChanged: (payload) => {
    const conversationId = str(payload.conversationId);
    const userId = str(payload.userId);
    if (!conversationId || !userId) return;
    const state = voice();
    const ownRoom = state.activeScope === 'conversation' && state.activeConversationId === conversationId;
    if (payload.action === 'joined') {
      const participant = voiceParticipantFrom(payload, userId);
      state.upsertConversationParticipant(conversationId, participant);
      if (ownRoom) voice().addParticipant(participant);
    } else {
      state.removeConversationParticipant(conversationId, userId);
      if (ownRoom) voice().removeParticipant(userId);
    }
  },
  ConversationVoicePingReceived: (payload) => {
    const conversationId = str(payload.conversationId);
    if (!conversationId || str(payload.actorUserId) === currentUserId()) return;
    void refreshConversationSummary(conversationId);
    try {
      void Promise.resolve(hubFeature('refreshConversationVoiceParticipants')?.(conversationId)).catch(() => undefined);
    } catch {
      // The call ping still shows.
    }
    showToast(
      'info',
      t('signalr.voicePingInvite', {
        actor: trimmedOr(payload.actorDisplayName, () => t('common.unknown')),
        label: trimmedOr(payload.conversationName, () => t('signalr.voicePingDefaultLabel')),
      }),
    );
  },
};
