#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

struct App;

// The user's notifications: every domain that notifies someone goes through notify_user.

struct NewNotification {
  QString userId;  // the recipient
  QString type;    // user_tagged, reply_received, friend_request_received, ...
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
NotificationLinks conversation_link(const QString& conversationId, const QString& messageId = {});

// Stores it and pushes NotificationCreated plus fresh counts to the recipient.
// Nobody is notified of their own action.
void notify_user(App& app, const NewNotification& n, const NotificationLinks& links = {});

QJsonObject notification_json(App& app, const QString& notificationId);
QJsonArray channel_tag_counts(App& app, const QString& userId);
qint64 unread_notification_count(App& app, const QString& userId);
void emit_notification_counts(App& app, const QString& userId);
