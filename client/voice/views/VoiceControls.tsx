// The user panel's voice part: the two connection badges, and while in a room the mute,
// deafen and leave buttons; in a channel room also the share and end-stream buttons.
import { useHubStatusStore } from '../../foundation/stores/hubStatusStore';
import { useVoiceStore } from '../../foundation/stores/voiceStore';
import { Icon } from '../../foundation/shell/ui/Icon';
import { leaveActiveVoiceSession, openScreenShareDialog, stopScreenShare, toggleDeafen, toggleMute } from '../actions';
import { ScreenShareDialog } from './ScreenShareDialog';
import { BADGE_BAR_HEIGHTS, hubBadge, voiceBadge, type Badge } from './presentation';
import './voice.css';

function ConnectionBadge({ badge, kind }: { badge: Badge; kind: 'hub' | 'voice' }) {
  return (
    <span className={`connection-badge is-${kind} is-${badge.look}`} title={badge.tooltip} aria-label={badge.tooltip} role="img">
      {BADGE_BAR_HEIGHTS.map((height, i) => (
        <span key={height} className={`connection-badge-bar${i < badge.lit ? ' is-lit' : ''}`} style={{ height }} />
      ))}
    </span>
  );
}

export function VoiceControls() {
  const status = useHubStatusStore((s) => s.status);
  const latencyMs = useHubStatusStore((s) => s.latencyMs);
  const activeScope = useVoiceStore((s) => s.activeScope);
  const activeChannelId = useVoiceStore((s) => s.activeChannelId);
  const activeConversationId = useVoiceStore((s) => s.activeConversationId);
  const connecting = useVoiceStore((s) => s.connecting);
  const connectionQuality = useVoiceStore((s) => s.connectionQuality);
  const isMuted = useVoiceStore((s) => s.isMuted);
  const isDeafened = useVoiceStore((s) => s.isDeafened);
  const room = useVoiceStore((s) => s.room);
  const inRoom = room !== null && (activeChannelId !== null || activeConversationId !== null);
  const inChannelRoom = room !== null && activeScope === 'channel' && activeChannelId !== null;
  const canShare = useVoiceStore((s) => s.canShareScreen);
  const sharing = useVoiceStore((s) => s.screenShares.some((share) => share.isLocal));
  const dialogOpen = useVoiceStore((s) => s.screenShareModalOpen);
  const voice = voiceBadge({ activeScope, activeChannelId, activeConversationId, connecting, connectionQuality });

  const muteLabel = isMuted ? 'Mikrofonu aç' : 'Mikrofonu kapat';
  const deafenLabel = isDeafened ? 'Sesi aç' : 'Sesi kapat';
  return (
    <div className="voice-controls">
      <div className="connection-badges">
        <ConnectionBadge kind="hub" badge={hubBadge(status, latencyMs)} />
        <ConnectionBadge kind="voice" badge={voice} />
      </div>
      {inRoom ? (
        <div className="voice-control-buttons" role="group" aria-label="Ses">
          <button type="button" className={`icon-button voice-control-mute${isMuted ? ' is-off' : ''}`} title={muteLabel} aria-label={muteLabel} aria-pressed={isMuted} onClick={() => void toggleMute()}>
            <Icon name="mic" size={18} />
            {isMuted ? <span className="voice-control-slash" aria-hidden="true" /> : null}
          </button>
          <button type="button" className={`icon-button voice-control-deafen${isDeafened ? ' is-off' : ''}`} title={deafenLabel} aria-label={deafenLabel} aria-pressed={isDeafened} onClick={() => void toggleDeafen()}>
            <Icon name="headphones" size={18} />
            {isDeafened ? <span className="voice-control-slash" aria-hidden="true" /> : null}
          </button>
          {inChannelRoom ? (
            <ShareButtons sharing={sharing} allowed={canShare} />
          ) : null}
          <button type="button" className="icon-button is-danger voice-control-leave" title="Ses kanalından ayrıl" aria-label="Ses kanalından ayrıl" onClick={() => void leaveActiveVoiceSession()}>
            <Icon name="logout" size={18} />
          </button>
        </div>
      ) : null}
      {dialogOpen ? <ScreenShareDialog /> : null}
    </div>
  );
}

// Fixed labels, the same in both languages.
function ShareButtons({ sharing, allowed }: { sharing: boolean; allowed: boolean }) {
  const tooltip = sharing ? 'Yayın ayarlarını aç' : allowed ? 'Ekran paylaşımı başlat' : 'Bu kanalda yayın açma iznin yok';
  return (
    <>
      <button
        type="button"
        className={`icon-button voice-control-share${sharing ? ' is-live' : ''}`}
        title={tooltip}
        aria-label="Ekran paylaşımı"
        aria-pressed={sharing}
        disabled={!sharing && !allowed}
        onClick={() => openScreenShareDialog()}
      >
        <Icon name="screen" size={18} />
      </button>
      {sharing ? (
        <button type="button" className="icon-button is-danger voice-control-share-end" title="Yayını bitir" aria-label="Yayını bitir" onClick={() => void stopScreenShare()}>
          <Icon name="close" size={18} />
        </button>
      ) : null}
    </>
  );
}
