// What the voice views show, computed from the stores: badge bars, card states, avatar colours.
import type { VoiceParticipant } from '../../foundation/records';
import type { ConnectionStatus } from '../../foundation/stores/hubStatusStore';

export type BadgeLook = 'online' | 'offline' | 'neutral';
export interface Badge {
  lit: number;
  look: BadgeLook;
  tooltip: string;
}

export const BADGE_BAR_HEIGHTS = [5, 8, 11, 14] as const;

export function hubBadge(status: ConnectionStatus, latencyMs: number | null): Badge {
  if (status === 'disconnected' || status === 'error') return { lit: 4, look: 'offline', tooltip: 'Ping • bağlantı yok' };
  if (status === 'connecting') return { lit: 0, look: 'neutral', tooltip: 'Ping • bağlanıyor' };
  if (latencyMs === null) return { lit: 3, look: 'online', tooltip: 'Ping' };
  const lit = latencyMs <= 80 ? 4 : latencyMs <= 140 ? 3 : latencyMs <= 220 ? 2 : 1;
  return { lit, look: 'online', tooltip: `Ping • ${latencyMs} ms` };
}

export interface VoiceBadgeInput {
  activeScope: 'channel' | 'conversation' | null;
  activeChannelId: string | null;
  activeConversationId: string | null;
  connecting: boolean;
  connectionQuality: string;
}

export function voiceBadge(voice: VoiceBadgeInput): Badge {
  const inRoom = (voice.activeScope === 'channel' && voice.activeChannelId) || (voice.activeScope === 'conversation' && voice.activeConversationId);
  if (!inRoom) return { lit: 0, look: 'neutral', tooltip: 'Ses sunucusu • bağlı değil' };
  const label = voice.activeScope === 'conversation' ? 'Sesli sohbet' : 'Ses sunucusu';
  if (voice.connecting) return { lit: 0, look: 'neutral', tooltip: `${label} • bağlanıyor` };
  switch (voice.connectionQuality) {
    case 'excellent':
      return { lit: 4, look: 'online', tooltip: `${label} • çok iyi` };
    case 'good':
      return { lit: 3, look: 'online', tooltip: `${label} • iyi` };
    case 'poor':
      return { lit: 2, look: 'online', tooltip: `${label} • zayıf` };
    case 'lost':
      return { lit: 4, look: 'offline', tooltip: `${label} • bağlantı koptu` };
    default:
      return { lit: 1, look: 'neutral', tooltip: `${label} • ölçülüyor` };
  }
}

export type CardState = 'speaking' | 'locallyMuted' | 'micOff' | 'ready';

/** The user themself is never shown as locally muted. */
export function cardState(participant: VoiceParticipant, locallyMuted: boolean, isSelf: boolean): CardState {
  const mutedForMe = locallyMuted && !isSelf;
  if (participant.isSpeaking && !participant.isMuted && !mutedForMe) return 'speaking';
  if (mutedForMe) return 'locallyMuted';
  if (participant.isMuted) return 'micOff';
  return 'ready';
}

export const CARD_STATE_KEYS = {
  speaking: 'voice.view.stateSpeaking',
  locallyMuted: 'voice.view.stateLocallyMuted',
  micOff: 'voice.view.stateMicOff',
  ready: 'voice.view.stateReady',
} as const;

export const CARD_NOTE_KEYS = {
  speaking: 'voice.view.noteLineOpen',
  locallyMuted: 'voice.view.noteOnlyYouMuted',
  micOff: 'voice.view.noteMicOff',
  ready: 'voice.view.noteLineOpen',
} as const;

export const AVATAR_PALETTE = ['#4b8eff', '#5a78c9', '#3f567a', '#6f88c9', '#44629d', '#516ca8'] as const;

/** h := c + ((h|0) << 5 | 0) - h over the UTF-16 code units; colour |h| mod 6. */
export function avatarColor(userId: string): string {
  let h = 0;
  for (let i = 0; i < userId.length; i += 1) {
    const shifted = (h | 0) << 5;
    h = userId.charCodeAt(i) + shifted - h;
  }
  return AVATAR_PALETTE[Math.abs(h) % AVATAR_PALETTE.length];
}

/** A slider value as a member volume: 0–200, anything unreadable counts as 100. */
export function readVolume(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value));
  if (!Number.isFinite(n)) return 100;
  return Math.min(200, Math.max(0, Math.round(n)));
}
