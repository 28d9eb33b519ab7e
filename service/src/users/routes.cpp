#include "routes.h"
#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/notify.h"
#include "model/records.h"

void emit_profile(App& app, const QString& userId) {
  const QJsonObject me = session_user_json(app, userId);
  const QJsonArray args{QJsonObject{{"userId", userId},
                                    {"displayName", me.value("displayName")},
                                    {"avatarUrl", me.value("avatarUrl")},
                                    {"username", me.value("username")}}};
  Sql s(app.db, "SELECT server_id FROM members WHERE user_id = ?");
  s.bind(userId).exec();
  while (s.next()) app.hub->send_to_group(server_group(s.s(0)), "UserProfileUpdated", args);
  app.hub->send_to_user(userId, "UserProfileUpdated", args);
}

namespace {

Reply update_me(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  const auto displayName = b.optStr("displayName");
  const auto allowDm = b.optBool("allowDirectMessagesFromNonFriends");
  const auto status = b.optStr("status");
  if (displayName && (displayName->trimmed().isEmpty() || displayName->trimmed().size() > 64))
    invalid_field("displayName", "The display name must be 1 to 64 characters long.");
  if (displayName) check_name_characters("displayName", *displayName);
  static const QStringList statuses{"online", "idle", "dnd", "offline"};
  if (status && !statuses.contains(*status))
    invalid_field("status", "The status must be online, idle, dnd or offline.");

  Sql before(app.db, "SELECT status FROM users WHERE id = ?");
  before.bind(ctx.userId).exec();
  const QString oldStatus = before.next() ? before.s(0) : QString();
  if (displayName)
    Sql(app.db, "UPDATE users SET display_name = ? WHERE id = ?").bind(displayName->trimmed(), ctx.userId).exec();
  if (allowDm)
    Sql(app.db, "UPDATE users SET allow_dm_non_friends = ? WHERE id = ?").bind(*allowDm ? 1 : 0, ctx.userId).exec();
  if (status) Sql(app.db, "UPDATE users SET status = ? WHERE id = ?").bind(*status, ctx.userId).exec();
  if (displayName) emit_profile(app, ctx.userId);
  if (status && *status != oldStatus) emit_presence(app, ctx.userId);
  return Reply::json(session_user_json(app, ctx.userId));
}

Reply profile(Ctx& ctx) {
  App& app = ctx.app;
  const QString target = ctx.param("userId");
  if (!is_uuid(target)) not_found("request.not_found", "The user");
  Sql u(app.db, "SELECT 1 FROM users WHERE id = ?");
  u.bind(target).exec();
  if (!u.next()) not_found("request.not_found", "The user");
  QJsonObject out = user_brief_json(app, target);
  out.insert("isBot", false);
  out.insert("isCurrentUser", target == ctx.userId);
  QJsonArray mutualServers;
  Sql s(app.db,
        "SELECT s.id, s.name, s.icon_url FROM servers s JOIN members a ON a.server_id = s.id AND a.user_id = ? "
        "JOIN members b ON b.server_id = s.id AND b.user_id = ? ORDER BY s.name");
  s.bind(ctx.userId, target).exec();
  while (s.next())
    mutualServers.append(QJsonObject{
        {"id", s.s(0)}, {"name", s.s(1)}, {"iconUrl", s.v(2).isNull() ? QJsonValue() : QJsonValue(s.s(2))}});
  out.insert("mutualServers", mutualServers);
  out.insert("mutualFriends", QJsonArray());
  Sql dm(app.db,
         "SELECT c.id FROM conversations c JOIN conversation_members a ON a.conversation_id = c.id AND a.user_id = ? "
         "JOIN conversation_members b ON b.conversation_id = c.id AND b.user_id = ? WHERE c.type = 'direct' LIMIT 1");
  dm.bind(ctx.userId, target).exec();
  out.insert("directConversationId", dm.next() ? QJsonValue(dm.s(0)) : QJsonValue());
  return Reply::json(out);
}

}  // namespace

void register_user_routes(App& app) {
  app.router.add(Method::Get, "/users/me",
                 [](Ctx& ctx) { return Reply::json(session_user_json(ctx.app, ctx.userId)); });
  app.router.add(Method::Patch, "/users/me", update_me);
  app.router.add(Method::Get, "/users/me/emojis", [](Ctx&) { return Reply::json(QJsonArray()); });
  app.router.add(Method::Get, "/users/{userId}/profile", profile);
}
