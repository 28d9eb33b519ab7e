/*
 * Serves friendships, blocks, user search and private notes, and provides the lookups on users,
 * friends, blocks and direct conversations that the conversation code relies on too. A friendship
 * is one row that starts as pending and is then accepted, marked rejected or deleted; a block is a
 * separate, one-way row that removes the friendship. Handlers check the other user and the present
 * relation, write to the database, and then send events to both sides so that their clients
 * refresh.
 */
#include <QUuid>

#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/notify.h"
#include "model/records.h"
#include "notifications/notifications.h"
#include "routes.h"
#include "social/social.h"

namespace {

// Collects what the friends panel shows in one answer: friends, open requests both ways, and
// blocks both ways. Rejected requests are left out.
Reply overview(Ctx& ctx) {
  App& app = ctx.app;
  const QString me = ctx.userId;
  QJsonArray friends, incoming, outgoing, blocked, blockedBy;
  Sql f(app.db,
        "SELECT id, requester_id, addressee_id, status, created_at, accepted_at FROM friendships "
        "WHERE (requester_id = ? OR addressee_id = ?) AND status IN ('accepted', 'pending') ORDER BY created_at");
  f.bind(me, me).exec();
  while (f.next()) {
    // The caller can stand on either side of the row, so the other person is whichever id is not
    // theirs.
    const QString other = f.s(1) == me ? f.s(2) : f.s(1);
    const QJsonObject user = user_brief_json(app, other);
    if (f.s(3) == "accepted") {
      QJsonObject e = user;
      const QString dm = direct_conversation_between(app, me, other);
      e.insert("directConversationId", dm.isEmpty() ? QJsonValue() : QJsonValue(dm));
      // Falls back to the time of the request when no acceptance time was stored.
      e.insert("friendsSince", f.v(5).isNull() ? f.s(4) : f.s(5));
      friends.append(e);
    } else {
      (f.s(1) == me ? outgoing : incoming)
          .append(QJsonObject{{"friendshipId", f.s(0)}, {"createdAt", f.s(4)}, {"user", user}});
    }
  }
  // Runs one of the two block queries below. Both take the caller as their single parameter and
  // return the other user's id and the date, in that order.
  auto blocks = [&](const char* sql, QJsonArray& out) {
    Sql b(app.db, sql);
    b.bind(me).exec();
    while (b.next()) {
      const QJsonObject u = user_brief_json(app, b.s(0));
      out.append(QJsonObject{{"userId", b.s(0)},
                             {"username", u.value("username")},
                             {"displayName", u.value("displayName")},
                             {"avatarUrl", u.value("avatarUrl")},
                             {"blockedAt", b.s(1)}});
    }
  };
  blocks("SELECT blocked_id, created_at FROM blocks WHERE blocker_id = ?", blocked);
  blocks("SELECT blocker_id, created_at FROM blocks WHERE blocked_id = ?", blockedBy);
  return Reply::json(QJsonObject{{"friends", friends},
                                 {"incomingRequests", incoming},
                                 {"outgoingRequests", outgoing},
                                 {"blockedUsers", blocked},
                                 {"blockedByUsers", blockedBy}});
}

// The latest request or friendship between two users, either direction.
struct Friendship {
  QString id;
  QString requester;
  QString addressee;
  QString status;  // pending, accepted, rejected
};

// The pair is bound in both orders, so it does not matter who asked whom. If several rows exist
// the newest decides, and an older rejected one does not hide a later request.
std::optional<Friendship> friendship_between(App& app, const QString& a, const QString& b) {
  Sql s(app.db,
        "SELECT id, requester_id, addressee_id, status FROM friendships WHERE (requester_id = ? AND addressee_id = ?) "
        "OR (requester_id = ? AND addressee_id = ?) ORDER BY created_at DESC LIMIT 1");
  s.bind(a, b, b, a).exec();
  if (!s.next()) return std::nullopt;
  return Friendship{s.s(0), s.s(1), s.s(2), s.s(3)};
}

// Loads a request while it is still open. One that was answered already is not found, so a second
// accept or reject cannot change the outcome.
Friendship request_of(App& app, const QString& requestId) {
  if (!is_uuid(requestId)) not_found("friends.request_not_found", "The friend request");
  Sql s(app.db, "SELECT id, requester_id, addressee_id, status FROM friendships WHERE id = ?");
  s.bind(requestId).exec();
  if (!s.next() || s.s(3) != "pending") not_found("friends.request_not_found", "The friend request");
  return Friendship{s.s(0), s.s(1), s.s(2), s.s(3)};
}

// The side of a request the caller must be on: the addressee accepts or rejects, the requester
// withdraws.
enum class Side { Requester, Addressee };

// A pending request the caller answers (addressee) or withdraws (requester); the other side is
// refused, strangers do not see it.
Friendship request_for(Ctx& ctx, Side side) {
  const Friendship f = request_of(ctx.app, ctx.param("requestId"));
  // For Side::Addressee with a request from A to B, mine is B and theirs is A: B goes on, A is
  // told that only the addressee can answer, and C gets not found as if the request did not exist.
  const QString& mine = side == Side::Addressee ? f.addressee : f.requester;
  const QString& theirs = side == Side::Addressee ? f.requester : f.addressee;
  if (mine == ctx.userId) return f;
  if (theirs == ctx.userId)
    forbidden("friends.operation_forbidden", side == Side::Addressee ? "Only the addressee can answer a request."
                                                                     : "Only the sender can withdraw a request.");
  not_found("friends.request_not_found", "The friend request");
}

QString display_name(App& app, const QString& userId) {
  return user_brief_json(app, userId).value("displayName").toString();
}

// Reads the other user from the body for requests and blocks. It must be an existing user and not
// the caller, so the handlers need not test for a relation with oneself.
QString target_of(Ctx& ctx) {
  const QString target = ctx.body().str("targetUserId", "friends.target_user_invalid");
  require_user(ctx.app, target, "friends.user_not_found");
  if (target == ctx.userId) fail(400, "friends.target_user_invalid", "You cannot do this with yourself.");
  return target;
}

Reply send_request(Ctx& ctx) {
  App& app = ctx.app;
  const QString target = target_of(ctx);
  // Tested first, so a block in either direction gives the same error whatever else exists between
  // the two.
  if (blocked_either_way(app, ctx.userId, target))
    forbidden("friends.request_blocked", "A block between you stops friend requests.");
  // Accepted and pending rows stop here, with a different error for each side of a pending one. A
  // rejected row falls through: either person may ask again.
  if (const auto f = friendship_between(app, ctx.userId, target)) {
    if (f->status == "accepted") fail(409, "friends.already_friends", "You are friends already.");
    if (f->status == "pending" && f->requester == ctx.userId)
      fail(409, "friends.request_exists", "Your friend request is waiting for an answer.");
    if (f->status == "pending")
      fail(409, "friends.request_incoming", "This person has sent you a friend request; accept it instead.");
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The old row goes and the new one comes in a single transaction, so the pair is not left with
  // neither.
  Tx tx(app.db);
  // An earlier rejected request makes way for the new one.
  Sql(app.db,
      "DELETE FROM friendships WHERE status = 'rejected' AND ((requester_id = ? AND addressee_id = ?) OR "
      "(requester_id = ? AND addressee_id = ?))")
      .bind(ctx.userId, target, target, ctx.userId)
      .exec();
  Sql(app.db,
      "INSERT INTO friendships (id, requester_id, addressee_id, status, created_at) VALUES (?, ?, ?, 'pending', ?)")
      .bind(id, ctx.userId, target, now_iso())
      .exec();
  tx.commit();
  notify_user(app,
              {target,
               "friend_request_received",
               ctx.userId,
               {},
               {},
               {},
               QStringLiteral("%1 sent you a friend request").arg(display_name(app, ctx.userId)),
               QStringLiteral("Answer it in the friends panel.")},
              friendship_link(id));
  // Goes to both, so the sender's other open clients show the request as well.
  emit_friendship_updated(app, ctx.userId, target);
  return Reply::json(QJsonObject{{"friendshipId", id}, {"status", "pending"}}, 201);
}

Reply accept_request(Ctx& ctx) {
  App& app = ctx.app;
  const Friendship f = request_for(ctx, Side::Addressee);
  // Checked again at this point because the request may be older than the block.
  if (blocked_either_way(app, f.requester, f.addressee))
    forbidden("friends.request_blocked", "A block between you stops friend requests.");
  // Sets accepted_at, which the friends list reports as friendsSince.
  Sql(app.db, "UPDATE friendships SET status = 'accepted', accepted_at = ? WHERE id = ?").bind(now_iso(), f.id).exec();
  // Tells the requester, as the caller is the addressee and knows.
  notify_user(app,
              {f.requester,
               "friend_request_accepted",
               ctx.userId,
               {},
               {},
               {},
               QStringLiteral("%1 accepted your friend request").arg(display_name(app, ctx.userId)),
               QStringLiteral("You can message each other now.")},
              friendship_link(f.id));
  emit_friendship_updated(app, f.requester, f.addressee);
  // Both sides see each other's presence from now on.
  emit_presence(app, f.requester);
  emit_presence(app, f.addressee);
  return Reply::json(QJsonObject{{"friendshipId", f.id}, {"status", "accepted"}});
}

Reply reject_request(Ctx& ctx) {
  App& app = ctx.app;
  const Friendship f = request_for(ctx, Side::Addressee);
  // The row is kept as rejected, so search can show that state until a new request replaces it.
  // Both sides get the update event, but the requester gets no notification.
  Sql(app.db, "UPDATE friendships SET status = 'rejected' WHERE id = ?").bind(f.id).exec();
  emit_friendship_updated(app, f.requester, f.addressee);
  return Reply::none();
}

Reply cancel_request(Ctx& ctx) {
  App& app = ctx.app;
  const Friendship f = request_for(ctx, Side::Requester);
  // Deleted rather than marked: a withdrawn request leaves no state behind, and search shows none
  // again.
  Sql(app.db, "DELETE FROM friendships WHERE id = ?").bind(f.id).exec();
  emit_friendship_updated(app, f.requester, f.addressee);
  return Reply::none();
}

// Each side receives the id of the other one, the person to take off their list.
void send_removed(App& app, const QString& a, const QString& b) {
  app.hub->send_to_user(a, "FriendshipRemoved", QJsonArray{QJsonObject{{"userId", b}}});
  app.hub->send_to_user(b, "FriendshipRemoved", QJsonArray{QJsonObject{{"userId", a}}});
}

Reply remove_friend(Ctx& ctx) {
  App& app = ctx.app;
  const QString other = ctx.param("userId");
  // The friendship must be accepted; a pending request is not removed here but through cancel or
  // reject.
  if (!is_uuid(other) || !are_friends(app, ctx.userId, other)) not_found("friends.friend_not_found", "The friend");
  // Nothing but the friendship goes. The direct conversation stays, and sending in it is then
  // subject to the other person's setting for non-friends.
  Sql(app.db,
      "DELETE FROM friendships WHERE status = 'accepted' AND ((requester_id = ? AND addressee_id = ?) OR "
      "(requester_id = ? AND addressee_id = ?))")
      .bind(ctx.userId, other, other, ctx.userId)
      .exec();
  send_removed(app, ctx.userId, other);
  return Reply::none();
}

Reply block(Ctx& ctx) {
  App& app = ctx.app;
  const QString target = target_of(ctx);
  // Has to be read before the delete below, which would make the answer false and lose the
  // FriendshipRemoved events.
  const bool wereFriends = are_friends(app, ctx.userId, target);
  Tx tx(app.db);
  // When the insert is ignored because the block is there already, the earlier row and its date
  // stay and the call still succeeds.
  Sql(app.db, "INSERT OR IGNORE INTO blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)")
      .bind(ctx.userId, target, now_iso())
      .exec();
  // A block ends the friendship and any open request, both ways.
  Sql(app.db,
      "DELETE FROM friendships WHERE (requester_id = ? AND addressee_id = ?) OR (requester_id = ? AND addressee_id = "
      "?)")
      .bind(ctx.userId, target, target, ctx.userId)
      .exec();
  tx.commit();
  if (wereFriends) send_removed(app, ctx.userId, target);
  emit_block_updated(app, ctx.userId, target);
  return Reply::json(QJsonObject{{"userId", target}, {"blocked", true}}, 201);
}

Reply unblock(Ctx& ctx) {
  App& app = ctx.app;
  const QString target = ctx.param("userId");
  if (!is_uuid(target)) not_found("friends.block_not_found", "The block");
  // Removes the caller's own block alone. If the other person has blocked the caller too,
  // blocked_either_way stays true. The friendship that the block ended does not come back.
  Sql d(app.db, "DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?");
  d.bind(ctx.userId, target).exec();
  if (d.affected() == 0) not_found("friends.block_not_found", "The block");
  emit_block_updated(app, ctx.userId, target);
  return Reply::none();
}

// Makes the typed text match literally inside LIKE, anywhere in the name. The backslash is escaped
// first; done last, it would double the ones added for the wildcards. The input a_b becomes
// %a\_b%.
QString like_pattern(const QString& q) {
  QString escaped = q;
  escaped.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_");
  return "%" + escaped + "%";
}

// Finds other users by username or display name and adds how they stand to the caller, so a client
// can offer the right action. At most 20 are returned.
Reply search(Ctx& ctx) {
  App& app = ctx.app;
  const QString q = ctx.queryValue("q").trimmed();
  // Both limits apply to the trimmed text: 2 to 64 units are accepted.
  if (q.size() < 2) fail(400, "friends.search_query_too_short", "Type at least 2 characters.");
  if (q.size() > 64) fail(400, "friends.search_query_too_long", "The search text is too long.");
  Sql s(app.db,
        "SELECT id FROM users WHERE id <> ? AND (username LIKE ? ESCAPE '\\' OR display_name LIKE ? ESCAPE '\\') "
        "ORDER BY username LIMIT 20");
  const QString pattern = like_pattern(q);
  s.bind(ctx.userId, pattern, pattern).exec();
  QJsonArray out;
  while (s.next()) {
    const QString other = s.s(0);
    QJsonObject r = user_brief_json(app, other);
    QString state = "none";
    // Filled for pending requests alone, where a client needs the id to accept, reject or
    // withdraw.
    QJsonValue friendshipId;
    // A block outranks the rest. The person is still listed, marked as blocked, whichever of the
    // two set it.
    if (blocked_either_way(app, ctx.userId, other)) {
      state = "blocked";
    } else if (const auto f = friendship_between(app, ctx.userId, other)) {
      if (f->status == "accepted")
        state = "friends";
      else if (f->status == "rejected")
        state = "rejected";
      else {
        state = f->requester == ctx.userId ? "outgoing" : "incoming";
        friendshipId = f->id;
      }
    }
    r.insert("relationshipState", state);
    r.insert("friendshipId", friendshipId);
    out.append(r);
  }
  return Reply::json(out);
}

constexpr int kMaxNote = 512;

// Unlike target_of it reads the path and does not refuse the caller's own id, so a note about
// oneself is possible.
QString note_target(Ctx& ctx) {
  const QString target = ctx.param("userId");
  require_user(ctx.app, target, "request.not_found");
  return target;
}

Reply get_note(Ctx& ctx) {
  const QString target = note_target(ctx);
  // Filtered by the caller as owner, so a note is shown to its writer and not to the person it is
  // about. No row gives a null content.
  Sql s(ctx.app.db, "SELECT content FROM user_notes WHERE owner_id = ? AND target_id = ?");
  s.bind(ctx.userId, target).exec();
  return Reply::json(QJsonObject{{"content", s.next() ? QJsonValue(s.s(0)) : QJsonValue()}});
}

Reply put_note(Ctx& ctx) {
  App& app = ctx.app;
  const QString target = note_target(ctx);
  const Body b = ctx.body();
  if (b.has("content") && !b.raw().value("content").isString()) invalid_field("content", "The note must be text.");
  const QString content = b.optStr("content").value_or(QString()).trimmed();
  if (content.size() > kMaxNote)
    fail(400, "request.validation_failed", QStringLiteral("A note holds at most %1 characters.").arg(kMaxNote),
         QJsonObject{{"maxLength", kMaxNote}});
  // Blank text, or no content at all, deletes the note, so that reading it afterwards gives null
  // and not an empty string. Deleting one that is not there succeeds too.
  if (content.isEmpty()) {
    Sql(app.db, "DELETE FROM user_notes WHERE owner_id = ? AND target_id = ?").bind(ctx.userId, target).exec();
    return Reply::json(QJsonObject{{"content", QJsonValue()}});
  }
  // Creates or overwrites in one statement, keeping a single note per owner and target.
  Sql(app.db,
      "INSERT INTO user_notes (owner_id, target_id, content, updated_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (owner_id, target_id) DO UPDATE SET content = excluded.content, updated_at = excluded.updated_at")
      .bind(ctx.userId, target, content, now_iso())
      .exec();
  return Reply::json(QJsonObject{{"content", content}});
}

}  // namespace

// The gate for access to a conversation. A malformed id, an unknown one and one the user is not in
// give the same error, so an outsider cannot find out which ids exist.
void require_conversation_member(App& app, const QString& id, const QString& userId) {
  if (!is_uuid(id)) not_found("voice.conversation_not_found", "The conversation");
  Sql s(app.db, "SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?");
  s.bind(id, userId).exec();
  if (!s.next()) not_found("voice.conversation_not_found", "The conversation");
}

// Judges by the newest row between the two; a pending or rejected one does not count as
// friendship. Blocks are not looked at, so callers that care test them separately.
bool are_friends(App& app, const QString& a, const QString& b) {
  const auto f = friendship_between(app, a, b);
  return f && f->status == "accepted";
}

// Symmetric: swapping a and b gives the same answer, and it does not tell who blocked whom.
bool blocked_either_way(App& app, const QString& a, const QString& b) {
  Sql s(app.db,
        "SELECT 1 FROM blocks WHERE (blocker_id = ? AND blocked_id = ?) OR (blocker_id = ? AND blocked_id = ?)");
  s.bind(a, b, b, a).exec();
  return s.next();
}

// Fails the request unless the user exists. The caller chooses the error code, so the same check
// can answer for friends, messages and notes.
void require_user(App& app, const QString& userId, const QString& code) {
  if (!is_uuid(userId)) not_found(code, "The user");
  Sql s(app.db, "SELECT 1 FROM users WHERE id = ?");
  s.bind(userId).exec();
  if (!s.next()) not_found(code, "The user");
}

// Joins the members table twice, once for each person, to find a conversation that has both. The
// type test keeps out groups they share. Empty when they have no direct conversation.
QString direct_conversation_between(App& app, const QString& a, const QString& b) {
  Sql dm(app.db,
         "SELECT c.id FROM conversations c JOIN conversation_members x ON x.conversation_id = c.id AND x.user_id = ? "
         "JOIN conversation_members y ON y.conversation_id = c.id AND y.user_id = ? WHERE c.type = 'direct' LIMIT 1");
  dm.bind(a, b).exec();
  return dm.next() ? dm.s(0) : QString();
}

// Both get the same payload: the id of their direct conversation or null. It does not say what
// changed, so a client has to reload the friends overview.
void emit_friendship_updated(App& app, const QString& a, const QString& b) {
  const QString dm = direct_conversation_between(app, a, b);
  const QJsonArray args{QJsonObject{{"directConversationId", dm.isEmpty() ? QJsonValue() : QJsonValue(dm)}}};
  app.hub->send_to_user(a, "FriendshipUpdated", args);
  app.hub->send_to_user(b, "FriendshipUpdated", args);
}

// Sent for blocking and unblocking alike, with the other person's id, so the receiver has to look
// up which of the two happened.
void emit_block_updated(App& app, const QString& a, const QString& b) {
  app.hub->send_to_user(a, "UserBlockUpdated", QJsonArray{QJsonObject{{"userId", b}}});
  app.hub->send_to_user(b, "UserBlockUpdated", QJsonArray{QJsonObject{{"userId", a}}});
}

// The names in braces must match what the handlers read with ctx.param: requestId in request_for,
// userId in the others.
void register_social_routes(App& app) {
  app.router.add(Method::Get, "/friends", overview);
  app.router.add(Method::Get, "/friends/search", search);
  app.router.add(Method::Post, "/friends/requests", send_request);
  app.router.add(Method::Post, "/friends/requests/{requestId}/accept", accept_request);
  app.router.add(Method::Post, "/friends/requests/{requestId}/reject", reject_request);
  app.router.add(Method::Delete, "/friends/requests/{requestId}", cancel_request);
  app.router.add(Method::Delete, "/friends/{userId}", remove_friend);
  app.router.add(Method::Post, "/friends/blocks", block);
  app.router.add(Method::Delete, "/friends/blocks/{userId}", unblock);
  app.router.add(Method::Get, "/users/{userId}/note", get_note);
  app.router.add(Method::Put, "/users/{userId}/note", put_note);
}
