/*
 * Serves the signed-in user's own account and the profile view of a given user. An account change
 * is checked field by field, written with a separate UPDATE for each field sent, and then
 * broadcast, with the events and the reply following the writes. The profile reply is put together
 * from separate queries for shared servers, shared friends, the friendship date and the direct
 * conversation. emit_profile sits outside the unnamed namespace, so other sources can send the
 * same event.
 */
#include "routes.h"
#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/notify.h"
#include "model/records.h"
#include "social/social.h"

// Builds the payload from what session_user_json returns, so call it after the change has been
// written.
void emit_profile(App& app, const QString& userId) {
  const QJsonObject me = session_user_json(app, userId);
  const QJsonArray args{QJsonObject{{"userId", userId},
                                    {"displayName", me.value("displayName")},
                                    {"avatarUrl", me.value("avatarUrl")},
                                    {"username", me.value("username")}}};
  Sql s(app.db, "SELECT server_id FROM members WHERE user_id = ?");
  s.bind(userId).exec();
  while (s.next()) app.hub->send_to_group(server_group(s.s(0)), "UserProfileUpdated", args);
  // Reaches the user directly, even when they belong to no server and the loop sent nothing.
  app.hub->send_to_user(userId, "UserProfileUpdated", args);
}

namespace {

Reply update_me(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  const auto displayName = b.optStr("displayName");
  const auto allowDm = b.optBool("allowDirectMessagesFromNonFriends");
  const auto status = b.optStr("status");
  // The length is taken after trimming, as the stored value is: "  Ada  " counts as 3 and is saved
  // as "Ada". QString counts UTF-16 units, so a character outside the basic plane uses two of the
  // 64.
  if (displayName && (displayName->trimmed().isEmpty() || displayName->trimmed().size() > 64))
    invalid_field("displayName", "The display name must be 1 to 64 characters long.");
  if (displayName) check_name_characters("displayName", *displayName);
  static const QStringList statuses{"online", "idle", "dnd", "offline"};
  if (status && !statuses.contains(*status))
    invalid_field("status", "The status must be online, idle, dnd or offline.");

  // Read before the UPDATE below; afterwards the old and new status would be equal and no presence
  // event would go out.
  Sql before(app.db, "SELECT status FROM users WHERE id = ?");
  before.bind(ctx.userId).exec();
  const QString oldStatus = before.next() ? before.s(0) : QString();
  if (displayName)
    Sql(app.db, "UPDATE users SET display_name = ? WHERE id = ?").bind(displayName->trimmed(), ctx.userId).exec();
  if (allowDm)
    Sql(app.db, "UPDATE users SET allow_dm_non_friends = ? WHERE id = ?").bind(*allowDm ? 1 : 0, ctx.userId).exec();
  if (status) Sql(app.db, "UPDATE users SET status = ? WHERE id = ?").bind(*status, ctx.userId).exec();
  // Sent whenever a name was supplied, even an unchanged one, while presence is sent only for a
  // real change of status.
  if (displayName) emit_profile(app, ctx.userId);
  if (status && *status != oldStatus) emit_presence(app, ctx.userId);
  return Reply::json(session_user_json(app, ctx.userId));
}

// For another user the servers and friends both share; for the user themself their own.
Reply profile(Ctx& ctx) {
  App& app = ctx.app;
  const QString target = ctx.param("userId");
  require_user(app, target, "request.not_found");
  const bool self = target == ctx.userId;
  QJsonObject out = user_brief_json(app, target);
  out.insert("isBot", false);
  out.insert("isCurrentUser", self);
  QJsonArray mutualServers;
  // When both ids are the same user, the two joins match the same membership row, which gives that
  // user's own servers.
  Sql s(app.db,
        "SELECT s.id, s.name, s.icon_url, (SELECT COUNT(*) FROM members c WHERE c.server_id = s.id) FROM servers s "
        "JOIN members a ON a.server_id = s.id AND a.user_id = ? JOIN members b ON b.server_id = s.id AND b.user_id = ? "
        "ORDER BY s.name");
  s.bind(ctx.userId, target).exec();
  while (s.next())
    mutualServers.append(QJsonObject{{"serverId", s.s(0)},
                                     {"name", s.s(1)},
                                     {"iconUrl", s.v(2).isNull() ? QJsonValue() : QJsonValue(s.s(2))},
                                     {"memberCount", s.i(3)}});
  out.insert("mutualServers", mutualServers);
  // A friendship is matched from either side, so the CASE picks whichever end is not the given
  // user.
  const QString friendsOf =
      "SELECT CASE WHEN requester_id = ? THEN addressee_id ELSE requester_id END AS uid FROM friendships "
      "WHERE status = 'accepted' AND (requester_id = ? OR addressee_id = ?)";
  Sql f(app.db, "SELECT a.uid FROM (" + friendsOf + ") a JOIN (" + friendsOf +
                    ") b ON a.uid = b.uid JOIN users u ON u.id = a.uid ORDER BY u.display_name");
  // The subquery appears twice with three placeholders each, so each id is bound three times, in
  // that order.
  f.bind(ctx.userId, ctx.userId, ctx.userId, target, target, target).exec();
  QJsonArray mutualFriends;
  while (f.next()) {
    const QJsonObject u = user_brief_json(app, f.s(0));
    mutualFriends.append(QJsonObject{{"userId", f.s(0)},
                                     {"displayName", u.value("displayName")},
                                     {"username", u.value("username")},
                                     {"avatarUrl", u.value("avatarUrl")}});
  }
  out.insert("mutualFriends", mutualFriends);
  // Stays null for the user themself and for non-friends; isFriend is derived from that.
  QJsonValue since;
  if (!self) {
    Sql fs(app.db,
           "SELECT accepted_at, created_at FROM friendships WHERE status = 'accepted' AND "
           "((requester_id = ? AND addressee_id = ?) OR (requester_id = ? AND addressee_id = ?))");
    fs.bind(ctx.userId, target, target, ctx.userId).exec();
    // Falls back to the creation time when no acceptance time is stored, so an accepted friendship
    // still yields a non-null value.
    if (fs.next()) since = fs.v(0).isNull() ? fs.s(1) : fs.s(0);
  }
  out.insert("isFriend", !since.isNull());
  out.insert("friendsSince", since);
  const QString dm = self ? QString() : direct_conversation_between(app, ctx.userId, target);
  out.insert("directConversationId", dm.isEmpty() ? QJsonValue() : QJsonValue(dm));
  return Reply::json(out);
}

}  // namespace

void register_user_routes(App& app) {
  app.router.add(Method::Get, "/users/me",
                 [](Ctx& ctx) { return Reply::json(session_user_json(ctx.app, ctx.userId)); });
  app.router.add(Method::Patch, "/users/me", update_me);
  app.router.add(Method::Get, "/users/{userId}/profile", profile);
}
