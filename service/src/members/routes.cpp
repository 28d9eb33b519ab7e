/*
 * Lists a server's members, whole or page by page, and stores a member's own choice about being
 * mentioned. The handlers pass require_member with the serverId of the path and the caller's id
 * before they read or write anything. The paged listing returns a cursor that the client sends
 * back to get the next page.
 */
#include "routes.h"
#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/perms.h"
#include "model/records.h"

namespace {

// The cursor is the last username of the previous page, opaque to the client.
Reply directory(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  const int limit = ctx.queryInt("limit", 120, 1, 500);
  QString after;
  if (ctx.query.hasQueryItem("cursor")) {
    const auto raw = crypto::from_base64url(ctx.queryValue("cursor").toLatin1());
    // The prefix alone takes two characters, so a cursor needs at least one more byte for the
    // username.
    if (!raw || !raw->startsWith("u:") || raw->size() < 3)
      fail(400, "moderation.member_list_cursor_invalid", "The member list cursor is invalid.");
    after = QString::fromUtf8(raw->mid(2));
  }
  // One row more than asked for tells whether another page follows: with a limit of 120, 121 rows
  // mean yes, and the extra one is dropped.
  const QJsonArray page = members_json(ctx.app, m.serverId, after, limit + 1);
  QJsonArray members;
  for (int i = 0; i < page.size() && i < limit; ++i) members.append(page[i]);
  // Stays JSON null when no page follows.
  QJsonValue next;
  if (page.size() > limit)
    next =
        QString::fromLatin1(crypto::base64url("u:" + members.last().toObject().value("username").toString().toUtf8()));
  return Reply::json(QJsonObject{{"members", members}, {"nextCursor", next}});
}

Reply mention_preference(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  const auto enabled = ctx.body().optBool("mentionsEnabled");
  if (!enabled) invalid_field("mentionsEnabled", "The field 'mentionsEnabled' is required.");
  Sql(ctx.app.db, "UPDATE members SET mentions_enabled = ? WHERE server_id = ? AND user_id = ?")
      .bind(*enabled ? 1 : 0, m.serverId, ctx.userId)
      .exec();
  return Reply::json(QJsonObject{{"userId", ctx.userId}, {"mentionsEnabled", *enabled}});
}

}  // namespace

void register_member_routes(App& app) {
  app.router.add(Method::Get, "/servers/{serverId}/members", [](Ctx& ctx) {
    const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
    return Reply::json(members_json(ctx.app, m.serverId));
  });
  app.router.add(Method::Get, "/servers/{serverId}/members/directory", directory);
  app.router.add(Method::Put, "/servers/{serverId}/membership/mentions", mention_preference);
}
