#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariant>

struct App;
struct Membership;

// JSON records as the client reads them.
QString visible_status(App& app, const QString& userId, const QString& storedStatus);
QJsonObject session_user_json(App& app, const QString& userId);
QJsonObject user_brief_json(App& app, const QString& userId);  // userId, username, displayName, avatarUrl, status
QJsonObject server_json(App& app, const Membership& m);
QJsonArray channels_json(App& app, const Membership& m);  // visible channels only
QJsonObject channel_json(App& app, const Membership& m, const QString& channelId);
QJsonArray categories_json(App& app, const QString& serverId);
QJsonObject category_json(App& app, const QString& categoryId);
QJsonArray roles_json(App& app, const QString& serverId);
// Members ordered by username; `afterUsername` and `limit` page through them (limit <= 0: all).
QJsonArray members_json(App& app, const QString& serverId, const QString& afterUsername = {}, int limit = 0);
// `viewerId` decides each reaction's reactedByCurrentUser.
QJsonObject message_json(App& app, const QString& messageId, const QString& viewerId = {});
// A message this request just stored, answered as message_json would without reading back what the caller holds.
struct StoredMessage {
  QString id;
  QString channelId;
  QString serverId;
  QString authorId;
  QString content;
  QString createdAt;
  QString replyToId;     // empty when none
  QVariant linkPreview;  // as stored: JSON text or null
  bool withAttachments = false;
};
QJsonObject new_message_json(App& app, const StoredMessage& m);
// Live messages with afterSeq < seq < beforeSeq, oldest first; newestFirst takes the newest `limit` of them.
QJsonArray messages_json(App& app, const QString& channelId, qint64 afterSeq, qint64 beforeSeq, int limit,
                         bool newestFirst, const QString& viewerId = {});
QJsonObject read_state_json(App& app, const QString& userId, const QString& channelId);
