/*
 * Serves direct and group conversations: opening them, changing who is in them, and sending,
 * editing, deleting and reporting their messages. A handler for an existing conversation first
 * proves that the caller is a member, then checks rights and body, writes to the database and
 * sends the hub events once the write is done. State lives in the database; a Conversation is a
 * snapshot read at the start of a request. The functions after the anonymous namespace let other
 * code open a direct conversation and send into it under the same block and friendship rules.
 */
#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <limits>

#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "messages/messages.h"
#include "model/records.h"
#include "notifications/notifications.h"
#include "reactions/reactions.h"
#include "routes.h"
#include "social/social.h"

namespace {

// Includes the owner and whoever is in already, since checked_people adds those present to the
// newcomers before it compares.
constexpr int kMaxGroupMembers = 10;
// Compared with QString::size() after trimming, so the unit is UTF-16 code units: a character
// outside the basic plane counts as two.
constexpr int kMaxNameLength = 64;
constexpr int kMaxReportReason = 500;

// Keeps a database NULL as JSON null, so a client can tell no value from an empty text.
QJsonValue opt(const Sql& s, int i) { return s.v(i).isNull() ? QJsonValue() : QJsonValue(s.s(i)); }

// Uses the same code as require_conversation_member, so a conversation that does not exist and one
// the caller is not in give the same answer.
[[noreturn]] void conversation_not_found() { not_found("voice.conversation_not_found", "The conversation"); }

// Builds an inbox entry from three queries: the conversation, its members and its newest message.
// It does not ask who is calling, so callers settle membership before they use it.
QJsonObject conversation_json(App& app, const QString& id) {
  Sql c(app.db, "SELECT id, type, name, owner_id, updated_at FROM conversations WHERE id = ?");
  c.bind(id).exec();
  if (!c.next()) conversation_not_found();
  QJsonArray members;
  // People inserted together share one joined_at; rowid breaks the tie in the order they were
  // inserted.
  Sql m(app.db, "SELECT user_id FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, rowid");
  m.bind(id).exec();
  while (m.next()) {
    QJsonObject u = user_brief_json(app, m.s(0));
    // Direct conversations are created with no owner_id, so nobody is marked as owner there.
    u.insert("isOwner", m.s(0) == c.s(3));
    members.append(u);
  }
  // Both stay JSON null when the conversation has no message left to show.
  QJsonValue last, lastAt;
  // The order is by seq, not by created_at. Deleted messages are passed over, so deleting the
  // newest one makes the message before it the last message again.
  Sql l(app.db,
        "SELECT cm.author_id, u.display_name, cm.content, cm.created_at FROM conversation_messages cm "
        "JOIN users u ON u.id = cm.author_id WHERE cm.conversation_id = ? AND cm.deleted_at IS NULL "
        "ORDER BY cm.seq DESC LIMIT 1");
  l.bind(id).exec();
  if (l.next()) {
    last = QJsonObject{{"authorId", l.s(0)}, {"authorDisplayName", l.s(1)}, {"content", l.s(2)}};
    lastAt = l.s(3);
  }
  return QJsonObject{{"id", c.s(0)},        {"type", c.s(1)},          {"name", opt(c, 2)},  {"members", members},
                     {"lastMessage", last}, {"lastMessageAt", lastAt}, {"updatedAt", c.s(4)}};
}

// What handlers need to judge rights and to address events, read once per request. It does not
// follow later writes: after people are added or removed, the caller works out the new list from
// members itself.
struct Conversation {
  QString id;
  QString type;
  QString ownerId;
  // In joining order, oldest first. drop_member depends on this when it picks the next owner.
  QStringList members;
};

Conversation load_conversation(App& app, const QString& id, const QString& userId) {
  // Comes before the conversation itself is read, so an outsider gets not found and learns nothing
  // about its type or owner.
  require_conversation_member(app, id, userId);
  Sql c(app.db, "SELECT type, owner_id FROM conversations WHERE id = ?");
  c.bind(id).exec();
  c.next();
  Conversation out{id, c.s(0), c.s(1), {}};
  Sql m(app.db, "SELECT user_id FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at, rowid");
  m.bind(id).exec();
  while (m.next()) out.members << m.s(0);
  return out;
}

// Meant for direct conversations: it returns the first member who is not userId, which in a group
// would be merely the oldest of the others. The result is empty when nobody else is in it, and
// send_message tests for that.
QString other_member(const Conversation& c, const QString& userId) {
  for (const QString& m : c.members)
    if (m != userId) return m;
  return {};
}

// Every member's inbox follows the change.
void emit_updated(App& app, const QString& id, const QStringList& members) {
  // The event carries the id alone, so a client has to fetch the conversation to learn what
  // changed.
  const QJsonArray args{QJsonObject{{"conversationId", id}}};
  for (const QString& m : members) app.hub->send_to_user(m, "ConversationUpdated", args);
}

// Reads the optional name of a request. With required false, a missing or blank name gives
// nullopt, meaning no name was chosen; with required true the same input fails, so a returned
// value is a trimmed, non-empty name.
std::optional<QString> checked_name(const Body& b, bool required) {
  if (b.has("name") && !b.raw().value("name").isString()) invalid_field("name", "The name must be text.");
  const QString name = b.optStr("name").value_or(QString()).trimmed();
  // Measured after trimming: 64 letters with spaces around them pass, 65 letters do not.
  if (name.size() > kMaxNameLength)
    fail(400, "conversations.name_invalid", QStringLiteral("A name holds at most %1 characters.").arg(kMaxNameLength),
         QJsonObject{{"maxLength", kMaxNameLength}});
  if (name.isEmpty()) {
    if (required) fail(400, "conversations.name_invalid", "The name cannot be blank.");
    return std::nullopt;
  }
  return name;
}

// The people to add: distinct ids, each a friend of the caller and not yet in `present`.
QStringList checked_people(App& app, const QJsonArray& ids, const QString& callerId, const QStringList& present) {
  // Ids are taken in request order, and that order becomes the joining order of the new members.
  QStringList out;
  for (const QJsonValue& v : ids) {
    if (!v.isString()) invalid_field("userIds", "User ids must be strings.");
    const QString id = v.toString();
    // Skipped rather than refused, so repeated ids and people who are in already do no harm. With
    // caller A, present A and B, and ids B, C, C, the result is just C.
    if (id == callerId || present.contains(id) || out.contains(id)) continue;
    require_user(app, id, "conversations.member_not_found");
    // A block refuses the person even where a friendship row still says accepted. One refused id
    // fails the whole request, before anything has been written.
    if (!are_friends(app, callerId, id) || blocked_either_way(app, callerId, id))
      forbidden("conversations.member_not_friend", "Only your friends can be added to a group.");
    out << id;
  }
  // Skipped ids do not count, so a list naming just the caller or present members ends here like
  // an empty one.
  if (out.isEmpty()) fail(400, "conversations.members_required", "Choose at least one friend who is not in it yet.");
  // With 8 people present, 2 new ones make 10 and pass; 3 make 11 and are refused.
  if (present.size() + out.size() > kMaxGroupMembers)
    fail(400, "conversations.member_limit", QStringLiteral("A group holds at most %1 people.").arg(kMaxGroupMembers),
         QJsonObject{{"maxMembers", kMaxGroupMembers}});
  return out;
}

// Writes a conversation and its members and returns the new id. It checks nothing and sends
// nothing: callers validate the people beforehand and call emit_updated afterwards.
QString create_conversation(App& app, const QString& type, const QVariant& name, const QString& ownerId,
                            const QStringList& members) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString now = next_message_time();
  // One transaction, so a conversation does not become visible without its members.
  Tx tx(app.db);
  // An empty ownerId and an invalid QVariant name are both stored as NULL, which is how direct
  // conversations and unnamed groups are kept.
  Sql(app.db, "INSERT INTO conversations (id, type, name, owner_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(id, type, name, ownerId.isEmpty() ? QVariant() : QVariant(ownerId), now, now)
      .exec();
  // The shared joined_at leaves the insertion order as the tie-breaker, so the order of the list
  // passed in decides seniority.
  for (const QString& m : members)
    Sql(app.db, "INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)")
        .bind(id, m, now)
        .exec();
  tx.commit();
  return id;
}

// Opening a direct conversation can be repeated: the first call creates it and answers 201, later
// calls find the same one and answer 200.
Reply create_direct(Ctx& ctx) {
  bool created = false;
  const QString id = open_direct_conversation(ctx.app, ctx.userId, ctx.param("userId"), &created);
  return Reply::json(conversation_json(ctx.app, id), created ? 201 : 200);
}

Reply create_group(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  const auto name = checked_name(b, false);
  // The caller is passed as already present, so their own id is skipped and they take one of the
  // ten places, leaving room for nine friends.
  const QStringList people = checked_people(app, b.array("memberUserIds", true), ctx.userId, {ctx.userId});
  // The caller goes first and is thereby the longest-standing member of the group.
  const QStringList members = QStringList{ctx.userId} + people;
  const QString id = create_conversation(app, "group", name ? QVariant(*name) : QVariant(), ctx.userId, members);
  emit_updated(app, id, members);
  return Reply::json(conversation_json(app, id), 201);
}

// Adding to a group is the owner's; adding to a direct conversation starts a new group with everyone.
Reply add_members(Ctx& ctx) {
  App& app = ctx.app;
  const Conversation c = load_conversation(app, ctx.param("conversationId"), ctx.userId);
  // Checked before the body is read, so a member who is not the owner learns nothing about whether
  // the listed people are acceptable. Direct conversations have no owner and let either side go
  // on.
  if (c.type == "group" && c.ownerId != ctx.userId)
    forbidden("conversations.owner_only", "Only the owner of the group can add people.");
  const Body b = ctx.body();
  const auto name = checked_name(b, false);
  const QStringList people = checked_people(app, b.array("userIds", true), ctx.userId, c.members);
  // The direct conversation and its messages stay as they are; the caller owns the new group. Its
  // two members count towards the limit, so at most eight people can be added this way.
  if (c.type == "direct") {
    const QStringList members = c.members + people;
    const QString id = create_conversation(app, "group", name ? QVariant(*name) : QVariant(), ctx.userId, members);
    emit_updated(app, id, members);
    return Reply::json(conversation_json(app, id), 201);
  }
  const QString now = now_iso();
  // The new members, the optional new name and the updated_at that orders the inbox are committed
  // together.
  Tx tx(app.db);
  for (const QString& m : people)
    Sql(app.db, "INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)")
        .bind(c.id, m, now)
        .exec();
  // Without a name in the request the group keeps the one it has.
  if (name) Sql(app.db, "UPDATE conversations SET name = ? WHERE id = ?").bind(*name, c.id).exec();
  Sql(app.db, "UPDATE conversations SET updated_at = ? WHERE id = ?").bind(now, c.id).exec();
  tx.commit();
  // c.members was read before the inserts and checked_people left out those present, so the sum is
  // the full membership without duplicates.
  emit_updated(app, c.id, c.members + people);
  const QString adder = user_brief_json(app, ctx.userId).value("displayName").toString();
  // Read back after the commit, because the name may be the one just set, the older one, or none
  // at all.
  Sql g(app.db, "SELECT name FROM conversations WHERE id = ?");
  g.bind(c.id).exec();
  const QString group = g.next() ? g.s(0) : QString();
  // Just the newcomers are notified; those who were in already get the ConversationUpdated event
  // alone.
  for (const QString& m : people)
    notify_user(app,
                {m,
                 "conversation_member_added",
                 ctx.userId,
                 {},
                 {},
                 {},
                 group.isEmpty() ? QStringLiteral("%1 added you to a group").arg(adder)
                                 : QStringLiteral("%1 added you to %2").arg(adder, group),
                 QStringLiteral("Say hello to the group.")},
                conversation_link(c.id));
  return Reply::json(conversation_json(app, c.id));
}

Reply rename_group(Ctx& ctx) {
  App& app = ctx.app;
  const Conversation c = load_conversation(app, ctx.param("conversationId"), ctx.userId);
  // Tested before ownership, so a direct conversation gives the group-only error and not the
  // owner-only one.
  if (c.type != "group") fail(400, "conversations.group_only", "Only groups have a name.");
  if (c.ownerId != ctx.userId) forbidden("conversations.owner_only", "Only the owner of the group can rename it.");
  // Dereferencing is sound because required is true: checked_name then either fails the request or
  // returns a value.
  const QString name = *checked_name(ctx.body(), true);
  Sql(app.db, "UPDATE conversations SET name = ?, updated_at = ? WHERE id = ?").bind(name, now_iso(), c.id).exec();
  emit_updated(app, c.id, c.members);
  return Reply::json(conversation_json(app, c.id));
}

// Takes one member out of a group; the owner's role passes to the longest-standing member left,
// and a group nobody is left in goes away.
void drop_member(App& app, const Conversation& c, const QString& userId) {
  // Removal, handover and deletion commit as one, so a group is not left without members or with
  // an owner who has gone.
  Tx tx(app.db);
  Sql(app.db, "DELETE FROM conversation_members WHERE conversation_id = ? AND user_id = ?").bind(c.id, userId).exec();
  // Taken from the snapshot, which keeps the joining order. If A, B and C joined in that order and
  // owner A goes, the rest is B, C and B becomes owner.
  QStringList rest = c.members;
  rest.removeAll(userId);
  if (rest.isEmpty()) {
    Sql(app.db, "DELETE FROM conversations WHERE id = ?").bind(c.id).exec();
  } else {
    // Removing anyone else leaves the ownership alone.
    if (c.ownerId == userId)
      Sql(app.db, "UPDATE conversations SET owner_id = ? WHERE id = ?").bind(rest.first(), c.id).exec();
    Sql(app.db, "UPDATE conversations SET updated_at = ? WHERE id = ?").bind(now_iso(), c.id).exec();
  }
  tx.commit();
  // After the commit, the user is taken out of the live group so that its message events stop
  // reaching them. ConversationUpdated is sent per user, not through the group, and therefore
  // still arrives.
  app.hub->remove_user_from_group(userId, conversation_group(c.id));
  // The one who left (or was removed) hears of it too: their copy goes away.
  emit_updated(app, c.id, rest + QStringList{userId});
}

Reply leave(Ctx& ctx) {
  App& app = ctx.app;
  const Conversation c = load_conversation(app, ctx.param("conversationId"), ctx.userId);
  if (c.type != "group") fail(400, "conversations.group_only", "Direct conversations cannot be left.");
  drop_member(app, c, ctx.userId);
  // No conversation is returned, as the caller is no longer a member and the group itself may be
  // gone.
  return Reply::none();
}

Reply remove_member(Ctx& ctx) {
  App& app = ctx.app;
  const Conversation c = load_conversation(app, ctx.param("conversationId"), ctx.userId);
  if (c.type != "group") fail(400, "conversations.group_only", "Only groups have members to remove.");
  if (c.ownerId != ctx.userId) forbidden("conversations.owner_only", "Only the owner of the group can remove people.");
  const QString target = ctx.param("userId");
  // The target must be in the snapshot; otherwise drop_member would delete nothing and still
  // announce a change.
  if (!c.members.contains(target)) not_found("conversations.member_not_found", "The member");
  drop_member(app, c, target);
  return Reply::json(conversation_json(app, c.id));
}

// The column order is a contract with message_from_row, which reads by position: 0 to 11 are the
// message and its author, 12 to 17 the message it replies to. The left joins keep messages that
// reply to nothing. The text ends in a space so that callers can append their WHERE clause.
constexpr auto kMessageSelect =
    "SELECT m.id, m.conversation_id, m.author_id, u.username, u.display_name, u.avatar_url, m.content, m.created_at, "
    "m.edited_at, m.deleted_at, m.reply_to_id, m.link_preview, "
    "r.author_id, ru.display_name, ru.avatar_url, r.content, r.deleted_at, r.id "
    "FROM conversation_messages m JOIN users u ON u.id = m.author_id "
    "LEFT JOIN conversation_messages r ON r.id = m.reply_to_id LEFT JOIN users ru ON ru.id = r.author_id ";

// Turns one kMessageSelect row into the JSON clients get. viewerId matters for the reactions
// alone, which are built for the person looking.
QJsonObject message_from_row(App& app, const Sql& s, const QString& viewerId) {
  const bool deleted = !s.v(9).isNull();
  QJsonValue replyTo;
  if (!s.v(10).isNull()) {
    // The reply target counts as gone when its row is missing (the joined id is NULL) or when it
    // is marked deleted. The reply still shows that it answered something, but with empty text.
    const bool gone = s.v(17).isNull() || !s.v(16).isNull();
    replyTo = QJsonObject{{"authorId", s.s(12)},
                          {"authorDisplayName", s.s(13)},
                          {"authorAvatarUrl", opt(s, 14)},
                          {"content", gone ? QString() : s.s(15)},
                          {"isDeleted", gone}};
  }
  QJsonValue preview;
  // A deleted message gives up its preview along with its text and reactions, though the row still
  // holds them.
  if (!s.v(11).isNull() && !deleted) preview = QJsonDocument::fromJson(s.s(11).toUtf8()).object();
  return QJsonObject{
      {"id", s.s(0)},
      {"conversationId", s.s(1)},
      {"authorId", s.s(2)},
      {"authorUsername", s.s(3)},
      {"authorDisplayName", s.s(4)},
      {"authorAvatarUrl", opt(s, 5)},
      {"content", deleted ? QString() : s.s(6)},
      {"createdAt", s.s(7)},
      {"editedAt", opt(s, 8)},
      {"isDeleted", deleted},
      {"pinnedAt", QJsonValue()},
      {"replyTo", replyTo},
      {"attachments", QJsonArray()},
      {"reactions", deleted ? QJsonArray() : reactions_json(app, ReactionScope::Conversation, s.s(0), viewerId)},
      {"linkPreview", preview}};
}

// Loads one message by id without checking membership or deletion; callers have done that. An
// empty viewerId builds the message for no one in particular, as store_message does for the event
// it sends to the whole group.
QJsonObject conversation_message_json(App& app, const QString& id, const QString& viewerId = {}) {
  Sql s(app.db, QString(kMessageSelect) + "WHERE m.id = ?");
  s.bind(id).exec();
  if (!s.next()) not_found("messages.message_not_found", "The message");
  return message_from_row(app, s, viewerId);
}

// The few columns needed to judge a message without building its JSON.
struct StoredMessage {
  qint64 seq = 0;
  QString authorId;
  bool deleted = false;
};

// Looks the message up inside one conversation, so an id from another conversation is not found
// even if it exists. Deleted messages are returned with the flag set, and the caller decides
// whether they count.
StoredMessage stored_message(App& app, const QString& conversationId, const QString& messageId) {
  if (!is_uuid(messageId)) not_found("messages.message_not_found", "The message");
  Sql s(app.db, "SELECT seq, author_id, deleted_at FROM conversation_messages WHERE id = ? AND conversation_id = ?");
  s.bind(messageId, conversationId).exec();
  if (!s.next()) not_found("messages.message_not_found", "The message");
  return {s.i(0), s.s(1), !s.v(2).isNull()};
}

// The result of the checks that editing, deleting and reporting share, so that those handlers
// start from the same rules.
struct LiveMessage {
  Conversation conversation;
  QString id;
  StoredMessage stored;
};

// The path's message in a conversation of the caller, not deleted.
LiveMessage live_message(Ctx& ctx) {
  const Conversation c = load_conversation(ctx.app, ctx.param("conversationId"), ctx.userId);
  const QString id = ctx.param("messageId");
  const StoredMessage m = stored_message(ctx.app, c.id, id);
  if (m.deleted) not_found("messages.message_not_found", "The message");
  return {c, id, m};
}

// Returns one page in reading order, oldest first. To go further back, a client passes the
// returned oldestId as before.
Reply list_messages(Ctx& ctx) {
  App& app = ctx.app;
  const Conversation c = load_conversation(app, ctx.param("conversationId"), ctx.userId);
  const int limit = ctx.queryInt("limit", 50, 1, 100);
  // The largest value lets the seq comparison below hold for the newest messages when no cursor is
  // given.
  qint64 before = std::numeric_limits<qint64>::max();
  // The cursor is a message id translated to its seq. Deleted messages are accepted here, so
  // paging goes on when the message a client stopped at has been deleted meanwhile.
  if (ctx.query.hasQueryItem("before")) before = stored_message(app, c.id, ctx.queryValue("before")).seq;
  // Newest first, so that LIMIT keeps the messages closest to the cursor and not the start of the
  // conversation.
  Sql s(app.db, QString(kMessageSelect) +
                    "WHERE m.conversation_id = ? AND m.seq < ? AND m.deleted_at IS NULL ORDER BY m.seq DESC LIMIT ?");
  s.bind(c.id, before, limit).exec();
  // Rows are prepended to turn the order round. With seq 1 to 5 and limit 2, the query gives 5, 4
  // and the page becomes 4, 5.
  QList<QJsonObject> rows;
  qint64 oldestSeq = 0;
  while (s.next()) rows.prepend(message_from_row(app, s, ctx.userId));
  QJsonArray page;
  for (const QJsonObject& m : rows) page.append(m);
  bool more = false;
  QJsonValue oldest;
  if (!rows.isEmpty()) {
    oldest = rows.first().value("id");
    oldestSeq = stored_message(app, c.id, oldest.toString()).seq;
    // Looks for one older message that is not deleted, so hasMore does not promise a page that
    // would be empty. In the example, oldestSeq is 4 and seq 3 makes it true.
    Sql o(app.db,
          "SELECT 1 FROM conversation_messages WHERE conversation_id = ? AND seq < ? AND deleted_at IS NULL LIMIT 1");
    o.bind(c.id, oldestSeq).exec();
    more = o.next();
  }
  return Reply::json(QJsonObject{{"messages", page}, {"hasMore", more}, {"oldestId", oldest}});
}

// The result has at most 140 units: a text of 140 stays whole, one of 141 becomes its first 139
// and an ellipsis.
QString excerpt(const QString& content) { return content.size() > 140 ? content.left(139) + QChar(0x2026) : content; }

// A new message, delivered live and raising the other members' notifications.
QJsonObject store_message(App& app, const Conversation& c, const QString& authorId, const QString& content,
                          const QString& replyTo, const QVariant& preview) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString now = now_iso();
  // The message and the updated_at that moves the conversation up the inbox commit together,
  // before anyone is told.
  Tx tx(app.db);
  Sql(app.db,
      "INSERT INTO conversation_messages (id, conversation_id, author_id, content, created_at, reply_to_id, "
      "link_preview) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(id, c.id, authorId, content, now, replyTo.isEmpty() ? QVariant() : QVariant(replyTo), preview)
      .exec();
  Sql(app.db, "UPDATE conversations SET updated_at = ? WHERE id = ?").bind(now, c.id).exec();
  tx.commit();
  // Read back through the same query as the message list, so the live event has the same shape as
  // a fetched message.
  const QJsonObject message = conversation_message_json(app, id);
  app.hub->send_to_group(conversation_group(c.id), "ConversationMessageCreated", QJsonArray{message});
  emit_updated(app, c.id, c.members);
  // The Conversation snapshot has no name, so it is fetched here. Direct conversations and unnamed
  // groups have none, and the author then stands alone as the title.
  Sql n(app.db, "SELECT name FROM conversations WHERE id = ?");
  n.bind(c.id).exec();
  const QString name = n.next() ? n.s(0) : QString();
  const QString author = message.value("authorDisplayName").toString();
  for (const QString& m : c.members) {
    if (m == authorId) continue;
    notify_user(app,
                {m,
                 "conversation_message_received",
                 authorId,
                 {},
                 {},
                 {},
                 name.isEmpty() ? author : QStringLiteral("%1 in %2").arg(author, name),
                 excerpt(content)},
                conversation_link(c.id, id));
  }
  return message;
}

Reply send_message(Ctx& ctx) {
  App& app = ctx.app;
  const Conversation c = load_conversation(app, ctx.param("conversationId"), ctx.userId);
  // Checked on each send, not just on opening, so a later block or a friendship that ended also
  // applies to a direct conversation that exists already. Groups skip this.
  if (c.type == "direct") {
    const QString other = other_member(c, ctx.userId);
    if (!other.isEmpty()) check_direct_allowed(app, ctx.userId, other);
  }
  const Body b = ctx.body();
  const QString content = checked_content(b, true);
  const QVariant preview = checked_preview(b);
  QString replyTo = b.optStr("replyToMessageId").value_or(QString());
  // The target must be in this conversation and not deleted, so a reply cannot quote text from a
  // conversation the others may not see.
  if (!replyTo.isEmpty()) {
    Sql r(app.db, "SELECT 1 FROM conversation_messages WHERE id = ? AND conversation_id = ? AND deleted_at IS NULL");
    r.bind(replyTo, c.id).exec();
    if (!is_uuid(replyTo) || !r.next())
      fail(404, "messages.reply_target_not_found", "The message you reply to was not found.");
  }
  return Reply::json(store_message(app, c, ctx.userId, content, replyTo, preview), 201);
}

Reply edit_message(Ctx& ctx) {
  App& app = ctx.app;
  const auto [c, id, m] = live_message(ctx);
  if (m.authorId != ctx.userId) forbidden("messages.operation_forbidden", "Only the author can edit a message.");
  const Body b = ctx.body();
  const QString content = checked_content(b, true);
  Sql(app.db, "UPDATE conversation_messages SET content = ?, edited_at = ? WHERE id = ?")
      .bind(content, now_iso(), id)
      .exec();
  // Works one way: true drops the stored preview, while false or nothing leaves it as it is.
  if (b.optBool("suppressLinkPreview").value_or(false))
    Sql(app.db, "UPDATE conversation_messages SET link_preview = NULL WHERE id = ?").bind(id).exec();
  App* appPtr = &app;
  // Builds the payload per recipient, because the reactions in it depend on the viewer; one shared
  // payload would show everybody the same person's view. The id is copied by an init capture, as a
  // structured binding cannot be captured directly before C++20.
  app.hub->send_to_group_each(
      conversation_group(c.id), "ConversationMessageUpdated",
      [appPtr, id = id](const QString& uid) { return QJsonArray{conversation_message_json(*appPtr, id, uid)}; });
  return Reply::json(conversation_message_json(app, id, ctx.userId));
}

Reply delete_message(Ctx& ctx) {
  App& app = ctx.app;
  const auto [c, id, m] = live_message(ctx);
  if (m.authorId != ctx.userId) forbidden("messages.operation_forbidden", "Only the author can delete a message.");
  // The row stays and is just marked, so replies to it can still show that their target was
  // deleted and its seq can still serve as a paging cursor.
  Sql(app.db, "UPDATE conversation_messages SET deleted_at = ? WHERE id = ?").bind(now_iso(), id).exec();
  app.hub->send_to_group(conversation_group(c.id), "ConversationMessageDeleted",
                         QJsonArray{QJsonObject{{"conversationId", c.id}, {"messageId", id}}});
  // The inbox entry may now show an earlier message. updated_at is left alone, so deleting does
  // not move the conversation up.
  emit_updated(app, c.id, c.members);
  return Reply::none();
}

Reply report_message(Ctx& ctx) {
  App& app = ctx.app;
  const auto [c, id, m] = live_message(ctx);
  if (m.authorId == ctx.userId) fail(400, "messages.self_report_forbidden", "You cannot report your own message.");
  const Body b = ctx.body();
  if (b.has("reason") && !b.raw().value("reason").isString()) invalid_field("reason", "The reason must be text.");
  const QString reason = b.optStr("reason").value_or(QString()).trimmed();
  if (reason.size() > kMaxReportReason)
    fail(400, "messages.report_reason_too_long", "The report reason must be 500 characters or fewer.",
         QJsonObject{{"maxLength", kMaxReportReason}});
  Sql ins(app.db,
          "INSERT OR IGNORE INTO conversation_message_reports (message_id, reporter_id, reason, created_at) "
          "VALUES (?, ?, ?, ?)");
  // A missing or blank reason is stored as NULL; a report needs no reason.
  ins.bind(id, ctx.userId, reason.isEmpty() ? QVariant() : QVariant(reason), now_iso()).exec();
  // An ignored insert changes no row, and that is read as an earlier report by the same person.
  if (ins.affected() == 0) fail(409, "messages.report_already_exists", "You have reported this message already.");
  return Reply::none();
}

}  // namespace

// Decides whether senderId may write to recipientId: a block in either direction refuses,
// friendship then allows, and otherwise the recipient's own setting decides. area becomes the
// prefix of the error code, so that each caller reports under its own name.
void check_direct_allowed(App& app, const QString& senderId, const QString& recipientId, const QString& area) {
  if (blocked_either_way(app, senderId, recipientId))
    forbidden(area + ".direct_message_blocked", "You cannot send direct messages to this person.");
  if (are_friends(app, senderId, recipientId)) return;
  Sql s(app.db, "SELECT allow_dm_non_friends FROM users WHERE id = ?");
  s.bind(recipientId).exec();
  if (s.next() && !s.b(0))
    forbidden(area + ".direct_message_disabled", "This person accepts direct messages from friends only.");
}

// Finds or creates the one-to-one conversation. created may be null; when given, it tells whether
// this call made the conversation.
QString open_direct_conversation(App& app, const QString& userId, const QString& targetId, bool* created) {
  require_user(app, targetId, "messages.user_unavailable");
  if (targetId == userId) fail(400, "messages.request_invalid", "You cannot message yourself.");
  // Comes before the lookup, so a block also stops an existing conversation from being opened this
  // way.
  if (blocked_either_way(app, userId, targetId))
    forbidden("messages.direct_message_blocked", "You cannot send direct messages to this person.");
  if (created) *created = false;
  const QString existing = direct_conversation_between(app, userId, targetId);
  // Returns before the recipient's setting is consulted: people who have a conversation can open
  // it again after the friendship ends. Sending is checked separately.
  if (!existing.isEmpty()) return existing;
  check_direct_allowed(app, userId, targetId);
  // No name and no owner, which sets direct conversations apart from groups in the later rights
  // checks.
  const QString id = create_conversation(app, "direct", {}, {}, {userId, targetId});
  emit_updated(app, id, {userId, targetId});
  if (created) *created = true;
  return id;
}

// Sends a text from outside the conversation routes. The content is stored as given, so the caller
// has it checked beforehand.
QJsonObject send_direct_message(App& app, const QString& userId, const QString& targetId, const QString& content) {
  const QString id = open_direct_conversation(app, userId, targetId);
  // Needed for a conversation that existed already, since open_direct_conversation returns that
  // one without asking whether the recipient accepts messages from non-friends.
  check_direct_allowed(app, userId, targetId);
  // Loaded after opening, so that a conversation created a moment ago has both members in the list
  // that events and notifications go to.
  return store_message(app, load_conversation(app, id, userId), userId, content, {}, {});
}

void register_conversation_routes(App& app) {
  app.router.add(Method::Get, "/conversations", [](Ctx& ctx) {
    // The join on the caller's membership is the access check here, and updated_at puts the most
    // recently active conversation first.
    Sql s(ctx.app.db,
          "SELECT c.id FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id AND m.user_id = ? "
          "ORDER BY c.updated_at DESC");
    s.bind(ctx.userId).exec();
    QJsonArray out;
    while (s.next()) out.append(conversation_json(ctx.app, s.s(0)));
    return Reply::json(out);
  });
  app.router.add(Method::Get, "/conversations/{conversationId}", [](Ctx& ctx) {
    // Must come first, because conversation_json would build the entry for anyone who knows the
    // id.
    require_conversation_member(ctx.app, ctx.param("conversationId"), ctx.userId);
    return Reply::json(conversation_json(ctx.app, ctx.param("conversationId")));
  });
  app.router.add(Method::Post, "/conversations/direct/{userId}", create_direct);
  app.router.add(Method::Post, "/conversations/group", create_group);
  app.router.add(Method::Post, "/conversations/{conversationId}/members", add_members);
  app.router.add(Method::Delete, "/conversations/{conversationId}/members/{userId}", remove_member);
  app.router.add(Method::Delete, "/conversations/{conversationId}/membership", leave);
  app.router.add(Method::Patch, "/conversations/{conversationId}", rename_group);
  app.router.add(Method::Get, "/conversations/{conversationId}/messages", list_messages);
  app.router.add(Method::Post, "/conversations/{conversationId}/messages", send_message);
  app.router.add(Method::Patch, "/conversations/{conversationId}/messages/{messageId}", edit_message);
  app.router.add(Method::Delete, "/conversations/{conversationId}/messages/{messageId}", delete_message);
  app.router.add(Method::Post, "/conversations/{conversationId}/messages/{messageId}/report", report_message);
}
