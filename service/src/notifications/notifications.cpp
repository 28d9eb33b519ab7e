/*
 * Stores notifications and pushes them to the user's connected clients. notify_user inserts a row,
 * reads it back through notification_json to send it, and then emit_notification_counts sends the
 * new unread totals. The totals are counted from the table each time and not kept in memory, so
 * other code that changes read states can call emit_notification_counts after its write.
 */
#include "notifications/notifications.h"

#include "core/app.h"
#include "core/db.h"
#include "core/http.h"
#include "core/hub.h"

#include <QUuid>

// Left joins keep a notification whose server, channel, conversation or actor is not set. An
// unknown id gives an empty object.
QJsonObject notification_json(App& app, const QString& id) {
  Sql s(app.db,
        "SELECT n.id, n.type, n.actor_id, n.server_id, sv.name, n.channel_id, c.name, n.message_id, n.conversation_id, "
        "n.conversation_message_id, n.friendship_id, n.title, n.body, n.created_at, n.read_at, "
        "u.username, u.display_name, u.avatar_url, cv.name "
        "FROM notifications n LEFT JOIN servers sv ON sv.id = n.server_id LEFT JOIN channels c ON c.id = n.channel_id "
        "LEFT JOIN conversations cv ON cv.id = n.conversation_id "
        "LEFT JOIN users u ON u.id = n.actor_id WHERE n.id = ?");
  s.bind(id).exec();
  if (!s.next()) return {};
  // Keeps a database NULL as a JSON null and not as an empty string.
  auto opt = [&](int i) { return s.v(i).isNull() ? QJsonValue() : QJsonValue(s.s(i)); };
  QJsonValue actor;
  // Without an actor id the actor stays a JSON null, so clients need not deal with an object full
  // of blanks.
  if (!s.v(2).isNull())
    actor = QJsonObject{{"id", s.s(2)}, {"username", s.s(15)}, {"displayName", s.s(16)}, {"avatarUrl", opt(17)}};
  return QJsonObject{{"id", s.s(0)},
                     {"type", s.s(1)},
                     {"actor", actor},
                     {"serverId", opt(3)},
                     {"serverName", opt(4)},
                     {"channelId", opt(5)},
                     {"channelName", opt(6)},
                     {"messageId", opt(7)},
                     {"conversationId", opt(8)},
                     {"conversationName", opt(18)},
                     {"conversationMessageId", opt(9)},
                     {"friendshipId", opt(10)},
                     {"title", s.s(11)},
                     {"body", s.s(12)},
                     {"isRead", !s.v(14).isNull()},
                     {"createdAt", s.s(13)},
                     {"readAt", opt(14)}};
}

// Counts unread tags per channel. Channels without one are left out, so a client must read a
// missing channel as zero.
QJsonArray channel_tag_counts(App& app, const QString& userId) {
  Sql s(
      app.db,
      "SELECT channel_id, COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL AND channel_id IS NOT NULL "
      "AND type IN ('user_tagged', 'role_tagged') GROUP BY channel_id");
  s.bind(userId).exec();
  QJsonArray out;
  while (s.next()) out.append(QJsonObject{{"channelId", s.s(0)}, {"count", s.i(1)}});
  return out;
}

qint64 unread_notification_count(App& app, const QString& userId) {
  Sql s(app.db, "SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL");
  s.bind(userId).exec();
  return s.next() ? s.i(0) : 0;
}

void emit_notification_counts(App& app, const QString& userId) {
  app.hub->send_to_user(userId, "NotificationCountsUpdated",
                        QJsonArray{QJsonObject{{"unreadCount", unread_notification_count(app, userId)},
                                               {"channelTagCounts", channel_tag_counts(app, userId)}}});
}

void notify_user(App& app, const NewNotification& n, const NotificationLinks& links) {
  // Nobody is notified of their own action, and an empty recipient is skipped without an error.
  if (n.userId.isEmpty() || n.userId == n.actorId) return;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Empty ids become NULL, which the joins and the channel_id IS NOT NULL test in
  // channel_tag_counts rely on.
  auto orNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
  // Title and body are stored as text even when a kind has none: a null string binds as NULL.
  auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
  Sql s(app.db,
        "INSERT INTO notifications (id, user_id, type, actor_id, server_id, channel_id, message_id, conversation_id, "
        "conversation_message_id, friendship_id, title, body, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.bind(id, n.userId, n.type, orNull(n.actorId), orNull(n.serverId), orNull(n.channelId), orNull(n.messageId),
         orNull(links.conversationId), orNull(links.conversationMessageId), orNull(links.friendshipId), text(n.title),
         text(n.body), now_iso())
      .exec();
  // Must follow the insert, because the payload is read back from the stored row. The counts come
  // after it and already include the new entry.
  app.hub->send_to_user(n.userId, "NotificationCreated", QJsonArray{notification_json(app, id)});
  emit_notification_counts(app, n.userId);
}

// Fills only the friendship id; the conversation ids stay empty and are stored as NULL.
NotificationLinks friendship_link(const QString& friendshipId) {
  NotificationLinks links;
  links.friendshipId = friendshipId;
  return links;
}

// Sets the conversation and its message together, apart from the channel message id that
// NewNotification carries.
NotificationLinks conversation_link(const QString& conversationId, const QString& messageId) {
  NotificationLinks links;
  links.conversationId = conversationId;
  links.conversationMessageId = messageId;
  return links;
}
