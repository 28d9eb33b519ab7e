// Decisions around leaving or deleting a server.
import type { VoiceResumeRecord } from '../foundation/shell/selection';

export interface ActiveVoice {
  activeScope: 'channel' | 'conversation' | null;
  activeChannelId: string | null;
}

/**
 * Whether the active voice room belongs to the server: known from its loaded channels,
 * or, when they are not loaded, from the resume record the voice session keeps.
 */
export function voiceRoomInServer(
  serverId: string,
  voice: ActiveVoice,
  serverChannels: readonly { id: string }[] | undefined,
  resume: VoiceResumeRecord | null,
): boolean {
  const roomId = voice.activeChannelId;
  if (voice.activeScope !== 'channel' || !roomId) return false;
  if (serverChannels?.some((channel) => channel.id === roomId)) return true;
  return resume?.scope === 'channel' && resume.roomId === roomId && resume.serverId === serverId;
}

/** Deleting needs the exact name (letter case included), surrounding spaces aside. */
export function deleteNameConfirmed(typed: string, serverName: string): boolean {
  return typed.trim() === serverName;
}

export type ExitOrigin = 'dock' | 'sidebar';

export type AfterExit = { kind: 'friends' } | { kind: 'server'; serverId: string } | { kind: 'stay' };

/**
 * Where the user lands: from the sidebar the friends workspace; from the dock the first
 * remaining server when the one that went was on screen.
 */
export function afterServerExit(origin: ExitOrigin, wasShown: boolean, remaining: readonly { id: string }[]): AfterExit {
  if (origin === 'sidebar') return { kind: 'friends' };
  if (wasShown && remaining.length > 0) return { kind: 'server', serverId: remaining[0].id };
  return { kind: 'stay' };
}
