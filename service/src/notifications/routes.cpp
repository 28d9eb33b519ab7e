/*
 * Serves the signed-in user's notifications over HTTP: a paged list, the unread count, counts per
 * channel, and marking as read. Each query here is bound to ctx.userId, so an id belonging to
 * someone else behaves like one that does not exist. Marking commits its updates first, then
 * pushes fresh counts to the user and returns the unread count.
 */
#include "routes.h"
#include "core/app.h"
#include "core/db.h"
#include "notifications/notifications.h"

namespace {

// Newest first; `before` (a notification id) continues after that entry, ties broken by id.
Reply list(Ctx& ctx) {
  const int limit = ctx.queryInt("limit", 50, 1, 200);
  const QString before = ctx.queryValue("before");
  QString createdAt;
  if (!before.isEmpty()) {
    // The cursor is an id, but paging sorts by time, so its created_at is looked up first.
    Sql c(ctx.app.db, "SELECT created_at FROM notifications WHERE id = ? AND user_id = ?");
    c.bind(before, ctx.userId).exec();
    if (!c.next()) fail(400, "request.validation_failed", "The paging cursor names no notification of yours.");
    createdAt = c.s(0);
  }
  // Both sort keys are in the condition. After a cursor with time T and id m, an entry at T with
  // id k still follows, while one at T with id p was already shown. With created_at < ? alone, k
  // would be skipped.
  Sql s(ctx.app.db, before.isEmpty()
                        ? "SELECT id FROM notifications WHERE user_id = ? ORDER BY created_at DESC, id DESC LIMIT ?"
                        : "SELECT id FROM notifications WHERE user_id = ? AND (created_at < ? OR (created_at = ? AND "
                          "id < ?)) ORDER BY created_at DESC, id DESC LIMIT ?");
  // One row more than asked for is fetched, to learn whether another page exists without a second
  // query.
  if (before.isEmpty())
    s.bind(ctx.userId, limit + 1);
  else
    s.bind(ctx.userId, createdAt, createdAt, before, limit + 1);
  s.exec();
  QJsonArray out;
  bool hasMore = false;
  while (s.next()) {
    // With limit 3 and a fourth row found, three entries are returned and the fourth only sets
    // hasMore.
    if (out.size() == limit) {
      hasMore = true;
      break;
    }
    out.append(notification_json(ctx.app, s.s(0)));
  }
  // The cursor is the last entry returned, not the extra row, which would otherwise be missing
  // from both pages.
  const QJsonValue nextCursor = hasMore ? out.last().toObject().value("id") : QJsonValue();
  return Reply::json(QJsonObject{{"notifications", out}, {"hasMore", hasMore}, {"nextCursor", nextCursor}});
}

// The selectors add up: a body may name ids, a channel and a conversation at once, and each runs
// its own update.
Reply mark_read(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  const QJsonArray ids = b.array("notificationIds");
  const auto channelId = b.optStr("channelId");
  const auto conversationId = b.optStr("conversationId");
  const bool all = b.optBool("markAll").value_or(false);
  if (ids.isEmpty() && !channelId && !conversationId && !all)
    fail(400, "request.validation_failed", "Name notificationIds, channelId, conversationId or markAll.");
  const QString now = now_iso();
  Tx tx(app.db);
  for (const QJsonValue& v : ids) {
    if (!v.isString()) invalid_field("notificationIds", "Notification ids must be strings.");
    // The read_at IS NULL condition keeps the first reading time when an entry is marked again.
    Sql(app.db, "UPDATE notifications SET read_at = ? WHERE id = ? AND user_id = ? AND read_at IS NULL")
        .bind(now, v.toString(), ctx.userId)
        .exec();
  }
  if (channelId)
    Sql(app.db, "UPDATE notifications SET read_at = ? WHERE channel_id = ? AND user_id = ? AND read_at IS NULL")
        .bind(now, *channelId, ctx.userId)
        .exec();
  if (conversationId)
    Sql(app.db, "UPDATE notifications SET read_at = ? WHERE conversation_id = ? AND user_id = ? AND read_at IS NULL")
        .bind(now, *conversationId, ctx.userId)
        .exec();
  if (all)
    Sql(app.db, "UPDATE notifications SET read_at = ? WHERE user_id = ? AND read_at IS NULL")
        .bind(now, ctx.userId)
        .exec();
  tx.commit();
  // This follows the commit, so the pushed counts and the returned one include the updates above.
  emit_notification_counts(app, ctx.userId);
  return Reply::json(QJsonObject{{"unreadCount", unread_notification_count(app, ctx.userId)}});
}

}  // namespace

void register_notification_routes(App& app) {
  app.router.add(Method::Get, "/notifications", list);
  app.router.add(Method::Get, "/notifications/unread-count", [](Ctx& ctx) {
    return Reply::json(QJsonObject{{"unreadCount", unread_notification_count(ctx.app, ctx.userId)}});
  });
  app.router.add(Method::Get, "/notifications/channel-tag-counts", [](Ctx& ctx) {
    return Reply::json(QJsonObject{{"channelTagCounts", channel_tag_counts(ctx.app, ctx.userId)}});
  });
  app.router.add(Method::Post, "/notifications/read", mark_read);
}
