import './NotificationCentre.css';
import { useState, type UIEvent } from 'react';
import { formatRelativeTime } from '../foundation/i18n/format';
import { useLocale } from '../foundation/i18n';
import type { ClientNotification } from '../foundation/records';
import { badgeText } from '../foundation/shell/ServerDock';
import { Avatar } from '../foundation/shell/ui/Avatar';
import { Dialog } from '../foundation/shell/ui/Dialog';
import { Icon } from '../foundation/shell/ui/Icon';
import { useNotificationStore } from '../foundation/stores/notificationStore';
import { useServerStore } from '../foundation/stores/serverStore';
import { loadOlderNotifications, markAllNotificationsRead, openNotification } from './notificationActions';
import { decodeMentions } from './mentions';
import { avatarLetter, channelLabel, headline, kindLabel, preview, serverLabel } from './notificationEntry';

const LAUNCHER_LABEL = 'Bildirimleri aç';
// Within this distance of the end of the list the next older page is asked for.
const LOAD_MARGIN_PX = 120;

/** The bell on the bottom rail and, while open, the notification centre over the page. */
export function NotificationLauncher() {
  const [open, setOpen] = useState(false);
  const unread = useNotificationStore((s) => s.unreadCount);
  const badge = badgeText(unread);
  return (
    <>
      <button
        type="button"
        className={`dock-button notification-launcher${open ? ' is-open' : ''}`}
        aria-label={LAUNCHER_LABEL}
        title={LAUNCHER_LABEL}
        aria-pressed={open}
        onClick={() => setOpen((value) => !value)}
      >
        <Icon name="bell" size={22} />
        {unread > 0 ? <span className="notification-launcher-dot" aria-hidden="true" /> : null}
        {badge ? <span className="dock-badge notification-launcher-badge">{badge}</span> : null}
      </button>
      {open ? <NotificationCentre onClose={() => setOpen(false)} /> : null}
    </>
  );
}

export function NotificationCentre({ onClose }: { onClose: () => void }) {
  const { t } = useLocale();
  const notifications = useNotificationStore((s) => s.notifications);
  const unread = useNotificationStore((s) => s.unreadCount);
  const hasOlder = useNotificationStore((s) => s.nextCursor !== null);

  const onScroll = (event: UIEvent<HTMLElement>) => {
    const list = event.currentTarget;
    if (hasOlder && list.scrollHeight - list.scrollTop - list.clientHeight < LOAD_MARGIN_PX) void loadOlderNotifications();
  };

  return (
    <Dialog label={t('notifications.center.aria')} onClose={onClose} className="notification-centre">
      <header className="notification-centre-header">
        <div className="notification-centre-heading">
          <div className="notification-centre-title">
            <h2>{t('notifications.center.title')}</h2>
            {unread > 0 ? (
              <span className="notification-centre-chip">{t('notifications.center.unreadCount', { count: unread })}</span>
            ) : null}
          </div>
          <p>{t(unread > 0 ? 'notifications.center.subtitleUnread' : 'notifications.center.subtitleEmpty')}</p>
        </div>
        <div className="notification-centre-actions">
          <button
            type="button"
            className="button is-small"
            disabled={notifications.length === 0 || unread === 0}
            onClick={markAllNotificationsRead}
          >
            <Icon name="check" size={16} />
            {t('notifications.center.markAllRead')}
          </button>
          <button type="button" className="icon-button" aria-label={t('notifications.center.closeAria')} title={t('common.close')} onClick={onClose}>
            <Icon name="close" size={18} />
          </button>
        </div>
      </header>
      {notifications.length === 0 ? (
        <div className="notification-centre-empty">
          <Icon name="bell" size={32} />
          <strong>{t('notifications.center.emptyTitle')}</strong>
          <p>{t('notifications.center.emptyBody')}</p>
        </div>
      ) : (
        <ul className="notification-centre-list" onScroll={onScroll}>
          {notifications.map((n) => (
            <NotificationEntry
              key={n.id}
              notification={n}
              onOpen={() => {
                onClose();
                void openNotification(n);
              }}
            />
          ))}
        </ul>
      )}
    </Dialog>
  );
}

function NotificationEntry({ notification: n, onOpen }: { notification: ClientNotification; onOpen: () => void }) {
  const { t, locale } = useLocale();
  const servers = useServerStore((s) => s.servers);
  const channels = useServerStore((s) => s.channels);
  const channel = channelLabel(n, channels);
  const members = useServerStore((s) => (n.serverId ? s.members[n.serverId] : undefined));
  const roles = useServerStore((s) => (n.serverId ? s.roles[n.serverId] : undefined));
  // Mention tokens read as names, as in the timeline.
  const previewText = decodeMentions(preview(n, t), members ?? [], roles ?? [], locale).text;
  return (
    <li>
      <button type="button" className={`notification-entry${n.isRead ? '' : ' is-unread'}`} onClick={onOpen}>
        <Avatar name={avatarLetter(n)} imageUrl={n.actorAvatarUrl} size={40} />
        <span className="notification-entry-main">
          <span className="notification-entry-meta">
            <span className="notification-entry-kind">
              <Icon name={n.type === 'reaction' ? 'smile' : 'at'} size={14} />
              {kindLabel(n, t)}
            </span>
            <span className="notification-entry-time">{formatRelativeTime(n.createdAt, locale)}</span>
          </span>
          <strong className="notification-entry-headline">{headline(n, t)}</strong>
          <span className="notification-entry-preview">{previewText}</span>
          <span className="notification-entry-place">
            {serverLabel(n, servers)}
            {channel ? ` • #${channel}` : ''}
          </span>
        </span>
        {n.isRead ? null : <span className="notification-entry-dot" aria-hidden="true" />}
      </button>
    </li>
  );
}
