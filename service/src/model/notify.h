#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

struct App;

// Hub events caused by REST actions, and the notification records behind them.
void emit_server_event(App& app, const QString& serverId, const QString& event);  // payload {serverId}
void emit_presence(App& app, const QString& userId);
void emit_profile(App& app, const QString& userId);  // UserProfileUpdated to the user's servers and the user
QJsonObject notification_json(App& app, const QString& notificationId);
QJsonArray channel_tag_counts(App& app, const QString& userId);
qint64 unread_notification_count(App& app, const QString& userId);
void emit_notification_counts(App& app, const QString& userId);

struct NewNotification {
  QString userId;
  QString type;
  QString actorId;
  QString serverId;
  QString channelId;
  QString messageId;
  QString title;
  QString body;
};
// What a conversation or friendship notification points at, besides the fields above.
struct NotificationLinks {
  QString conversationId;
  QString conversationMessageId;
  QString friendshipId;
};
NotificationLinks friendship_link(const QString& friendshipId);
NotificationLinks conversation_link(const QString& conversationId, const QString& messageId);
// Stores it and pushes NotificationCreated plus fresh counts to the recipient.
void create_notification(App& app, const NewNotification& n, const NotificationLinks& links = {});
