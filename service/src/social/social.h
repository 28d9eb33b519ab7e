#pragma once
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
