import './ServerCentre.css';
import { useLocale } from '../i18n';
import type { Channel } from '../records';
import { useServerStore } from '../stores/serverStore';
import { emptyList } from '../stores/shared';
import { useVoiceStore } from '../stores/voiceStore';
import { shellSlot } from './features';
import { leaveVoiceFromCentre } from './selection';
import { Icon } from './ui/Icon';

/** Mount point of a text channel's timeline and composer; a frame until they are registered. */
export function ChannelView({ serverId, channel }: { serverId: string; channel: Channel }) {
  const View = shellSlot('channelView');
  if (View) return <View serverId={serverId} channelId={channel.id} />;
  return (
    <section className="channel-view" aria-label={channel.name}>
      <header className="channel-view-header">
        <Icon name="hash" size={20} className="channel-view-mark" />
        <h2 className="channel-view-title">{channel.name}</h2>
        {channel.topic ? <p className="channel-view-topic">{channel.topic}</p> : null}
      </header>
      <div className="channel-view-body">
        <div className="channel-view-empty">
          <span className="channel-view-empty-mark">
            <Icon name="hash" size={32} />
          </span>
          <strong>#{channel.name}</strong>
          {channel.topic ? <p>{channel.topic}</p> : null}
        </div>
      </div>
    </section>
  );
}

function VoiceChannelFrame({ serverId, channel }: { serverId: string; channel: Channel }) {
  const View = shellSlot('voiceChannelView');
  if (View) return <View serverId={serverId} channelId={channel.id} onLeave={leaveVoiceFromCentre} />;
  return (
    <section className="channel-view is-voice" aria-label={channel.name}>
      <header className="channel-view-header">
        <Icon name="speaker" size={20} className="channel-view-mark" />
        <h2 className="channel-view-title">{channel.name}</h2>
      </header>
      <div className="channel-view-body">
        <div className="channel-view-empty">
          <span className="channel-view-empty-mark">
            <Icon name="speaker" size={32} />
          </span>
          <strong>{channel.name}</strong>
        </div>
      </div>
    </section>
  );
}

/** Centre column of the server workspace; the first matching view wins. */
export function ServerCentre({ serverId }: { serverId: string }) {
  const { t } = useLocale();
  const channels = useServerStore((s) => s.channels[serverId] ?? emptyList<Channel>());
  const activeChannelId = useServerStore((s) => s.activeChannelId);
  const activeTextChannelId = useServerStore((s) => s.activeTextChannelId);
  const sharingViewed = useVoiceStore((s) => !!s.activeScreenShareUserId);
  const voiceChannelId = useVoiceStore((s) => (s.activeScope === 'channel' ? s.activeChannelId : null));
  const ScreenShare = shellSlot('screenShareView');

  const inVoiceHere = !!voiceChannelId && channels.some((c) => c.id === voiceChannelId);
  if (sharingViewed && inVoiceHere && ScreenShare) return <ScreenShare serverId={serverId} />;

  const active = channels.find((c) => c.id === activeChannelId) ?? null;
  if (active?.type === 'voice') return <VoiceChannelFrame serverId={serverId} channel={active} />;
  const text = active?.type === 'text' ? active : (channels.find((c) => c.id === activeTextChannelId && c.type === 'text') ?? null);
  if (text) return <ChannelView serverId={serverId} channel={text} />;

  const focus = channels.find((c) => c.type === 'text' && c.topic)?.topic ?? t('app.page.serverFocusDefault');
  return (
    <section className="centre-placeholder">
      <div className="centre-placeholder-card">
        <span className="kicker">{t('app.page.channelContent.readyKicker')}</span>
        <h2>{t('app.page.channelContent.waitingTitle')}</h2>
        <p>{t('app.page.channelContent.waitingBody')}</p>
      </div>
      <div className="centre-placeholder-card is-secondary">
        <span className="kicker">{t('app.page.channelContent.focusKicker')}</span>
        <p className="centre-placeholder-note">{t('app.page.channelContent.noActiveChannel')}</p>
        <p>{focus}</p>
      </div>
    </section>
  );
}
