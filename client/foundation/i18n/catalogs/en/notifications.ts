import { textFn, type Catalog } from '../../types';

const notifications: Catalog = {
  'notifications.actor.someone': 'Someone',
  'notifications.center.aria': 'Notification center',
  'notifications.center.closeAria': 'Close notifications',
  'notifications.center.emptyBody': 'New mentions will appear here when they arrive.',
  'notifications.center.emptyTitle': 'No notifications',
  'notifications.center.markAllRead': 'Mark as read',
  'notifications.center.subtitleEmpty': 'There are no new notifications right now.',
  'notifications.center.subtitleUnread': 'New mentions and activity gather here.',
  'notifications.center.title': 'Notifications',
  'notifications.center.unreadCount': textFn({ count: 'number' }, ({ count }) => `${count} unread`),
  'notifications.headline.callDefault': 'Voice conversation invite',
  'notifications.headline.conversationDefault': 'New conversation activity',
  'notifications.headline.default': 'New notification',
  'notifications.headline.friendAccepted': '{actor} accepted your request',
  'notifications.headline.friendRequest': '{actor} sent you a friend request',
  'notifications.headline.reaction': '{actor} reacted to your message',
  'notifications.headline.reply': '{actor} replied to your message',
  'notifications.headline.tag': '{actor} mentioned you',
  'notifications.kind.call': 'Call',
  'notifications.kind.conversation': 'Conversation',
  'notifications.kind.default': 'Notification',
  'notifications.kind.friend': 'Friend',
  'notifications.kind.reaction': 'Reaction',
  'notifications.kind.reply': 'Reply',
  'notifications.kind.tag': 'Mention',
  'notifications.preview.default': 'Open the notification to see the details.',
  'notifications.preview.tag': 'Open the notification to see the latest chat details.',
  'notifications.time.justNow': 'Just now',
};

export default notifications;
