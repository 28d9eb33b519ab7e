import './ChannelPanels.css';
import { useEffect, useMemo, useRef, useState } from 'react';
import { describeError } from '../foundation/api';
import { compareText, useLocale } from '../foundation/i18n';
import type { ChannelMessage, Member, Role } from '../foundation/records';
import { emptyList, useServerStore } from '../foundation/stores';
import { Icon } from '../foundation/shell/ui/Icon';
import { jumpToMessage, loadPins } from './actions';
import { panelTime, pinPreview, pinsOf, type ExcerptContext } from './pinsSearch';
import { useMessageSearch } from './useMessageSearch';

function useExcerptContext(serverId: string): ExcerptContext {
  const { locale } = useLocale();
  const members = useServerStore((s) => s.members[serverId] ?? emptyList<Member>());
  const roles = useServerStore((s) => s.roles[serverId] ?? emptyList<Role>());
  return useMemo(() => ({ members, roles, locale }), [members, roles, locale]);
}

// Presses inside a panel stay there (the page behind does not react).
const keepInside = { onMouseDown: (event: React.MouseEvent) => event.stopPropagation() };

// One pinned message or search result: author, time and text; choosing it jumps there and closes the panel.
function PanelEntry({ message, time, text, channelId, serverId, onChosen }: { message: ChannelMessage; time: string | null; text: string; channelId: string; serverId: string; onChosen(): void }) {
  return (
    <li>
      <button
        type="button"
        className="message-panel-entry"
        onClick={() => {
          jumpToMessage({ id: message.id, channelId: message.channelId || channelId }, serverId);
          onChosen();
        }}
      >
        <span className="message-panel-entry-head">
          <strong>{message.authorDisplayName}</strong>
          {time ? <time>{time}</time> : null}
        </span>
        <span className="message-panel-entry-text">{text}</span>
      </button>
    </li>
  );
}

function PanelError({ title, text }: { title: string; text: string }) {
  return (
    <div className="message-panel-error">
      <strong>{title}</strong>
      <p>{text}</p>
    </div>
  );
}

export function PinsPanel({ serverId, channelId, refresh, onClose }: { serverId: string; channelId: string; refresh: number; onClose(): void }) {
  const { t, locale } = useLocale();
  const ctx = useExcerptContext(serverId);
  const [state, setState] = useState<{ loading: boolean; pins: ChannelMessage[]; error: string | null }>({ loading: true, pins: [], error: null });
  const generation = useRef(0);

  useEffect(() => {
    const mine = ++generation.current;
    setState((s) => ({ ...s, loading: true, error: null }));
    loadPins(channelId).then(
      (answer) => {
        if (mine === generation.current) setState({ loading: false, pins: pinsOf(answer), error: null });
      },
      (error: unknown) => {
        if (mine === generation.current) setState({ loading: false, pins: [], error: describeError(error, 'chat.pinsLoadFailed') });
      },
    );
  }, [channelId, refresh]);

  return (
    <aside className="message-panel pins-panel" aria-label={t('chat.pins.panelTitle')} {...keepInside}>
      <header className="message-panel-header">
        <div>
          <span className="message-panel-kicker">{t('chat.pins.kicker')}</span>
          <h3 className="message-panel-title">{t('chat.pins.panelTitle')}</h3>
          <span className="message-panel-meta">{state.loading ? t('common.loading') : t('chat.pins.count', { count: state.pins.length })}</span>
        </div>
        <button type="button" className="icon-button" aria-label={t('chat.pins.closeAria')} onClick={onClose}>
          <Icon name="close" size={16} />
        </button>
      </header>
      <div className="message-panel-body">
        {state.loading ? (
          <p className="message-panel-note">{t('chat.pins.loading')}</p>
        ) : state.error ? (
          <PanelError title={t('chat.pins.errorTitle')} text={state.error} />
        ) : state.pins.length === 0 ? (
          <p className="message-panel-note">{t('chat.pins.empty')}</p>
        ) : (
          <ul className="message-panel-list">
            {state.pins.map((message) => (
              <PanelEntry
                key={message.id}
                message={message}
                time={panelTime(message.pinnedAt ?? message.createdAt, locale) ?? t('notifications.time.justNow')}
                text={pinPreview(message, ctx)}
                channelId={channelId}
                serverId={serverId}
                onChosen={onClose}
              />
            ))}
          </ul>
        )}
      </div>
    </aside>
  );
}

export interface SearchPanelProps {
  serverId: string;
  channelId: string;
  query: string;
  authorId: string | null;
  onAuthorChange(authorId: string | null): void;
  /** Empties the text and the filter (the panel then goes away). */
  onClose(): void;
}

export function SearchPanel({ serverId, channelId, query, authorId, onAuthorChange, onClose }: SearchPanelProps) {
  const { t, locale } = useLocale();
  const ctx = useExcerptContext(serverId);
  const search = useMessageSearch(channelId, query, authorId, ctx);
  const members = useMemo(
    () => [...ctx.members].sort((a, b) => compareText(a.displayName, b.displayName, locale)),
    [ctx.members, locale],
  );

  return (
    <aside className="message-panel search-panel" aria-label={t('chat.search.panelTitle')} {...keepInside}>
      <header className="message-panel-header">
        <div>
          <span className="message-panel-kicker">{t('chat.search.kicker')}</span>
          <h3 className="message-panel-title">{t('chat.search.panelTitle')}</h3>
          <span className="message-panel-meta">
            {search.tooShort ? t('chat.search.minChars') : t('chat.search.resultsCount', { count: search.results.length })}
          </span>
        </div>
        <button type="button" className="icon-button" aria-label={t('chat.search.closeAria')} onClick={onClose}>
          <Icon name="close" size={16} />
        </button>
      </header>
      <label className="message-panel-filter">
        <span>{t('chat.search.authorFilter')}</span>
        <select className="select" value={authorId ?? ''} onChange={(event) => onAuthorChange(event.target.value || null)}>
          <option value="">{t('chat.search.allUsers')}</option>
          {members.map((m) => (
            <option key={m.userId} value={m.userId}>
              {m.nickname || m.displayName}
            </option>
          ))}
        </select>
      </label>
      <div className="message-panel-body">
        {search.tooShort ? (
          <p className="message-panel-note">{t('chat.search.ready')}</p>
        ) : search.loading ? (
          <p className="message-panel-note">{t('chat.search.loading')}</p>
        ) : search.error && search.results.length === 0 ? (
          <PanelError title={t('chat.search.errorTitle')} text={search.error} />
        ) : search.results.length === 0 ? (
          <p className="message-panel-note">{t('chat.search.empty')}</p>
        ) : (
          <>
            {search.error ? <PanelError title={t('chat.search.errorTitle')} text={search.error} /> : null}
            <ul className="message-panel-list">
              {search.results.map(({ message, excerpt }) => (
                <PanelEntry
                  key={message.id}
                  message={message}
                  time={panelTime(message.createdAt, locale)}
                  text={excerpt}
                  channelId={channelId}
                  serverId={serverId}
                  onChosen={onClose}
                />
              ))}
            </ul>
            {search.cursor ? (
              <button type="button" className="button is-small message-panel-more" disabled={search.loadingMore} onClick={search.loadMore}>
                {search.loadingMore ? t('common.loading') : t('chat.search.loadMore')}
              </button>
            ) : null}
          </>
        )}
      </div>
    </aside>
  );
}

