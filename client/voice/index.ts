export * as voiceActions from './actions';
export {
  currentVoiceRoom,
  joinConversationVoice,
  joinVoiceChannel,
  leaveActiveVoiceSession,
  leaveConversationVoice,
  leaveVoiceChannel,
  pingConversationVoice,
  refreshConversationVoiceParticipants,
  refreshMicrophonePipeline,
  registerScreenShareHooks,
  ringConversation,
  setPushToTalkPressed,
  syncServerVoiceMuteState,
  toggleDeafen,
  toggleMute,
  type ScreenShareHooks,
} from './service';
export { memberGain } from './playback';
export { qualityBadge, switchOutputDevice, type RoomLike } from './room';
export { setVoicePlatform, type VoicePlatform } from './platform';
export { indicatorScale, levelFromBins, meterBars, METER_BAR_COUNT, INPUT_GAIN_RANGE, OUTPUT_LEVEL_RANGE } from './microphone/levelMeter';
export { suppressorCounts } from './microphone/suppressor';
