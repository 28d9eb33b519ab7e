#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include "model/perms.h"

struct App;

// A text channel the user may see; other channel types answer 400.
ChannelAccess text_channel(App& app, const QString& channelId, const QString& userId);
// Refuses senders without SendMessages, text-muted or timed out.
void check_can_send(const App& app, const ChannelAccess& a);
// An uploaded object the sender attaches, checked to be theirs and unused.
struct AttachmentInput {
  QString objectKey;
  QString fileName;
};
class Body;
// The trimmed content of a message body: at most 4000 characters; `required` refuses blank text.
QString checked_content(const Body& b, bool required);
// A report's optional reason, trimmed (empty when none): text of at most 500 characters.
QString checked_report_reason(const Body& b);
// The link preview a sender attached, reduced to its known fields as stored JSON; null when none.
QVariant checked_preview(const Body& b);
// Pushes MessageUpdated to everyone who sees the channel, each with their own view of the reactions.
void broadcast_message_updated(App& app, const ChannelAccess& a, const QString& messageId);
// Stores a message, pushes NewMessage and raises mention and reply notifications.
QJsonObject post_message(App& app, const ChannelAccess& a, const QString& authorId, const QString& content,
                         const QString& replyTo = {}, const QString& replyAuthorId = {}, const QVariant& preview = {},
                         const QList<AttachmentInput>& attachments = {});
