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
void check_can_send(App& app, const ChannelAccess& a, const QString& userId);
// An uploaded object the sender attaches, checked to be theirs and unused.
struct AttachmentInput {
  QString objectKey;
  QString fileName;
};
// Stores a message, pushes NewMessage and raises mention and reply notifications.
QJsonObject post_message(App& app, const ChannelAccess& a, const QString& authorId, const QString& content,
                         const QString& replyTo = {}, const QString& replyAuthorId = {}, const QVariant& preview = {},
                         const QList<AttachmentInput>& attachments = {});
