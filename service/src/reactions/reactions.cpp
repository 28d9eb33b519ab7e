/*
 * Builds the JSON summary of a message's reactions for one viewer, for channel and conversation
 * messages alike. The scope picks the table, a single grouped query yields one row per emoji, and
 * each row becomes one entry, with signed-off details of the emoji added when it is a custom one.
 */
#include "reactions/reactions.h"

#include <QHash>
#include <QJsonObject>

#include "core/app.h"
#include "core/db.h"
#include "uploads/storage.h"

// The name is spliced into SQL text, since a table name cannot be bound as a parameter. It is one
// of two literals, so no request text enters the query this way.
const char* reaction_table(ReactionScope scope) {
  return scope == ReactionScope::Channel ? "message_reactions" : "conversation_message_reactions";
}

// Each comparison r.user_id = ? counts as 1 or 0, so the sum tells whether the viewer reacted. If
// ann and bob chose one emoji and ann another, bob gets count 2 with sum 1, then count 1 with sum
// 0.
QJsonArray reactions_json(App& app, ReactionScope scope, const QString& messageId, const QString& viewerId,
                          const QString& serverId) {
  // An emoji removed from its server takes its reactions with it (the join finds nothing).
  Sql s(app.db, QStringLiteral("SELECT r.emoji_key, r.unicode_emoji, r.custom_emoji_id, COUNT(*), "
                               "SUM(r.user_id = ?), MIN(r.rowid), e.name, e.object_key, e.is_animated, e.server_id, "
                               "sv.name FROM %1 r LEFT JOIN custom_emojis e ON e.id = r.custom_emoji_id "
                               "LEFT JOIN servers sv ON sv.id = e.server_id WHERE r.message_id = ? "
                               "AND (r.custom_emoji_id IS NULL OR e.id IS NOT NULL) "
                               "GROUP BY r.emoji_key ORDER BY MIN(r.rowid)")
                    .arg(QLatin1String(reaction_table(scope))));
  // The viewer comes first because its placeholder stands in the select list, ahead of the one for
  // the message.
  s.bind(viewerId, messageId).exec();
  QJsonArray out;
  const qint64 expires = storage::record_url_expiry();
  while (s.next()) {
    const bool custom = !s.v(2).isNull();
    QJsonValue emoji;
    // Without a serverId, as by default, no emoji is marked external.
    if (custom)
      emoji = QJsonObject{{"id", s.s(2)},
                          {"name", s.s(6)},
                          {"imageUrl", storage::object_url(app, s.s(7), expires)},
                          {"isAnimated", s.b(8)},
                          {"isExternal", !serverId.isEmpty() && s.s(9) != serverId},
                          {"sourceServerName", s.s(10)}};
    // For a unicode emoji, emoji was left unset and is written as null; for a custom one,
    // unicodeEmoji is null instead.
    out.append(QJsonObject{{"key", s.s(0)},
                           {"kind", custom ? "custom" : "unicode"},
                           {"unicodeEmoji", custom ? QJsonValue() : QJsonValue(s.s(1))},
                           {"customEmoji", emoji},
                           {"count", s.i(3)},
                           {"reactedByCurrentUser", s.i(4) > 0}});
  }
  return out;
}
