import { AuthorMenuHost } from './AuthorMenuHost';
import './ChannelView.css';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useCurrentUserId } from '../foundation/session/store';
import { joinChannel, leaveChannel } from '../foundation/hub';
import { useServerStore } from '../foundation/stores';
import { canManageChannelMessages, hasChannelOrServerPermission } from '../foundation/permissions/permissions';
import { useLocale } from '../foundation/i18n';
import { Icon } from '../foundation/shell/ui/Icon';
import { PinsPanel, SearchPanel } from './ChannelPanels';
import { Composer } from './Composer';
import { MessageTimeline } from './MessageTimeline';
import { TypingLine } from './TypingLine';
import { useAttachmentList } from './attachments/useAttachmentList';

function carriesFiles(event: DragEvent): boolean {
  return Array.from(event.dataTransfer?.types ?? []).includes('Files');
}

export interface ChannelViewProps {
  serverId: string;
  channelId: string;
  /** Called after a message was pinned or unpinned. */
  onPinsChanged?: () => void;
}

/** The channel panel: timeline, typing line and composer of one text channel. */
export function ChannelView({ serverId, channelId, onPinsChanged }: ChannelViewProps) {
  const { t } = useLocale();
  const selfId = useCurrentUserId();
  const [search, setSearch] = useState('');
  const [authorId, setAuthorId] = useState<string | null>(null);
  const [pinsOpen, setPinsOpen] = useState(false);
  const [pinRefresh, setPinRefresh] = useState(0);
  const server = useServerStore((s) => s.servers.find((item) => item.id === serverId));
  const channel = useServerStore((s) => s.channels[serverId]?.find((item) => item.id === channelId));

  // Search text, author filter and the pins panel belong to one channel.
  useEffect(() => {
    setSearch('');
    setAuthorId(null);
    setPinsOpen(false);
  }, [channelId]);

  // The hub sends this channel's events while it is on screen.
  useEffect(() => {
    void joinChannel(channelId).catch((error) => console.warn('[messaging] join channel failed', error));
    return () => {
      void leaveChannel(channelId).catch((error) => console.warn('[messaging] leave channel failed', error));
    };
  }, [channelId]);

  // Files dropped anywhere on the panel join the composer's list; a counter keeps the overlay up
  // while the pointer crosses child elements.
  const attachmentList = useAttachmentList();
  const { clearAttachments } = attachmentList;
  const [dropping, setDropping] = useState(false);
  const depth = useRef(0);
  useEffect(() => {
    clearAttachments();
    depth.current = 0;
    setDropping(false);
  }, [channelId, clearAttachments]);

  const onDragEnter = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    depth.current += 1;
    setDropping(true);
  };
  const onDragOver = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  };
  const onDragLeave = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setDropping(false);
  };
  const onDrop = (event: DragEvent) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    depth.current = 0;
    setDropping(false);
    const files = Array.from(event.dataTransfer.files ?? []);
    if (files.length) attachmentList.addFiles(files);
  };

  const flags = {
    canManageMessages: canManageChannelMessages(server, channel, selfId),
    canAddReactions: hasChannelOrServerPermission(server, channel, 'AddReactions', selfId),
    canManageReactions: hasChannelOrServerPermission(server, channel, 'ManageReactions', selfId),
  };
  const name = channel?.name ?? '';
  const pinsChanged = () => {
    setPinRefresh((n) => n + 1);
    onPinsChanged?.();
  };
  const closeSearch = () => {
    setSearch('');
    setAuthorId(null);
  };
  const searching = search.trim() !== '' || authorId !== null;

  return (
    <section
      className="channel-view is-text"
      aria-label={`#${name}`}
      onDragEnter={onDragEnter}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
    >
      <header className="channel-view-header">
        <Icon name="hash" size={20} className="channel-view-mark" />
        <h2 className="channel-view-title">{name}</h2>
        {channel?.topic ? <p className="channel-view-topic">{channel.topic}</p> : null}
        <div className="channel-view-tools">
          <div className="channel-search">
            <svg className="channel-search-icon" width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round">
              <circle cx="11" cy="11" r="7" />
              <path d="m20 20-3.5-3.5" />
            </svg>
            <input
              type="search"
              className="channel-search-input"
              value={search}
              placeholder={t('chat.search.placeholder')}
              aria-label={t('chat.search.placeholder')}
              onChange={(event) => setSearch(event.target.value)}
            />
            {search.trim() !== '' ? (
              <button type="button" className="channel-search-clear" aria-label={t('chat.search.clear')} onClick={closeSearch}>
                <Icon name="close" size={12} />
              </button>
            ) : null}
          </div>
          <button
            type="button"
            className={pinsOpen ? 'icon-button channel-pins-button is-active' : 'icon-button channel-pins-button'}
            title={t('chat.pins.title')}
            aria-label={t('chat.pins.title')}
            aria-pressed={pinsOpen}
            onClick={() => setPinsOpen((open) => !open)}
          >
            <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round">
              <path d="M12 17v5M9 3h6l-1 6 4 4H6l4-4-1-6z" />
            </svg>
          </button>
          <span className="chip channel-members-chip">{t('common.membersCount', { count: server?.memberCount ?? 0 })}</span>
        </div>
      </header>
      <MessageTimeline channelId={channelId} serverId={serverId} onPinsChanged={pinsChanged} {...flags} />
      <TypingLine channelId={channelId} />
      <Composer serverId={serverId} channelId={channelId} channelName={name} attachmentList={attachmentList} />
      {/* The panels float over timeline and composer, below the header. */}
      {pinsOpen ? <PinsPanel serverId={serverId} channelId={channelId} refresh={pinRefresh} onClose={() => setPinsOpen(false)} /> : null}
      {searching ? (
        <SearchPanel serverId={serverId} channelId={channelId} query={search} authorId={authorId} onAuthorChange={setAuthorId} onClose={closeSearch} />
      ) : null}
      <AuthorMenuHost />
      {dropping ? (
        <div className="channel-drop-overlay" aria-hidden="true">
          <div className="channel-drop-card">
            <strong>{t('chat.drop.title')}</strong>
            <span>{t('chat.drop.body')}</span>
          </div>
        </div>
      ) : null}
    </section>
  );
}
