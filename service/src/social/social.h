#pragma once
#include <QJsonObject>
#include <QString>

struct App;

// A conversation the user belongs to; anything else answers 404.
void require_conversation_member(App& app, const QString& conversationId, const QString& userId);

// Who stands how to whom: the rules friends, blocks and conversations share.
bool are_friends(App& app, const QString& a, const QString& b);
bool blocked_either_way(App& app, const QString& a, const QString& b);
// A user who exists; anything else answers 404 with `code`.
void require_user(App& app, const QString& userId, const QString& code);
// Hub events of a changed relationship, to both sides.
void emit_friendship_updated(App& app, const QString& a, const QString& b);
void emit_block_updated(App& app, const QString& a, const QString& b);
// The direct conversation of two users, or empty.
QString direct_conversation_between(App& app, const QString& a, const QString& b);
// Direct messages: a block either way closes them; a non-friend needs the recipient's consent.
// Refusals carry `area` as their code's prefix.
void check_direct_allowed(App& app, const QString& senderId, const QString& recipientId,
                          const QString& area = QStringLiteral("messages"));
// The direct conversation of two users, created (and announced) when missing, under the rules above.
QString open_direct_conversation(App& app, const QString& userId, const QString& targetId, bool* created = nullptr);
// A message to a person's direct conversation, delivered as if typed there; answers the stored message.
QJsonObject send_direct_message(App& app, const QString& userId, const QString& targetId, const QString& content);
