import { useState } from 'react';
import type { VoiceParticipant } from '../../foundation/records';
import { useServerStore } from '../../foundation/stores/serverStore';
import { useAuthStore } from '../../foundation/session/store';
import { avatarColor } from './presentation';

/** Participant avatar, else the member's, else the user's own; else a letter on a palette colour. */
export function VoiceAvatar({ serverId, participant, size }: { serverId: string; participant: VoiceParticipant; size: number }) {
  const memberAvatar = useServerStore((s) => s.members[serverId]?.find((m) => m.userId === participant.userId)?.avatarUrl ?? null);
  const own = useAuthStore((s) => (s.user?.id === participant.userId ? s.user.avatarUrl : null));
  const url = participant.avatarUrl ?? memberAvatar ?? own ?? null;
  const [broken, setBroken] = useState<string | null>(null);
  const letter = (Array.from(participant.displayName.trim())[0] ?? '?').toLocaleUpperCase();
  return (
    <span className="voice-avatar" style={{ width: size, height: size, background: avatarColor(participant.userId) }}>
      {url && broken !== url ? (
        <img src={url} alt="" draggable={false} onError={() => setBroken(url)} />
      ) : (
        <span className="voice-avatar-letter" style={{ fontSize: Math.round(size * 0.42) }}>
          {letter}
        </span>
      )}
    </span>
  );
}
