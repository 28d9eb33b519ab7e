/*
 * Serves the endpoints for servers and defines the helpers that create servers, categories and
 * channels and that add or remove members. Handlers for an existing server first load the caller's
 * Membership through require_member, check what it allows, write to the database and only then
 * tell clients through the hub. create_server makes several separate writes and opens no
 * transaction itself, so create wraps it in one.
 */
#include <QUuid>

#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/notify.h"
#include "model/perms.h"
#include "model/records.h"
#include "routes.h"
#include "servers/server_ops.h"

namespace {
QString new_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A missing name is treated like a blank one. Callers must store the returned value, since the
// checks apply to the trimmed name and not to the raw input.
QString checked_server_name(const Body& b) {
  const QString name = b.optStr("name").value_or(QString()).trimmed();
  if (name.isEmpty()) invalid_field("name", "A server name is required.", "moderation.server_name_required");
  if (name.size() > 100) invalid_field("name", "The server name must be at most 100 characters long.");
  check_name_characters("name", name);
  return name;
}
}  // namespace

// Does not fail when the insert would break a uniqueness constraint; the existing row then stays
// with its joined_at.
void add_member(App& app, const QString& serverId, const QString& userId) {
  Sql(app.db, "INSERT OR IGNORE INTO members (server_id, user_id, joined_at) VALUES (?, ?, ?)")
      .bind(serverId, userId, now_iso())
      .exec();
}

// The role rows go in the same transaction as the membership, so neither is left without the other
// and a user who joins again does not get old roles back. The hub is touched only after the
// commit, so a failed delete leaves the subscriptions as they were.
void remove_member(App& app, const QString& serverId, const QString& userId) {
  Tx tx(app.db);
  Sql(app.db, "DELETE FROM member_roles WHERE server_id = ? AND user_id = ?").bind(serverId, userId).exec();
  Sql(app.db, "DELETE FROM members WHERE server_id = ? AND user_id = ?").bind(serverId, userId).exec();
  tx.commit();
  app.hub->remove_user_from_group(userId, server_group(serverId));
  // Goes through all channels of the server, because leaving the server group does not by itself
  // end a subscription to a channel group.
  Sql ch(app.db, "SELECT id FROM channels WHERE server_id = ?");
  ch.bind(serverId).exec();
  while (ch.next()) app.hub->remove_user_from_group(userId, channel_group(ch.s(0)));
}

// The new category goes to the end: MAX(position) + 1, or 0 when the server has none, as MAX over
// no rows is NULL.
QString create_category(App& app, const QString& serverId, const QString& name) {
  const QString id = new_id();
  Sql(app.db,
      "INSERT INTO categories (id, server_id, name, position) "
      "VALUES (?, ?, ?, (SELECT COALESCE(MAX(position) + 1, 0) FROM categories WHERE server_id = ?))")
      .bind(id, serverId, name, serverId)
      .exec();
  return id;
}

QString create_channel(App& app, const QString& serverId, const QString& name, const QString& type,
                       const QString& categoryId, const QString& topic) {
  const QString id = new_id();
  // Positions count separately within each category. The comparison uses IS because category_id
  // may be NULL: with = the subquery would find no row for channels without a category, and each
  // of them would get position 0.
  Sql(app.db,
      "INSERT INTO channels (id, server_id, name, type, topic, category_id, position, created_at) VALUES "
      "(?, ?, ?, ?, ?, ?, (SELECT COALESCE(MAX(position) + 1, 0) FROM channels WHERE server_id = ? AND "
      "category_id IS ?), ?)")
      .bind(id, serverId, name, type, topic.isEmpty() ? QVariant() : QVariant(topic),
            categoryId.isEmpty() ? QVariant() : QVariant(categoryId), serverId,
            categoryId.isEmpty() ? QVariant() : QVariant(categoryId), now_iso())
      .exec();
  return id;
}

// The server row comes first, as the role, member, category and channel rows refer to its id. A
// caller should hold a transaction, or a failure halfway leaves a server without some of its
// parts.
QString create_server(App& app, const QString& ownerId, const QString& name) {
  const QString id = new_id();
  Sql(app.db, "INSERT INTO servers (id, name, owner_id, created_at) VALUES (?, ?, ?, ?)")
      .bind(id, name, ownerId, now_iso())
      .exec();
  Sql(app.db,
      "INSERT INTO roles (id, server_id, name, permissions, position, is_default, mentionable) VALUES (?, ?, "
      "'@everyone', ?, 0, 1, 0)")
      .bind(new_id(), id, kDefaultEveryonePermissions.join(','))
      .exec();
  // The owner needs a members row like anyone else: list_servers finds servers through that table.
  add_member(app, id, ownerId);
  const QString text = create_category(app, id, "Text channels");
  const QString voice = create_category(app, id, "Voice channels");
  // Both channels get position 0, since each is the first in its own category.
  create_channel(app, id, "general", "text", text);
  create_channel(app, id, "General", "voice", voice);
  return id;
}

namespace {

Reply list_servers(Ctx& ctx) {
  Sql s(
      ctx.app.db,
      "SELECT s.id FROM servers s JOIN members m ON m.server_id = s.id AND m.user_id = ? ORDER BY m.joined_at, s.name");
  s.bind(ctx.userId).exec();
  QJsonArray out;
  while (s.next()) out.append(server_json(ctx.app, load_membership(ctx.app, s.s(0), ctx.userId)));
  return Reply::json(out);
}

Reply create(Ctx& ctx) {
  const QString name = checked_server_name(ctx.body());
  // The name is checked before the transaction opens, so a bad request writes nothing.
  Tx tx(ctx.app.db);
  const QString id = create_server(ctx.app, ctx.userId, name);
  tx.commit();
  // Loads the membership just created, so the answer is built from stored data like that of the
  // GET route.
  return Reply::json(server_json(ctx.app, require_member(ctx.app, id, ctx.userId)), 201);
}

Reply update(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "ManageServerSettings");
  const QString name = checked_server_name(ctx.body());
  Sql(ctx.app.db, "UPDATE servers SET name = ? WHERE id = ?").bind(name, m.serverId).exec();
  emit_server_event(ctx.app, m.serverId, "ServerUpdated");
  return Reply::json(server_json(ctx.app, m));
}

Reply delete_server(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  if (!m.owner) forbidden("request.forbidden", "Only the owner can delete the server.");
  // Every member hears of it, also those whose clients have not joined the server's group.
  QStringList memberIds;
  // Read before the delete, because the rows that name the recipients are gone afterwards.
  Sql members(ctx.app.db, "SELECT user_id FROM members WHERE server_id = ?");
  members.bind(m.serverId).exec();
  while (members.next()) memberIds.append(members.s(0));
  Tx tx(ctx.app.db);
  // Rows that refer to the server go before the server row itself, and the transaction makes the
  // three deletes succeed or fail together.
  for (const char* sql : {"DELETE FROM member_roles WHERE server_id = ?", "DELETE FROM members WHERE server_id = ?",
                          "DELETE FROM servers WHERE id = ?"})
    Sql(ctx.app.db, sql).bind(m.serverId).exec();
  tx.commit();
  const QJsonArray args{QJsonObject{{"serverId", m.serverId}}};
  // Runs after the commit, so no client hears of a removal that did not happen. The message is
  // addressed to the user, not to the group.
  for (const QString& userId : memberIds) {
    ctx.app.hub->send_to_user(userId, "ServerRemoved", args);
    ctx.app.hub->remove_user_from_group(userId, server_group(m.serverId));
  }
  return Reply::none();
}

Reply leave(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  // Refused before anything is removed, so a server does not lose its owner this way.
  if (m.owner) fail(400, "moderation.owner_cannot_leave", "The server owner cannot leave the server.");
  remove_member(ctx.app, m.serverId, ctx.userId);
  // Sent after the removal, so a client that reloads the members on this event no longer finds the
  // one who left.
  emit_server_event(ctx.app, m.serverId, "ServerMembersChanged");
  return Reply::none();
}

Reply read_states(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  QJsonArray out;
  // Only text channels get a read state; other types, such as voice, are passed over.
  for (const QJsonValue& c : channels_json(ctx.app, m)) {
    const QJsonObject ch = c.toObject();
    if (ch.value("type").toString() == "text")
      out.append(read_state_json(ctx.app, ctx.userId, ch.value("id").toString()));
  }
  return Reply::json(out);
}

}  // namespace

void register_server_routes(App& app) {
  app.router.add(Method::Get, "/servers", list_servers);
  app.router.add(Method::Post, "/servers", create);
  app.router.add(Method::Get, "/servers/{serverId}", [](Ctx& ctx) {
    return Reply::json(server_json(ctx.app, require_member(ctx.app, ctx.param("serverId"), ctx.userId)));
  });
  app.router.add(Method::Patch, "/servers/{serverId}", update);
  app.router.add(Method::Delete, "/servers/{serverId}", delete_server);
  app.router.add(Method::Delete, "/servers/{serverId}/membership", leave);
  app.router.add(Method::Get, "/servers/{serverId}/read-states", read_states);
  // Any member may read the roles: require_member is the only check here, as in the GET route for
  // a single server.
  app.router.add(Method::Get, "/servers/{serverId}/roles", [](Ctx& ctx) {
    const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
    return Reply::json(roles_json(ctx.app, m.serverId));
  });
}
