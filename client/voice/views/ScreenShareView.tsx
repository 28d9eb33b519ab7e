// The centre panel while a share is focused: the stream, who shares it, and its controls.
import { useEffect, useRef, useState } from 'react';
import { useLocale } from '../../foundation/i18n';
import type { Channel } from '../../foundation/records';
import { useSettingsStore } from '../../foundation/settings';
import { useServerStore } from '../../foundation/stores/serverStore';
import { emptyList } from '../../foundation/stores/shared';
import { useVoiceStore, type ScreenShare } from '../../foundation/stores/voiceStore';
import { Icon } from '../../foundation/shell/ui/Icon';
import { leaveVoiceFromCentre } from '../../foundation/shell/selection';
import { focusScreenShare, openScreenShareDialog, stopScreenShare } from '../actions';
import type { RemoteTrackLike } from '../room';
import './voice.css';
import './screenShare.css';

function ShareVideo({ share, onToggleFocus }: { share: ScreenShare; onToggleFocus: () => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const track = share.videoTrack as unknown as RemoteTrackLike | null;
  useEffect(() => {
    const element = video.current;
    if (!element || !track) return;
    track.attach(element);
    return () => void track.detach(element);
  }, [track]);
  return <video ref={video} className="screen-share-video" autoPlay playsInline muted={share.isLocal} onDoubleClick={onToggleFocus} />;
}

export function ScreenShareView({ serverId }: { serverId: string }) {
  const { t } = useLocale();
  const [focusMode, setFocusMode] = useState(false);
  const share = useVoiceStore((s) => s.screenShares.find((entry) => entry.userId === s.activeScreenShareUserId) ?? null);
  const people = useVoiceStore((s) => s.participants.length);
  const channelId = useVoiceStore((s) => s.activeChannelId);
  const channelName = useServerStore((s) => (s.channels[serverId] ?? emptyList<Channel>()).find((c) => c.id === channelId)?.name ?? '');
  const locallyMuted = useSettingsStore((s) => (share ? (s.localMutedUsersByServer[serverId]?.includes(share.userId) ?? false) : false));
  if (!share) return null;
  const toggleFocus = () => setFocusMode((on) => !on);

  return (
    <section className={`voice-view screen-share-view${focusMode ? ' is-focus' : ''}`} aria-label={share.label}>
      <header className="voice-view-header screen-share-header">
        <span className="voice-view-mark" aria-hidden="true">
          <Icon name="screen" size={22} />
        </span>
        <div className="voice-view-heading">
          <span className="voice-view-kicker">{t('voice.screenShareView.liveKicker')}</span>
          <h2 className="voice-view-title">
            {share.isLocal ? t('voice.screenShareView.localTitle') : t('voice.screenShareView.remoteTitle', { name: share.displayName })}
          </h2>
          <p className="voice-view-topic">{`${share.surfaceLabel} · ${channelName}`}</p>
        </div>
        <div className="screen-share-chips">
          <span className="chip">{t('voice.screenShareView.peopleChip', { count: people })}</span>
          <span className="chip is-live">{t('voice.screenShareView.liveChip')}</span>
        </div>
        <button type="button" className="button is-small" aria-pressed={focusMode} onClick={toggleFocus}>
          {t(focusMode ? 'voice.screenShareView.fullscreenOff' : 'voice.screenShareView.fullscreenOn')}
        </button>
        {share.isLocal ? null : (
          <button type="button" className="button is-small is-ghost" onClick={() => focusScreenShare(null)}>
            {t('voice.screenShareView.returnChat')}
          </button>
        )}
      </header>
      <div className="screen-share-stage">
        {share.videoTrack ? (
          <ShareVideo share={share} onToggleFocus={toggleFocus} />
        ) : (
          <div className="screen-share-waiting">
            <span className="kicker">{t('voice.screenShareView.waitingKicker')}</span>
            <strong>{t('voice.screenShareView.waitingTitle')}</strong>
            <p>{t('voice.screenShareView.waitingBody')}</p>
          </div>
        )}
      </div>
      <footer className="screen-share-controls">
        <p className="screen-share-note">
          {share.isLocal
            ? t('voice.screenShareView.localControlsHint')
            : share.audioTrack
              ? t(locallyMuted ? 'voice.screenShareView.remoteAudioMuted' : 'voice.screenShareView.remoteAudioPlaying')
              : null}
        </p>
        {share.isLocal ? (
          <>
            <button type="button" className="button" onClick={() => openScreenShareDialog()}>
              {t('voice.screenShareView.settings')}
            </button>
            <button type="button" className="button is-danger" onClick={() => void stopScreenShare()}>
              {t('voice.screenShareView.stop')}
            </button>
          </>
        ) : (
          <button type="button" className="button" onClick={() => focusScreenShare(null)}>
            {t('voice.screenShareView.leaveStream')}
          </button>
        )}
        <button type="button" className="button is-danger" onClick={leaveVoiceFromCentre}>
          {t('voice.screenShareView.leaveChannel')}
        </button>
      </footer>
    </section>
  );
}
