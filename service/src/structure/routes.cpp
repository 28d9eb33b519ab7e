#include "routes.h"
#include "core/app.h"
#include "core/db.h"
#include "model/notify.h"
#include "model/perms.h"
#include "model/records.h"
#include "servers/server_ops.h"

namespace {

QString checked_name(const Body& b, int max = 100) {
  const QString name = b.optStr("name").value_or(QString()).trimmed();
  if (name.isEmpty()) invalid_field("name", "A name is required.");
  if (name.size() > max) invalid_field("name", QStringLiteral("The name must be at most %1 characters long.").arg(max));
  check_name_characters("name", name);
  return name;
}

QVariant checked_topic(const Body& b) {
  const QString topic = b.optStr("topic").value_or(QString()).trimmed();
  if (topic.size() > 1024) invalid_field("topic", "The topic must be at most 1024 characters long.");
  return topic.isEmpty() ? QVariant() : QVariant(topic);
}

void require_in_server(App& app, const char* table, const QString& id, const QString& serverId, const QString& what) {
  if (!is_uuid(id))
    not_found(QString::fromLatin1(table) == "channels" ? "messages.channel_not_found" : "request.not_found", what);
  Sql s(app.db, QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND server_id = ?").arg(QLatin1String(table)));
  s.bind(id, serverId).exec();
  if (!s.next())
    not_found(QString::fromLatin1(table) == "channels" ? "messages.channel_not_found" : "request.not_found", what);
}

Reply create_channel_route(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "CreateChannels");
  const Body b = ctx.body();
  const QString name = checked_name(b);
  const QString type = b.optStr("type").value_or("text");
  if (type != "text" && type != "voice") invalid_field("type", "The channel type must be text or voice.");
  const QString categoryId = b.optStr("categoryId").value_or(QString());
  if (!categoryId.isEmpty()) require_in_server(ctx.app, "categories", categoryId, m.serverId, "The category");
  const QVariant topic = checked_topic(b);
  const QString id = create_channel(ctx.app, m.serverId, name, type, categoryId, topic.toString());
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::json(channel_json(ctx.app, m, id), 201);
}

Reply update_channel(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "EditChannels");
  const QString id = ctx.param("channelId");
  require_in_server(ctx.app, "channels", id, m.serverId, "The channel");
  const Body b = ctx.body();
  if (b.has("name")) Sql(ctx.app.db, "UPDATE channels SET name = ? WHERE id = ?").bind(checked_name(b), id).exec();
  if (b.raw().contains("topic"))
    Sql(ctx.app.db, "UPDATE channels SET topic = ? WHERE id = ?").bind(checked_topic(b), id).exec();
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::json(channel_json(ctx.app, m, id));
}

Reply delete_channel(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "DeleteChannels");
  const QString id = ctx.param("channelId");
  require_in_server(ctx.app, "channels", id, m.serverId, "The channel");
  Tx tx(ctx.app.db);
  Sql(ctx.app.db, "DELETE FROM permission_overwrites WHERE scope_id = ?").bind(id).exec();
  Sql(ctx.app.db, "DELETE FROM channels WHERE id = ?").bind(id).exec();
  tx.commit();
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::none();
}

Reply create_category_route(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "CreateChannels");
  const QString id = create_category(ctx.app, m.serverId, checked_name(ctx.body()));
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::json(category_json(ctx.app, id), 201);
}

Reply update_category(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "EditChannels");
  const QString id = ctx.param("categoryId");
  require_in_server(ctx.app, "categories", id, m.serverId, "The category");
  Sql(ctx.app.db, "UPDATE categories SET name = ? WHERE id = ?").bind(checked_name(ctx.body()), id).exec();
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::json(category_json(ctx.app, id));
}

Reply delete_category(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "DeleteChannels");
  const QString id = ctx.param("categoryId");
  require_in_server(ctx.app, "categories", id, m.serverId, "The category");
  Tx tx(ctx.app.db);
  // Its channels move to the top level rather than disappearing.
  Sql(ctx.app.db, "UPDATE channels SET category_id = NULL WHERE category_id = ?").bind(id).exec();
  Sql(ctx.app.db, "DELETE FROM permission_overwrites WHERE scope_id = ?").bind(id).exec();
  Sql(ctx.app.db, "DELETE FROM categories WHERE id = ?").bind(id).exec();
  tx.commit();
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::none();
}

Reply reorder_layout(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "ManageChannelOrder");
  const Body b = ctx.body();
  const QJsonArray categories = b.array("categories");
  const QJsonArray channels = b.array("channels");
  // Validate everything before changing anything.
  for (const QJsonValue& v : categories) {
    const QJsonObject o = v.toObject();
    if (!o.value("id").isString() || !o.value("position").isDouble())
      invalid_field("categories", "Each category needs an id and a numeric position.");
    require_in_server(ctx.app, "categories", o.value("id").toString(), m.serverId, "The category");
  }
  for (const QJsonValue& v : channels) {
    const QJsonObject o = v.toObject();
    if (!o.value("id").isString() || !o.value("position").isDouble() ||
        !(o.value("categoryId").isString() || o.value("categoryId").isNull() || o.value("categoryId").isUndefined()))
      invalid_field("channels", "Each channel needs an id, a categoryId (or null) and a numeric position.");
    require_in_server(ctx.app, "channels", o.value("id").toString(), m.serverId, "The channel");
    const QString cat = o.value("categoryId").toString();
    if (!cat.isEmpty()) require_in_server(ctx.app, "categories", cat, m.serverId, "The category");
  }
  Tx tx(ctx.app.db);
  for (const QJsonValue& v : categories)
    Sql(ctx.app.db, "UPDATE categories SET position = ? WHERE id = ?")
        .bind(v.toObject().value("position").toInt(), v.toObject().value("id").toString())
        .exec();
  for (const QJsonValue& v : channels) {
    const QString cat = v.toObject().value("categoryId").toString();
    Sql(ctx.app.db, "UPDATE channels SET position = ?, category_id = ? WHERE id = ?")
        .bind(v.toObject().value("position").toInt(), cat.isEmpty() ? QVariant() : QVariant(cat),
              v.toObject().value("id").toString())
        .exec();
  }
  tx.commit();
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::none();
}

}  // namespace

void register_structure_routes(App& app) {
  app.router.add(Method::Get, "/servers/{serverId}/channels", [](Ctx& ctx) {
    return Reply::json(channels_json(ctx.app, require_member(ctx.app, ctx.param("serverId"), ctx.userId)));
  });
  app.router.add(Method::Post, "/servers/{serverId}/channels", create_channel_route);
  app.router.add(Method::Patch, "/servers/{serverId}/channels/{channelId}", update_channel);
  app.router.add(Method::Delete, "/servers/{serverId}/channels/{channelId}", delete_channel);
  app.router.add(Method::Get, "/servers/{serverId}/channels/categories", [](Ctx& ctx) {
    const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
    return Reply::json(categories_json(ctx.app, m.serverId));
  });
  app.router.add(Method::Post, "/servers/{serverId}/channels/categories", create_category_route);
  app.router.add(Method::Patch, "/servers/{serverId}/channels/categories/{categoryId}", update_category);
  app.router.add(Method::Delete, "/servers/{serverId}/channels/categories/{categoryId}", delete_category);
  app.router.add(Method::Put, "/servers/{serverId}/channels/layout", reorder_layout);
}
