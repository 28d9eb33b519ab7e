// Reactions on channel and conversation messages, channel pins, and message search.
#include <QJsonObject>
#include <QRegularExpression>
#include <limits>
#include <optional>
#include <utility>

#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "messages/messages.h"
#include "model/perms.h"
#include "model/records.h"
#include "reactions/reactions.h"
#include "routes.h"
#include "social/social.h"

namespace {

// Tested in set_pinned against the count before the new pin: with 49 pins one more is accepted,
// with 50 it is refused.
constexpr int kMaxPins = 50;
constexpr int kSearchMinChars = 3;
constexpr int kSearchMaxChars = 200;
// Words after the eighth are left out of the match without an error, see match_expression.
constexpr int kSearchMaxTerms = 8;

// What a reaction request names: a Unicode emoji or a custom emoji id.
struct Emoji {
  // The value stored as emoji_key and compared on delete and in details: the custom id or the
  // Unicode text, whichever was given.
  QString key;
  QString unicode;
  QString customId;
};

// Trims both inputs and takes exactly one of them. The checks rely on fail and invalid_field not
// returning, since the code after each one assumes that it passed.
Emoji parse_emoji(const QString& unicodeIn, const QString& customIn) {
  const QString unicode = unicodeIn.trimmed();
  const QString custom = customIn.trimmed();
  // Equal flags mean that both were given or that neither was, so one comparison refuses both
  // cases.
  if (unicode.isEmpty() == custom.isEmpty())
    fail(400, "messages.reaction_invalid", "Name either a unicodeEmoji or a customEmojiId.");
  if (!custom.isEmpty()) {
    if (!is_uuid(custom))
      invalid_field("customEmojiId", "The custom emoji id is not valid.", "messages.reaction_invalid");
    return {custom, {}, custom};
  }
  // An emoji is a short run of non-ASCII symbols (keycaps carry one ASCII digit); no spaces or control characters.
  bool symbol = false;
  // The loop walks UTF-16 units, so an emoji outside the basic plane counts as two surrogates.
  // Both are above 0x7f and neither is a control character, so they pass and mark the text as a
  // symbol.
  for (const QChar c : unicode) {
    if (c.isSpace() || c.category() == QChar::Other_Control)
      invalid_field("unicodeEmoji", "The emoji is not valid.", "messages.reaction_invalid");
    symbol = symbol || c.unicode() > 0x7f;
  }
  // A keycap such as "1" followed by U+FE0F and U+20E3 passes, because its later units are above
  // 0x7f; a plain "1" does not. The limit of 32 counts UTF-16 units, not visible symbols, which
  // leaves room for joined sequences.
  if (!symbol || unicode.size() > 32)
    invalid_field("unicodeEmoji", "The emoji is not valid.", "messages.reaction_invalid");
  return {unicode, unicode, {}};
}

// Absent fields become empty strings, so parse_emoji treats a missing field and a blank one alike.
Emoji body_emoji(Ctx& ctx) {
  const Body b = ctx.body();
  return parse_emoji(b.optStr("unicodeEmoji").value_or(QString()), b.optStr("customEmojiId").value_or(QString()));
}

Emoji query_emoji(Ctx& ctx) { return parse_emoji(ctx.queryValue("unicodeEmoji"), ctx.queryValue("customEmojiId")); }

// A custom emoji may be used by members of the server that owns it.
void check_usable(App& app, const Emoji& e, const QString& userId) {
  // A Unicode emoji belongs to no server, so there is nothing to look up.
  if (e.customId.isEmpty()) return;
  // The join gives no row when the emoji does not exist and also when the user is not a member of
  // its server, so both get the same not-found answer.
  Sql s(app.db,
        "SELECT 1 FROM custom_emojis e JOIN members m ON m.server_id = e.server_id AND m.user_id = ? WHERE e.id = ?");
  s.bind(userId, e.customId).exec();
  if (!s.next()) not_found("messages.emoji_not_found", "The emoji");
}

// INSERT OR IGNORE skips a row that breaks a uniqueness constraint instead of failing. Exactly one
// of the two emoji columns is filled and the other is NULL, since parse_emoji leaves one side
// empty.
void add_reaction(App& app, ReactionScope scope, const QString& messageId, const QString& userId, const Emoji& e) {
  // SQL cannot bind a table name, so the name from reaction_table goes into the text; the values
  // themselves are bound.
  Sql(app.db, QStringLiteral("INSERT OR IGNORE INTO %1 (message_id, user_id, emoji_key, unicode_emoji, "
                             "custom_emoji_id, created_at) VALUES (?, ?, ?, ?, ?, ?)")
                  .arg(QLatin1String(reaction_table(scope))))
      .bind(messageId, userId, e.key, e.unicode.isEmpty() ? QVariant() : QVariant(e.unicode),
            e.customId.isEmpty() ? QVariant() : QVariant(e.customId), now_iso())
      .exec();
}

// Deleting no row is not an error, so taking back a reaction that is not there succeeds like any
// other removal.
void remove_reaction(App& app, ReactionScope scope, const QString& messageId, const QString& userId, const Emoji& e) {
  Sql(app.db, QStringLiteral("DELETE FROM %1 WHERE message_id = ? AND user_id = ? AND emoji_key = ?")
                  .arg(QLatin1String(reaction_table(scope))))
      .bind(messageId, userId, e.key)
      .exec();
}

void clear_reactions(App& app, ReactionScope scope, const QString& messageId) {
  Sql(app.db, QStringLiteral("DELETE FROM %1 WHERE message_id = ?").arg(QLatin1String(reaction_table(scope))))
      .bind(messageId)
      .exec();
}

// Who reacted with the emoji, in the order they did.
QJsonObject details_json(App& app, ReactionScope scope, const QString& messageId, const QString& viewerId,
                         const Emoji& e, const QString& serverId) {
  // Starts from the same list that reactions_json gives elsewhere, keeps the entry whose key
  // matches, and swaps its totals for the users behind them. If no entry has the key, the answer
  // is an empty reactions array.
  QJsonArray entries;
  for (const QJsonValue& v : reactions_json(app, scope, messageId, viewerId, serverId)) {
    QJsonObject entry = v.toObject();
    if (entry.value("key").toString() != e.key) continue;
    Sql s(app.db, QStringLiteral("SELECT u.id, u.display_name, u.username, u.avatar_url FROM %1 r "
                                 "JOIN users u ON u.id = r.user_id WHERE r.message_id = ? AND r.emoji_key = ? "
                                 "ORDER BY r.rowid")
                      .arg(QLatin1String(reaction_table(scope))));
    s.bind(messageId, e.key).exec();
    QJsonArray users;
    while (s.next())
      users.append(QJsonObject{{"userId", s.s(0)},
                               {"displayName", s.s(1)},
                               {"username", s.s(2)},
                               {"avatarUrl", QJsonValue::fromVariant(s.nullableS(3))},
                               {"isCurrentUser", s.s(0) == viewerId}});
    // The users list makes these two fields redundant: its length gives the count, and
    // isCurrentUser marks the viewer.
    entry.remove("count");
    entry.remove("reactedByCurrentUser");
    entry.insert("users", users);
    entries.append(entry);
  }
  return QJsonObject{{"reactions", entries}};
}

// ---- reactions, either scope

// A reacted-to message, found and checked for the caller: a channel message (with the caller's access to the
// channel) or a conversation message.
struct MessageRef {
  ReactionScope scope;
  QString messageId;
  // Set exactly when the scope is Channel. Later code tests this field to tell the scopes apart,
  // and conversationId stays empty when it is set.
  std::optional<ChannelAccess> a;
  QString conversationId;
  // Empty for a conversation message, which belongs to no server.
  QString serverId() const { return a ? a->m.serverId : QString(); }
};

// Settles the caller's access to the channel or conversation first and looks for the message only
// after that. Every reaction handler and set_pinned start here, so they can rely on a message that
// exists, is not deleted and lies in the place named by the path.
MessageRef find_message(Ctx& ctx, ReactionScope scope) {
  MessageRef r{scope, ctx.param("messageId"), std::nullopt, {}};
  QString owner;
  if (scope == ReactionScope::Channel) {
    r.a = text_channel(ctx.app, ctx.param("channelId"), ctx.userId);
    owner = r.a->channelId;
  } else {
    r.conversationId = ctx.param("conversationId");
    require_conversation_member(ctx.app, r.conversationId, ctx.userId);
    owner = r.conversationId;
  }
  if (!is_uuid(r.messageId)) not_found("messages.message_not_found", "The message");
  // The owner id is part of the condition, so a message id from another channel or conversation is
  // not found. Without it, a right held in one channel would reach messages in another.
  Sql s(ctx.app.db,
        scope == ReactionScope::Channel
            ? "SELECT 1 FROM messages WHERE id = ? AND channel_id = ? AND deleted_at IS NULL"
            : "SELECT 1 FROM conversation_messages WHERE id = ? AND conversation_id = ? AND deleted_at IS NULL");
  s.bind(r.messageId, owner).exec();
  if (!s.next()) not_found("messages.message_not_found", "The message");
  return r;
}

void require_channel_right(const ChannelAccess& a, const QString& permission) {
  if (!a.can(permission))
    fail(403, "messages.operation_forbidden",
         QStringLiteral("You need the %1 permission in this channel.").arg(permission),
         QJsonObject{{"permission", permission}});
}

// In a channel reacting takes AddReactions and no timeout; any member of a conversation may react.
void check_may_add(Ctx& ctx, const MessageRef& r) {
  // For a conversation, find_message has already required membership, and nothing more is asked.
  if (!r.a) return;
  require_channel_right(*r.a, "AddReactions");
  if (member_timed_out(ctx.app, r.a->m))
    forbidden("messages.operation_forbidden", "You cannot react in this server during a timeout.");
}

// ManageReactions clears a channel message; only a group's owner clears a conversation message (a direct
// conversation has no one who may).
void check_may_clear(Ctx& ctx, const MessageRef& r) {
  // The return ends the channel case whether or not the right is held, so the conversation query
  // below runs only without a channel.
  if (r.a) return require_channel_right(*r.a, "ManageReactions");
  Sql s(ctx.app.db, "SELECT type, owner_id FROM conversations WHERE id = ?");
  s.bind(r.conversationId).exec();
  // A missing conversation, one that is not a group and a group owned by someone else all end in
  // the same refusal.
  if (!s.next() || s.s(0) != "group" || s.s(1) != ctx.userId)
    forbidden("messages.operation_forbidden", "Only the group's owner can clear reactions.");
}

// Everyone who sees the message gets the list as they see it.
Reply changed(Ctx& ctx, const MessageRef& r, bool answerList = true) {
  // The callbacks capture by copy, so they hold a pointer to the App and their own MessageRef
  // instead of depending on ctx and r.
  App* appPtr = &ctx.app;
  const MessageRef ref = r;
  // Called with a recipient's user id, because reactions_json depends on the viewer:
  // reactedByCurrentUser differs from one user to the next. One shared payload would carry the
  // wrong flag for some of them.
  const auto args = [=](const QString& uid) {
    QJsonObject event{{"messageId", ref.messageId},
                      {"reactions", reactions_json(*appPtr, ref.scope, ref.messageId, uid, ref.serverId())}};
    if (ref.a)
      event.insert("channelId", ref.a->channelId);
    else
      event.insert("conversationId", ref.conversationId);
    return QJsonArray{event};
  };
  // Channel events go to the whole server group, so the last callback leaves out users who cannot
  // view the channel. A conversation's group needs no such filter.
  if (ref.a)
    ctx.app.hub->send_to_group_each(
        server_group(ref.a->m.serverId), "MessageReactionUpdated", args, [=](const QString& uid) {
          return user_can_view_channel(*appPtr, ref.a->m.serverId, ref.a->channelId, ref.a->categoryId, uid);
        });
  else
    ctx.app.hub->send_to_group_each(conversation_group(ref.conversationId), "ConversationMessageReactionUpdated", args);
  // Used by clear, which answers without a body; the event is still sent.
  if (!answerList) return Reply::none();
  return Reply::json(
      QJsonObject{{"reactions", reactions_json(ctx.app, r.scope, r.messageId, ctx.userId, r.serverId())}});
}

// All checks come before the write, so a refused request changes nothing and sends no event. The
// event goes out after the insert, because changed reads the reactions back from the database.
Reply add_own(Ctx& ctx, ReactionScope scope) {
  const MessageRef r = find_message(ctx, scope);
  check_may_add(ctx, r);
  const Emoji e = body_emoji(ctx);
  check_usable(ctx.app, e, ctx.userId);
  add_reaction(ctx.app, scope, r.messageId, ctx.userId, e);
  return changed(ctx, r);
}

// Neither check_may_add nor check_usable is called, so a user can take back a reaction during a
// timeout, after losing AddReactions, or after leaving the server that owns the emoji.
Reply remove_own(Ctx& ctx, ReactionScope scope) {
  const MessageRef r = find_message(ctx, scope);
  remove_reaction(ctx.app, scope, r.messageId, ctx.userId, body_emoji(ctx));
  return changed(ctx, r);
}

// Channel messages only: taking back one's own reaction needs no right; anyone else's needs ManageReactions.
Reply remove_user(Ctx& ctx) {
  const MessageRef r = find_message(ctx, ReactionScope::Channel);
  const QString userId = ctx.param("userId");
  // The dereference relies on find_message filling the channel access for ReactionScope::Channel.
  if (userId != ctx.userId) require_channel_right(*r.a, "ManageReactions");
  remove_reaction(ctx.app, r.scope, r.messageId, userId, body_emoji(ctx));
  return changed(ctx, r);
}

// The right is checked before the delete, which takes the reactions of all users with all emojis
// off the message.
Reply clear(Ctx& ctx, ReactionScope scope) {
  const MessageRef r = find_message(ctx, scope);
  check_may_clear(ctx, r);
  clear_reactions(ctx.app, scope, r.messageId);
  return changed(ctx, r, false);
}

// Reading needs no right beyond the access that find_message checks. The emoji comes from the
// query string, as this is a GET.
Reply details(Ctx& ctx, ReactionScope scope) {
  const MessageRef r = find_message(ctx, scope);
  return Reply::json(details_json(ctx.app, scope, r.messageId, ctx.userId, query_emoji(ctx), r.serverId()));
}

// ---- pins

Reply pins(Ctx& ctx) {
  const ChannelAccess a = text_channel(ctx.app, ctx.param("channelId"), ctx.userId);
  require_channel_right(a, "ReadMessageHistory");
  // The latest pin comes first; seq settles the order of messages that share a pinned_at.
  Sql s(ctx.app.db,
        "SELECT id FROM messages WHERE channel_id = ? AND pinned_at IS NOT NULL AND deleted_at IS NULL "
        "ORDER BY pinned_at DESC, seq DESC");
  s.bind(a.channelId).exec();
  QJsonArray out;
  while (s.next()) out.append(message_json(ctx.app, s.s(0), ctx.userId));
  return Reply::json(out);
}

Reply set_pinned(Ctx& ctx, bool pinned) {
  const MessageRef m = find_message(ctx, ReactionScope::Channel);
  const ChannelAccess& a = *m.a;
  // Either grant is enough: the permission as it stands in this channel, or the one held through
  // the membership.
  if (!a.can("ManageMessages") && !a.m.can("ManageMessages"))
    forbidden("messages.operation_forbidden", "You need the ManageMessages permission to pin messages.");
  App& app = ctx.app;
  Sql cur(app.db, "SELECT pinned_at FROM messages WHERE id = ?");
  cur.bind(m.messageId).exec();
  cur.next();
  // True only when the state has to change: pinning (true) a message whose pinned_at is NULL
  // (true), or unpinning (false) one that has a time (false). Repeating a request skips the limit,
  // the write and the broadcast, so a second pin keeps the old time and its place in the list.
  if (cur.v(0).isNull() == pinned) {
    // Only pinning can hit the limit; unpinning must work in a full channel. Deleted messages do
    // not count, just as pins does not list them.
    if (pinned) {
      Sql n(app.db,
            "SELECT COUNT(*) FROM messages WHERE channel_id = ? AND pinned_at IS NOT NULL AND deleted_at IS NULL");
      n.bind(a.channelId).exec();
      n.next();
      if (n.i(0) >= kMaxPins)
        fail(400, "messages.pin_limit_reached",
             QStringLiteral("A channel can hold at most %1 pinned messages.").arg(kMaxPins),
             QJsonObject{{"maxCount", kMaxPins}});
    }
    // An invalid QVariant is written as NULL, which is what pins and the count above read as not
    // pinned.
    Sql(app.db, "UPDATE messages SET pinned_at = ? WHERE id = ?")
        .bind(pinned ? QVariant(now_iso()) : QVariant(), m.messageId)
        .exec();
    broadcast_message_updated(app, a, m.messageId);
  }
  return Reply::json(message_json(app, m.messageId, ctx.userId));
}

// ---- search

// Each word of the query must occur; the last may be a word's start (it may still be being typed). Words are
// quoted, so no query syntax gets through.
QString match_expression(const QString& q) {
  // Everything outside letters, digits, marks and underscore separates words, so a captured word
  // never contains a quote. For example, foo-bar ba becomes "foo" "bar" "ba"*.
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}\\p{M}_]+"));
  QStringList terms;
  for (auto it = word.globalMatch(q); it.hasNext() && terms.size() < kSearchMaxTerms;)
    terms << QStringLiteral("\"%1\"").arg(it.next().captured(0));
  // The star stands outside the quotes, where full-text syntax reads it as a prefix match. With
  // more than eight words it lands on the eighth, the last one kept.
  if (!terms.isEmpty()) terms.last() += '*';
  return terms.join(' ');
}

Reply search(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = text_channel(app, ctx.param("channelId"), ctx.userId);
  require_channel_right(a, "ReadMessageHistory");
  const QString q = ctx.queryValue("q").trimmed();
  if (q.size() < kSearchMinChars)
    fail(400, "messages.search_query_too_short", "Enter a longer search query.",
         QJsonObject{{"minLength", kSearchMinChars}});
  if (q.size() > kSearchMaxChars)
    invalid_field("q", QStringLiteral("A search query can hold at most %1 characters.").arg(kSearchMaxChars));
  const QString authorId = ctx.queryValue("authorId").trimmed();
  if (!authorId.isEmpty() && !is_uuid(authorId)) invalid_field("authorId", "The author id is not valid.");
  // Stands for no cursor: the condition f.rowid < ? then excludes nothing in practice, and one
  // statement serves the first page and later ones.
  qint64 before = std::numeric_limits<qint64>::max();
  const QString cursor = ctx.queryValue("beforeMessageId").trimmed();
  if (!cursor.isEmpty()) {
    if (!is_uuid(cursor)) invalid_field("beforeMessageId", "The cursor is not valid.");
    // There is no deleted_at test here, so paging can go on from a message that was marked deleted
    // since the last page. The channel condition refuses a cursor from elsewhere.
    Sql c(app.db, "SELECT seq FROM messages WHERE id = ? AND channel_id = ?");
    c.bind(cursor, a.channelId).exec();
    if (!c.next()) not_found("messages.message_not_found", "The message");
    before = c.i(0);
  }
  const int limit = ctx.queryInt("limit", 25, 1, 50);
  const QString match = match_expression(q);
  QJsonArray out;
  // A default QJsonValue is null, so beforeMessageId is null when there is no further page.
  QJsonValue next;
  if (!match.isEmpty()) {
    Sql s(app.db, QStringLiteral("SELECT m.id FROM message_search f JOIN messages m ON m.seq = f.rowid "
                                 "WHERE message_search MATCH ? AND f.rowid < ? AND m.channel_id = ? "
                                 "AND m.deleted_at IS NULL%1 ORDER BY f.rowid DESC LIMIT ?")
                      .arg(authorId.isEmpty() ? QString() : QStringLiteral(" AND m.author_id = ?")));
    // Successive bind calls fill the placeholders from left to right, so the optional author must
    // come after the channel and before the limit, as in the statement.
    s.bind(match, before, a.channelId);
    if (!authorId.isEmpty()) s.bind(authorId);
    // One extra row shows whether another page exists. With a limit of 25 and 26 rows, the 26th is
    // dropped and the 25th becomes the cursor; the next page takes lower seq values and so starts
    // with the dropped one. With 25 rows or fewer, the cursor stays null.
    s.bind(limit + 1).exec();
    QStringList ids;
    while (s.next()) ids << s.s(0);
    if (ids.size() > limit) {
      ids.removeLast();
      next = ids.last();
    }
    for (const QString& id : ids) out.append(message_json(app, id, ctx.userId));
  }
  return Reply::json(QJsonObject{{"messages", out}, {"beforeMessageId", next}});
}

}  // namespace

void register_reaction_routes(App& app) {
  const QString channel = "/channels/{channelId}/messages/{messageId}";
  const QString conversation = "/conversations/{conversationId}/messages/{messageId}";
  const std::pair<ReactionScope, QString> scopes[] = {{ReactionScope::Channel, channel},
                                                      {ReactionScope::Conversation, conversation}};
  // Both scopes get the same four routes, with the scope passed to shared handlers.
  for (const auto& [scope, base] : scopes) {
    // A plain copy for the lambdas to capture, since C++17 does not allow capturing a structured
    // binding.
    const ReactionScope sc = scope;
    app.router.add(Method::Put, base + "/reactions/me", [sc](Ctx& ctx) { return add_own(ctx, sc); });
    app.router.add(Method::Delete, base + "/reactions/me", [sc](Ctx& ctx) { return remove_own(ctx, sc); });
    app.router.add(Method::Delete, base + "/reactions", [sc](Ctx& ctx) { return clear(ctx, sc); });
    app.router.add(Method::Get, base + "/reactions/details", [sc](Ctx& ctx) { return details(ctx, sc); });
  }
  // Removing another user's reaction, pins and search exist for channels only, so they stand
  // outside the loop.
  app.router.add(Method::Delete, channel + "/reactions/users/{userId}", remove_user);
  app.router.add(Method::Get, "/channels/{channelId}/pins", pins);
  app.router.add(Method::Put, channel + "/pin", [](Ctx& ctx) { return set_pinned(ctx, true); });
  app.router.add(Method::Delete, channel + "/pin", [](Ctx& ctx) { return set_pinned(ctx, false); });
  app.router.add(Method::Get, "/channels/{channelId}/messages/search", search);
}
