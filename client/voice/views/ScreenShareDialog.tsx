// The stream dialog: where the user stands, what the stream will look like, and start, change
// source or end.
import { useLocale } from '../../foundation/i18n';
import type { Channel } from '../../foundation/records';
import { useServerStore } from '../../foundation/stores/serverStore';
import { emptyList } from '../../foundation/stores/shared';
import { useVoiceStore } from '../../foundation/stores/voiceStore';
import { Dialog } from '../../foundation/shell/ui/Dialog';
import { Switch } from '../../foundation/shell/ui/Switch';
import { changeScreenSharePreferences, openScreenShareDialog, restartScreenShare, startScreenShare, stopScreenShare } from '../actions';
import { SHARE_FRAME_RATES, SHARE_RESOLUTIONS, displayCapture } from '../screenShare/profile';
import './screenShare.css';

const RESOLUTION_NOTES = {
  '720p': 'screenShare.modal.resolution.720.note',
  '900p': 'screenShare.modal.resolution.900.note',
  '1080p': 'screenShare.modal.resolution.1080.note',
} as const;
const FRAME_RATE_NOTES = { 30: 'screenShare.modal.frameRate.30.note', 60: 'screenShare.modal.frameRate.60.note' } as const;

function Choice({ active, title, note, onPick }: { active: boolean; title: string; note: string; onPick: () => void }) {
  return (
    <button type="button" className={`share-choice${active ? ' is-active' : ''}`} aria-pressed={active} onClick={onPick}>
      <strong>{title}</strong>
      <span>{note}</span>
    </button>
  );
}

export function ScreenShareDialog() {
  const { t } = useLocale();
  const close = () => openScreenShareDialog(false);
  const channelId = useVoiceStore((s) => (s.activeScope === 'channel' && s.room ? s.activeChannelId : null));
  const activeServerId = useServerStore((s) => s.activeServerId);
  const channelName = useServerStore(
    (s) => (s.channels[activeServerId ?? ''] ?? emptyList<Channel>()).find((c) => c.id === channelId && c.type === 'voice')?.name ?? null,
  );
  const allowed = useVoiceStore((s) => s.canShareScreen);
  const starting = useVoiceStore((s) => s.screenShareStarting);
  const preferences = useVoiceStore((s) => s.screenSharePreferences);
  const own = useVoiceStore((s) => s.screenShares.find((share) => share.isLocal) ?? null);
  const capture = displayCapture();
  const inChannel = channelName !== null;
  const sharing = own !== null;

  const audioLine = sharing
    ? own.audioTrack
      ? 'screenShare.modal.audioLiveActive'
      : preferences.includeAudio
        ? 'screenShare.modal.audioRequestedMissing'
        : 'screenShare.modal.audioOff'
    : preferences.includeAudio
      ? 'screenShare.modal.audioWillRequest'
      : 'screenShare.modal.audioVideoOnly';

  const start = async () => {
    await startScreenShare();
    const voice = useVoiceStore.getState();
    if (voice.screenShares.some((share) => share.isLocal) || voice.activeScreenShareUserId) close();
  };

  return (
    <Dialog labelledBy="share-dialog-title" onClose={close} className="share-dialog">
      <div className="share-dialog-body">
        <header className="share-dialog-header">
          <span className="kicker">{t('screenShare.modal.kicker')}</span>
          <h2 id="share-dialog-title" className="dialog-title">
            {t('screenShare.modal.title')}
          </h2>
          <p className="dialog-body">{t('screenShare.modal.body')}</p>
        </header>

        <section className="share-status" aria-label={t('screenShare.modal.statusTitle')}>
          <div className="share-status-line">
            <div>
              <h3>{t('screenShare.modal.statusTitle')}</h3>
              <p>{inChannel ? t('screenShare.modal.connectedTo', { name: channelName }) : t('screenShare.modal.noChannel')}</p>
              {inChannel && !allowed ? <p className="share-warning">{t('screenShare.modal.noPermission')}</p> : null}
            </div>
            <span className={`chip share-chip${sharing ? ' is-live' : ''}`}>
              {t(sharing ? 'screenShare.modal.statusLive' : 'screenShare.modal.statusReady')}
            </span>
          </div>
          <div className="share-card">
            <strong>{own ? own.label : t('screenShare.modal.streamOff')}</strong>
            <span>
              {sharing
                ? t('screenShare.modal.streamVisible', { value: own.surfaceLabel })
                : t(inChannel ? 'screenShare.modal.streamSwitchesView' : 'screenShare.modal.streamVoiceOnly')}
            </span>
            <span>{t('screenShare.modal.selectedProfile', { resolution: preferences.resolution, frameRate: preferences.frameRate })}</span>
            <span>{t(audioLine)}</span>
            {capture.available && !capture.sourcePicker ? <span className="share-note">{t('screenShare.modal.sourceWholeScreen')}</span> : null}
          </div>
        </section>

        <section className="share-settings">
          <h3>{t('screenShare.modal.videoTitle')}</h3>
          <p>{t('screenShare.modal.videoBody')}</p>
          <div className="share-choices is-three" role="group" aria-label={t('screenShare.modal.videoTitle')}>
            {SHARE_RESOLUTIONS.map((resolution) => (
              <Choice
                key={resolution}
                active={preferences.resolution === resolution}
                title={resolution}
                note={t(RESOLUTION_NOTES[resolution])}
                onPick={() => void changeScreenSharePreferences({ resolution })}
              />
            ))}
          </div>
          <div className="share-choices is-two" role="group" aria-label="FPS">
            {SHARE_FRAME_RATES.map((frameRate) => (
              <Choice
                key={frameRate}
                active={preferences.frameRate === frameRate}
                title={`${frameRate} FPS`}
                note={t(FRAME_RATE_NOTES[frameRate])}
                onPick={() => void changeScreenSharePreferences({ frameRate })}
              />
            ))}
          </div>
          {capture.systemAudio ? (
            <div className="share-audio">
              <div>
                <strong>{t('screenShare.modal.systemAudioTitle')}</strong>
                <span>{t('screenShare.modal.systemAudioBody')}</span>
              </div>
              <Switch
                checked={preferences.includeAudio}
                label={t('screenShare.modal.systemAudioTitle')}
                onChange={(includeAudio) => void changeScreenSharePreferences({ includeAudio })}
              />
            </div>
          ) : null}
        </section>

        <footer className="share-actions">
          <button type="button" className="button is-ghost" onClick={close}>
            {t('common.close')}
          </button>
          {sharing ? (
            <>
              <button type="button" className="button" disabled={starting} onClick={() => void restartScreenShare()}>
                {t('screenShare.modal.changeSource')}
              </button>
              <button type="button" className="button is-danger" disabled={starting} onClick={() => void stopScreenShare()}>
                {t('screenShare.modal.end')}
              </button>
            </>
          ) : (
            <button
              type="button"
              className="button is-primary"
              disabled={!inChannel || !capture.available || !allowed || starting}
              onClick={() => void start()}
            >
              {t(starting ? 'screenShare.modal.starting' : 'screenShare.modal.start')}
            </button>
          )}
        </footer>
      </div>
    </Dialog>
  );
}
