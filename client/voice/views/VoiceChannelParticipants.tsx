// Who is in a voice channel, under its row in the channel sidebar; a right click on someone
// else opens their local volume and mute.
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import type { VoiceParticipant } from '../../foundation/records';
import type { VoiceMemberDragHandle } from '../../foundation/shell/features';
import { useSettingsStore } from '../../foundation/settings';
import { useCurrentUserId } from '../../foundation/session/store';
import { clampToWindow } from '../../foundation/shell/ui/Menu';
import { Icon } from '../../foundation/shell/ui/Icon';
import { emptyList } from '../../foundation/stores/shared';
import { useVoiceStore } from '../../foundation/stores/voiceStore';
import { popoutRequestFor, usePopoutStore } from '../../foundation/stores/peopleViews';
import { useLocale } from '../../foundation/i18n';
import { toggleScreenShareFocus } from '../actions';
import { MemberAudioControls } from './MemberAudioControls';
import { VoiceAvatar } from './VoiceAvatar';
import './voice.css';

function AudioPopover({ serverId, userId, at, onClose }: { serverId: string; userId: string; at: { x: number; y: number }; onClose: () => void }) {
  const root = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    root.current?.querySelector<HTMLElement>('input')?.focus();
    const onDown = (event: globalThis.MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) close.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close.current();
    };
    document.addEventListener('mousedown', onDown, true);
    document.addEventListener('keydown', onKey);
    window.addEventListener('resize', close.current);
    return () => {
      document.removeEventListener('mousedown', onDown, true);
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', close.current);
    };
  }, []);
  const position = clampToWindow(at, { right: 240, bottom: 150 });
  return (
    // Clicks inside stay here: the row beneath opens the popout.
    <div ref={root} className="menu voice-audio-menu" role="dialog" style={{ position: 'fixed', left: position.x, top: position.y }} onClick={(event) => event.stopPropagation()}>
      <MemberAudioControls serverId={serverId} userId={userId} />
    </div>
  );
}

interface ParticipantRowProps {
  serverId: string;
  channelId: string;
  participant: VoiceParticipant;
  live: boolean;
  isSelf: boolean;
  memberDrag?: VoiceMemberDragHandle;
}

function ParticipantRow({ serverId, channelId, participant, live, isSelf, memberDrag }: ParticipantRowProps) {
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const { t } = useLocale();
  const locallyMuted = useSettingsStore((s) => s.localMutedUsersByServer[serverId]?.includes(participant.userId) ?? false);
  const focused = useVoiceStore((s) => s.activeScreenShareUserId === participant.userId);
  const speaking = live && participant.isSpeaking && !participant.isMuted && !(locallyMuted && !isSelf);
  const openMenu = (event: MouseEvent) => {
    if (isSelf) return;
    event.preventDefault();
    setMenuAt({ x: event.clientX, y: event.clientY });
  };
  const draggable = memberDrag?.canDrag(participant.userId) ?? false;
  const classes = ['voice-member'];
  if (speaking) classes.push('is-speaking');
  if (draggable) classes.push('is-draggable');
  if (memberDrag?.draggingUserId === participant.userId) classes.push('is-dragging');
  if (memberDrag?.pendingUserId === participant.userId) classes.push('is-pending');
  return (
    <li
      className={classes.join(' ')}
      title={draggable ? t('channelSidebar.voice.dragToMove') : undefined}
      onPointerDown={draggable ? (event) => memberDrag?.press(participant.userId, channelId, event) : undefined}
      onClick={(event) => {
        if (memberDrag?.clickSuppressed()) return;
        usePopoutStore.getState().openPopout(popoutRequestFor(serverId, participant.userId, event.currentTarget, 'member-list'));
      }}
      onContextMenu={openMenu}
      data-user-id={participant.userId}
    >
      <span className="voice-member-ring">
        <VoiceAvatar serverId={serverId} participant={participant} size={22} />
      </span>
      <span className="voice-member-name">{participant.displayName}</span>
      {live && participant.isMuted ? <Icon name="mic" size={12} className="voice-member-muted" /> : null}
      {!isSelf && locallyMuted ? <Icon name="speaker" size={12} className="voice-member-muted" /> : null}
      {live && participant.isScreenSharing ? (
        <button
          type="button"
          className={`voice-member-live${focused ? ' is-focused' : ''}`}
          title={participant.screenShareLabel ?? undefined}
          aria-pressed={focused}
          onClick={(event) => {
            event.stopPropagation();
            toggleScreenShareFocus(participant.userId);
          }}
        >
          {t('channelSidebar.voice.liveBadge')}
        </button>
      ) : null}
      {menuAt ? <AudioPopover serverId={serverId} userId={participant.userId} at={menuAt} onClose={() => setMenuAt(null)} /> : null}
    </li>
  );
}

export function VoiceChannelParticipants({ serverId, channelId, memberDrag }: { serverId: string; channelId: string; memberDrag?: VoiceMemberDragHandle }) {
  const me = useCurrentUserId();
  const live = useVoiceStore((s) => s.activeScope === 'channel' && s.activeChannelId === channelId && s.room !== null);
  // The own room's list carries live mute and speaking flags; other rooms show the occupancy.
  const list = useVoiceStore((s) => (live ? s.participants : (s.channelParticipants[channelId] ?? emptyList<VoiceParticipant>())));
  if (list.length === 0) return null;
  return (
    <ul className="voice-members" aria-label="Ses">
      {list.map((p) => (
        <ParticipantRow
          key={p.userId}
          serverId={serverId}
          channelId={channelId}
          participant={p}
          live={live}
          isSelf={p.userId === me}
          memberDrag={memberDrag}
        />
      ))}
    </ul>
  );
}
