// Imported once by the entry script: the voice feature's hub events, screens and entry points.
// Screens and the session service load on first use, so the media libraries stay out of the
// first paint.
import { registerHubFeatures, registerHubHandlers } from '../foundation/hub/features';
import { registerShellFeatures, registerShellSlots } from '../foundation/shell/features';
import { lazyScreen } from '../foundation/shell/lazyScreen';
import { afterStartup } from '../foundation/shell/startupMarks';
import { registerStoreReset } from '../foundation/session/resetRegistry';
import { useVoiceStore } from '../foundation/stores/voiceStore';
import * as actions from './actions';
import { voiceHubHandlers } from './hubHandlers';

registerHubHandlers(voiceHubHandlers);

registerHubFeatures({
  joinVoiceChannel: actions.joinVoiceChannel,
  leaveVoiceChannel: actions.leaveVoiceChannel,
  syncServerVoiceMuteState: actions.syncServerVoiceMuteState,
  refreshConversationVoiceParticipants: actions.refreshConversationVoiceParticipants,
});

registerShellFeatures({ joinConversationVoice: actions.joinConversationVoice, setPushToTalkPressed: actions.setPushToTalkPressed });

registerShellSlots({
  voiceControls: lazyScreen(() => import('./views/VoiceControls'), 'VoiceControls'),
  voiceChannelView: lazyScreen(() => import('./views/VoiceChannelView'), 'VoiceChannelView'),
  screenShareView: lazyScreen(() => import('./views/ScreenShareView'), 'ScreenShareView'),
  voiceChannelParticipants: lazyScreen(() => import('./views/VoiceChannelParticipants'), 'VoiceChannelParticipants'),
  memberAudioControls: lazyScreen(() => import('./views/MemberAudioControls'), 'MemberAudioControls'),
  settingsAudioTab: lazyScreen(() => import('./views/AudioSettings'), 'AudioSettings'),
});

// Sign-out leaves the room while the session still exists.
registerStoreReset('voiceSession', async () => {
  if (useVoiceStore.getState().room || useVoiceStore.getState().connecting) await actions.leaveActiveVoiceSession();
});

// Builds for local runs and tests only: end-to-end tests stand in for the media server. The hook
// brings the media libraries, so it loads after start-up.
if (__PARLINT_TEST_HOOKS__ && typeof window !== 'undefined') {
  afterStartup(() => void import('./testing/pageHook').then((hook) => hook.installVoiceTestHook(window)));
}
