// The local volume and local mute of one member in one server, for member menus.
import { useLocale } from '../../foundation/i18n';
import { useSettingsStore } from '../../foundation/settings';
import { setMemberVolume, toggleMemberLocalMute } from '../actions';
import { readVolume } from './presentation';
import './voice.css';

export function MemberAudioControls({ serverId, userId, onLocalMuteChange }: { serverId: string; userId: string; onLocalMuteChange?: (muted: boolean) => void }) {
  const { t } = useLocale();
  const volume = useSettingsStore((s) => s.memberVolumesByServer[serverId]?.[userId] ?? 100);
  const muted = useSettingsStore((s) => s.localMutedUsersByServer[serverId]?.includes(userId) ?? false);
  return (
    <div className="member-audio" onContextMenu={(event) => event.preventDefault()}>
      <div className="member-audio-header">
        <span>{t('moderation.audio.volume')}</span>
        <strong>{volume}%</strong>
      </div>
      <input
        type="range"
        className="range member-audio-slider"
        min={0}
        max={200}
        step={1}
        value={volume}
        aria-label={t('moderation.audio.volumeAria')}
        onChange={(event) => setMemberVolume(serverId, userId, readVolume(event.target.value))}
      />
      <button type="button" role="menuitemcheckbox" aria-checked={muted} className={`menu-item member-audio-mute${muted ? ' is-active' : ''}`} onClick={() => {
          toggleMemberLocalMute(serverId, userId);
          onLocalMuteChange?.(!muted);
        }}>
        <span className="menu-item-label">{t('moderation.audio.localMute')}</span>
        <span className="member-audio-check" aria-hidden="true">{muted ? '✓' : ''}</span>
      </button>
    </div>
  );
}
