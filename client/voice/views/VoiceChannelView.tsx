// The centre panel of a voice channel: who is in it, who speaks, and the join or leave.
import { useLocale } from '../../foundation/i18n';
import type { Channel, VoiceParticipant } from '../../foundation/records';
import { useSettingsStore } from '../../foundation/settings';
import { useCurrentUserId } from '../../foundation/session/store';
import { emptyList } from '../../foundation/stores/shared';
import { useServerStore } from '../../foundation/stores/serverStore';
import { useVoiceStore } from '../../foundation/stores/voiceStore';
import { popoutRequestFor, usePopoutStore } from '../../foundation/stores/peopleViews';
import { Icon } from '../../foundation/shell/ui/Icon';
import { clearScreenShareView } from '../../foundation/shell/selection';
import { joinVoiceChannel } from '../actions';
import { CARD_NOTE_KEYS, CARD_STATE_KEYS, cardState } from './presentation';
import { VoiceAvatar } from './VoiceAvatar';
import './voice.css';

function ParticipantCard({ serverId, participant, isSelf }: { serverId: string; participant: VoiceParticipant; isSelf: boolean }) {
  const { t } = useLocale();
  const locallyMuted = useSettingsStore((s) => s.localMutedUsersByServer[serverId]?.includes(participant.userId) ?? false);
  const state = cardState(participant, locallyMuted, isSelf);
  const classes = ['voice-card', `is-${state}`];
  if (state === 'speaking') classes.push('is-speaking');
  const openPopout = (anchor: Element) => usePopoutStore.getState().openPopout(popoutRequestFor(serverId, participant.userId, anchor, 'member-list'));
  return (
    <li className={classes.join(' ')} data-user-id={participant.userId} onClick={(event) => openPopout(event.currentTarget)}>
      <span className="voice-card-ring">
        <VoiceAvatar serverId={serverId} participant={participant} size={64} />
        {state === 'micOff' || state === 'locallyMuted' ? (
          <span className="voice-card-muted" aria-hidden="true">
            <Icon name="mic" size={12} />
          </span>
        ) : null}
      </span>
      <button
        type="button"
        className="voice-card-name"
        onClick={(event) => {
          event.stopPropagation();
          openPopout(event.currentTarget.closest('.voice-card') ?? event.currentTarget);
        }}
      >
        {participant.displayName}
      </button>
      <span className="voice-card-state">{t(CARD_STATE_KEYS[state])}</span>
      <span className="voice-card-note">{t(CARD_NOTE_KEYS[state])}</span>
    </li>
  );
}

export function VoiceChannelView({ serverId, channelId, onLeave }: { serverId: string; channelId: string; onLeave: () => void }) {
  const { t } = useLocale();
  const channel = useServerStore((s) => (s.channels[serverId] ?? emptyList<Channel>()).find((c) => c.id === channelId) ?? null);
  const me = useCurrentUserId();
  const inThis = useVoiceStore((s) => s.activeScope === 'channel' && s.activeChannelId === channelId && s.room !== null);
  const connecting = useVoiceStore((s) => s.connecting);
  const participants = useVoiceStore((s) => s.participants);
  const occupied = useVoiceStore((s) => (s.channelParticipants[channelId]?.length ?? 0) > 0);
  const shown = inThis ? participants : emptyList<VoiceParticipant>();
  const join = () => {
    clearScreenShareView();
    void joinVoiceChannel(channelId);
  };
  const name = channel?.name ?? '';

  return (
    <section className="voice-view" aria-label={name}>
      <header className="voice-view-header">
        <span className="voice-view-mark" aria-hidden="true">
          <Icon name="speaker" size={22} />
        </span>
        <div className="voice-view-heading">
          <span className="voice-view-kicker">{t('voice.view.kicker')}</span>
          <h2 className="voice-view-title">{name}</h2>
          {channel?.topic ? <p className="voice-view-topic">{channel.topic}</p> : null}
        </div>
        <span className={`chip voice-view-chip${inThis ? ' is-live' : ''}`}>{t(inThis ? 'voice.view.liveChip' : 'voice.view.idleChip')}</span>
        {inThis ? (
          <button type="button" className="button is-danger is-small voice-view-leave" onClick={onLeave}>
            {t('voice.view.leave')}
          </button>
        ) : null}
      </header>
      <div className="voice-view-body">
        <div className="voice-stage">
          <div className="voice-stage-header">
            <div>
              <h3 className="voice-stage-title">{t('voice.view.participantsTitle')}</h3>
              <span className="voice-stage-subtitle">
                {inThis ? t('voice.view.participantsConnected', { count: shown.length }) : t('voice.view.participantsPending')}
              </span>
            </div>
            <span className={`chip voice-stage-chip${inThis ? ' is-live' : ''}`}>
              {t(connecting ? 'voice.view.chipConnecting' : inThis ? 'voice.view.chipConnected' : 'voice.view.chipReady')}
            </span>
          </div>
          {inThis && shown.length > 0 ? (
            <ul className="voice-cards">
              {shown.map((p) => (
                <ParticipantCard key={p.userId} serverId={serverId} participant={p} isSelf={p.userId === me} />
              ))}
            </ul>
          ) : (
            <div className="voice-empty">
              <span className="voice-empty-kicker">{t('voice.view.emptyKicker')}</span>
              <p>
                {inThis
                  ? t(connecting ? 'voice.view.emptyJoined' : 'voice.view.emptyAlone')
                  : t(occupied ? 'voice.view.emptyReady' : 'voice.view.emptyIdle')}
              </p>
            </div>
          )}
        </div>
        <aside className="voice-side">
          {inThis ? (
            <div className="voice-hint">
              <span className="voice-hint-kicker">{t('voice.view.controlsKicker')}</span>
              <strong>{t('voice.view.controlsTitle')}</strong>
              <p>{t('voice.view.controlsBody')}</p>
            </div>
          ) : (
            <button type="button" className="button is-primary voice-join" disabled={connecting} onClick={join}>
              <Icon name="speaker" size={16} />
              {t(connecting ? 'voice.view.joining' : 'voice.view.join')}
            </button>
          )}
        </aside>
      </div>
    </section>
  );
}
