/*
 * Serves the channel and category structure of a server, along with the permission overwrites set
 * on each. The handlers share one path: load the caller's membership, check the permission, check
 * that the ids belong to this server, then write. After a write they emit ChannelLayoutChanged, so
 * clients learn that the structure has changed. Overwrites are replaced as a whole list: the new
 * rules are parsed, compared with the stored ones for rank and held permissions, and only then
 * swapped in within one transaction.
 */
#include <QUuid>
#include <limits>

#include "core/app.h"
#include "core/db.h"
#include "model/notify.h"
#include "model/perms.h"
#include "model/records.h"
#include "routes.h"
#include "servers/server_ops.h"

namespace {

// A missing name is handled as a blank one. Trimming comes before the length check, so outer
// spaces do not count: 100 letters with a space on each side still pass. The checks rely on
// invalid_field not returning.
QString checked_name(const Body& b, int max = 100) {
  const QString name = b.optStr("name").value_or(QString()).trimmed();
  if (name.isEmpty()) invalid_field("name", "A name is required.");
  if (name.size() > max) invalid_field("name", QStringLiteral("The name must be at most %1 characters long.").arg(max));
  check_name_characters("name", name);
  return name;
}

// A missing or blank topic becomes a null QVariant, which is bound as SQL NULL, so the column
// holds either NULL or real text. The limit of 1024 applies after trimming.
QVariant checked_topic(const Body& b) {
  const QString topic = b.optStr("topic").value_or(QString()).trimmed();
  if (topic.size() > 1024) invalid_field("topic", "The topic must be at most 1024 characters long.");
  return topic.isEmpty() ? QVariant() : QVariant(topic);
}

// An id from another server gets the same answer as one that does not exist, so callers learn
// nothing about other servers. A table name cannot be bound as a parameter and goes into the SQL
// as text: pass only fixed names from the code, never request input.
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
  // A request without a type makes a text channel.
  const QString type = b.optStr("type").value_or("text");
  if (type != "text" && type != "voice") invalid_field("type", "The channel type must be text or voice.");
  // No category means a channel at the top level. A given one must belong to the same server, or
  // the channel would hang under a foreign category.
  const QString categoryId = b.optStr("categoryId").value_or(QString());
  if (!categoryId.isEmpty()) require_in_server(ctx.app, "categories", categoryId, m.serverId, "The category");
  const QVariant topic = checked_topic(b);
  // A null topic turns into a null QString here.
  const QString id = create_channel(ctx.app, m.serverId, name, type, categoryId, topic.toString());
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::json(channel_json(ctx.app, m, id), 201);
}

// Changes only the fields that the body names; the others keep their values. An empty body writes
// nothing, but still emits the event and answers with the channel.
Reply update_channel(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "EditChannels");
  const QString id = ctx.param("channelId");
  require_in_server(ctx.app, "channels", id, m.serverId, "The channel");
  const Body b = ctx.body();
  if (b.has("name")) Sql(ctx.app.db, "UPDATE channels SET name = ? WHERE id = ?").bind(checked_name(b), id).exec();
  // Asks whether the key is present, not whether it has text, so that a blank topic reaches
  // checked_topic and clears the column to NULL.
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
  // The overwrites point to the channel through scope_id, so both deletes are committed together
  // and no rules stay behind for a channel that is gone.
  Tx tx(ctx.app.db);
  Sql(ctx.app.db, "DELETE FROM permission_overwrites WHERE scope_id = ?").bind(id).exec();
  Sql(ctx.app.db, "DELETE FROM channels WHERE id = ?").bind(id).exec();
  tx.commit();
  // Sent after the commit, so a client that reloads on this event reads the new layout.
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::none();
}

// Categories have no permissions of their own here: creating, editing and deleting them asks for
// the same ones as channels.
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
  // Moving the channels out, removing the rules and deleting the category belong together. The
  // channels must let go of the category before its row disappears.
  Tx tx(ctx.app.db);
  // Its channels move to the top level rather than disappearing.
  Sql(ctx.app.db, "UPDATE channels SET category_id = NULL WHERE category_id = ?").bind(id).exec();
  Sql(ctx.app.db, "DELETE FROM permission_overwrites WHERE scope_id = ?").bind(id).exec();
  Sql(ctx.app.db, "DELETE FROM categories WHERE id = ?").bind(id).exec();
  tx.commit();
  emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
  return Reply::none();
}

// Takes a partial layout: categories and channels that are not listed keep their positions. Each
// listed id is checked against this server before the first update.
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
    // A categoryId may be a string, null or missing. Other types are refused here, because
    // toString would turn a number into an empty string and read it as "no category".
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
    // Null, missing and empty all end up as NULL, so a channel listed without a categoryId moves
    // to the top level; to keep it in place, the caller must send its current category again.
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

// Permission overwrites. Stored as role or member targets; the everyone role stands for "Everyone".
struct Overwrite {
  // These are the names used in the API. The table knows only "role" and "member", and the
  // conversion happens in load_overwrites and replace_overwrites.
  QString type;  // Everyone, Role, Member
  QString targetId;
  QSet<QString> allow, deny;
  // Identifies the target within one scope. Both the duplicate check and the comparison of old and
  // new rules depend on it, so a target must yield the same key whether it was parsed or loaded.
  QString key() const { return type + ":" + targetId; }
};

// If ids is given, it receives the row ids in step with the result: ids[i] belongs to out[i].
QList<Overwrite> load_overwrites(App& app, const Membership& m, const QString& scopeId, QStringList* ids = nullptr) {
  Sql s(app.db,
        "SELECT id, target_type, target_id, allow_permissions, deny_permissions FROM permission_overwrites "
        "WHERE server_id = ? AND scope_id = ? ORDER BY rowid");
  s.bind(m.serverId, scopeId).exec();
  QList<Overwrite> out;
  while (s.next()) {
    Overwrite o;
    o.targetId = s.s(2);
    // A stored role row becomes "Everyone" when its target is the server's everyone role; with any
    // other target it stays "Role".
    o.type = s.s(1) == "role" ? (o.targetId == m.everyoneRoleId ? "Everyone" : "Role") : "Member";
    o.allow = parse_permissions(s.s(3));
    o.deny = parse_permissions(s.s(4));
    if (ids) ids->append(s.s(0));
    out.append(o);
  }
  return out;
}

// At most one of the two target ids is set. For Everyone both are null, as the type alone names
// the target.
QJsonObject overwrite_json(const QString& id, const Overwrite& o) {
  return QJsonObject{{"id", id},
                     {"targetType", o.type},
                     {"targetRoleId", o.type == "Role" ? QJsonValue(o.targetId) : QJsonValue()},
                     {"targetUserId", o.type == "Member" ? QJsonValue(o.targetId) : QJsonValue()},
                     {"allowPermissions", QJsonArray::fromStringList(ordered_permissions(o.allow))},
                     {"denyPermissions", QJsonArray::fromStringList(ordered_permissions(o.deny))}};
}

// A missing or null list means no permissions. One unknown name refuses the whole request, and
// repeated names collapse in the set.
QSet<QString> checked_permission_list(const QJsonValue& v, const char* field) {
  if (!v.isArray() && !v.isUndefined() && !v.isNull())
    invalid_field(field, "Permissions must be a list of permission names.");
  QSet<QString> out;
  for (const QJsonValue& p : v.toArray()) {
    if (!p.isString() || !kPermissionNames.contains(p.toString()))
      invalid_field(field, "Unknown permission name.", "request.validation_failed");
    out.insert(p.toString());
  }
  return out;
}

QList<Overwrite> parse_overwrites(App& app, const Membership& m, const QJsonArray& list) {
  QList<Overwrite> out;
  QSet<QString> seen;
  for (const QJsonValue& v : list) {
    const QJsonObject o = v.toObject();
    Overwrite w;
    w.type = o.value("targetType").toString();
    if (w.type == "Everyone") {
      // The id comes from the membership, so the client does not have to know the everyone role.
      w.targetId = m.everyoneRoleId;
    } else if (w.type == "Role") {
      w.targetId = o.value("targetRoleId").toString();
      // Leaving out the default role forces it to be named as Everyone. As a Role it would have a
      // different key, and two rules for the same target could pass the duplicate check.
      Sql r(app.db, "SELECT 1 FROM roles WHERE id = ? AND server_id = ? AND is_default = 0");
      r.bind(w.targetId, m.serverId).exec();
      if (!is_uuid(w.targetId) || !r.next()) invalid_field("targetRoleId", "The role is not one of this server's.");
    } else if (w.type == "Member") {
      w.targetId = o.value("targetUserId").toString();
      Sql r(app.db, "SELECT 1 FROM members WHERE user_id = ? AND server_id = ?");
      r.bind(w.targetId, m.serverId).exec();
      if (!is_uuid(w.targetId) || !r.next()) invalid_field("targetUserId", "The member is not in this server.");
    } else {
      invalid_field("targetType", "The target type must be Everyone, Role or Member.");
    }
    w.allow = checked_permission_list(o.value("allowPermissions"), "allowPermissions");
    w.deny = checked_permission_list(o.value("denyPermissions"), "denyPermissions");
    if (w.allow.intersects(w.deny)) invalid_field("overrides", "A permission cannot be both allowed and denied.");
    // Compares type and id together, so two entries for one role are refused even if their
    // permissions differ.
    if (seen.contains(w.key())) invalid_field("overrides", "Each target may have one rule.");
    seen.insert(w.key());
    out.append(w);
  }
  return out;
}

// Rank of a rule's target: a role's position, a member's highest role; the owner stands above everyone.
int target_rank(App& app, const Membership& m, const Overwrite& o) {
  // The everyone rule has its own test in check_overwrite_change, which looks at the editor's rank
  // and not at this 0.
  if (o.type == "Everyone") return 0;
  if (o.type == "Role") {
    Sql r(app.db, "SELECT position FROM roles WHERE id = ?");
    r.bind(o.targetId).exec();
    return r.next() ? static_cast<int>(r.i(0)) : 0;
  }
  // The highest int is at or above whatever rank an editor has, so nobody but the owner gets past
  // the rank check for the owner's rule.
  if (o.targetId == m.ownerId) return std::numeric_limits<int>::max();
  return load_membership(app, m.serverId, o.targetId).rank;
}

// Only rules that change are checked: new allows must be held by the editor, and the target must rank below them
// (the everyone rule needs any role at all). The owner may change anything; Administrator holds every permission
// but still respects rank.
void check_overwrite_change(App& app, const Membership& m, const QList<Overwrite>& before,
                            const QList<Overwrite>& after) {
  if (m.owner) return;
  QHash<QString, Overwrite> old, next;
  for (const Overwrite& o : before) old.insert(o.key(), o);
  for (const Overwrite& o : after) next.insert(o.key(), o);
  // The union of both key sets also brings in rules that exist only in the old list; without it,
  // leaving a rule out would remove it unchecked.
  QSet<QString> keys(old.keyBegin(), old.keyEnd());
  keys.unite(QSet<QString>(next.keyBegin(), next.keyEnd()));
  for (const QString& key : keys) {
    // A rule missing on one side comes back with empty sets. That is why a new rule counts all its
    // allows as added.
    const Overwrite was = old.value(key), now = next.value(key);
    // The contains tests matter for rules with empty allow and deny sets: adding or removing one
    // changes no permission, but still counts as a change.
    const bool changed = !old.contains(key) || !next.contains(key) || was.allow != now.allow || was.deny != now.deny;
    if (!changed) continue;
    // Takes the side that really exists, since the default value has no type and no target.
    const Overwrite& target = next.contains(key) ? now : was;
    const int rank = target_rank(app, m, target);
    // An editor of rank 3 may change a role at position 2 but not one at 3. For the everyone rule
    // a rank of 1 is enough.
    if (target.type == "Everyone" ? m.rank <= 0 : rank >= m.rank)
      forbidden("request.forbidden", "You cannot change rules for a role or member at or above your own rank.");
    // Only the difference is checked. If a rule allowed A and now allows A and B, the editor must
    // hold B but not A. Taking an allow away or adding a deny passes without holding the
    // permission.
    for (const QString& p : now.allow - was.allow)
      if (!m.server.contains(p))
        fail(403, "request.forbidden", QStringLiteral("You cannot allow %1 without holding it yourself.").arg(p),
             QJsonObject{{"permission", p}});
  }
}

// Either of the two permissions is enough. When both are missing, the call to require_permission
// produces the refusal, which is then about EditChannels.
Membership require_overwrite_editor(App& app, const QString& serverId, const QString& userId) {
  const Membership m = require_member(app, serverId, userId);
  if (!m.can("EditChannels") && !m.can("ManageRoles")) require_permission(m, "EditChannels");
  return m;
}

// Builds one handler for both channels and categories. The lambda keeps the bare pointers and runs
// long after this call, so the arguments must be string literals or live equally long. param must
// match the placeholder in the route's path.
Handler get_overwrites(const char* table, const char* param) {
  return [table, param](Ctx& ctx) {
    const Membership m = require_overwrite_editor(ctx.app, ctx.param("serverId"), ctx.userId);
    const QString scope = ctx.param(param);
    require_in_server(ctx.app, table, scope, m.serverId,
                      QString::fromLatin1(table) == "channels" ? "The channel" : "The category");
    QStringList ids;
    const QList<Overwrite> list = load_overwrites(ctx.app, m, scope, &ids);
    QJsonArray out;
    for (int i = 0; i < list.size(); ++i) out.append(overwrite_json(ids.at(i), list.at(i)));
    return Reply::json(out);
  };
}

// The list sent becomes the complete set of rules: a stored rule that is not in it is removed, and
// an empty list clears the scope.
Handler replace_overwrites(const char* table, const char* param) {
  return [table, param](Ctx& ctx) {
    const Membership m = require_overwrite_editor(ctx.app, ctx.param("serverId"), ctx.userId);
    const QString scope = ctx.param(param);
    const bool channel = QString::fromLatin1(table) == "channels";
    require_in_server(ctx.app, table, scope, m.serverId, channel ? "The channel" : "The category");
    const QList<Overwrite> next = parse_overwrites(ctx.app, m, ctx.body().array("overrides", true));
    // Compares with what is stored now and must run before the delete, which would leave nothing
    // to compare.
    check_overwrite_change(ctx.app, m, load_overwrites(ctx.app, m, scope), next);
    // The delete and the inserts are committed as one, so the scope is not left with its old rules
    // gone and the new ones missing.
    Tx tx(ctx.app.db);
    Sql(ctx.app.db, "DELETE FROM permission_overwrites WHERE server_id = ? AND scope_id = ?")
        .bind(m.serverId, scope)
        .exec();
    // Unchanged rules are written anew as well, so their row ids differ after each replacement.
    // Everyone is stored as "role" with the everyone role's id, which load_overwrites turns back.
    // COALESCE stores an empty text where a permission list is bound as NULL.
    for (const Overwrite& o : next)
      Sql(ctx.app.db,
          "INSERT INTO permission_overwrites (id, server_id, scope_type, scope_id, target_type, target_id, "
          "allow_permissions, deny_permissions) VALUES (?, ?, ?, ?, ?, ?, COALESCE(?, ''), COALESCE(?, ''))")
          .bind(QUuid::createUuid().toString(QUuid::WithoutBraces), m.serverId, channel ? "channel" : "category", scope,
                o.type == "Member" ? "member" : "role", o.targetId, store_permissions(o.allow),
                store_permissions(o.deny))
          .exec();
    tx.commit();
    // Every member reloads the structure; the message fan-out checks view access on each send.
    emit_server_event(ctx.app, m.serverId, "ChannelLayoutChanged");
    return Reply::none();
  };
}

}  // namespace

// "categories" and "layout" stand where other paths have {channelId}. No two routes here share
// both method and shape, so their order does not matter; a GET on a single channel, for instance,
// would overlap with the GET for categories.
void register_structure_routes(App& app) {
  app.router.add(Method::Get, "/servers/{serverId}/channels", [](Ctx& ctx) {
    return Reply::json(channels_json(ctx.app, require_member(ctx.app, ctx.param("serverId"), ctx.userId)));
  });
  app.router.add(Method::Post, "/servers/{serverId}/channels", create_channel_route);
  app.router.add(Method::Patch, "/servers/{serverId}/channels/{channelId}", update_channel);
  app.router.add(Method::Delete, "/servers/{serverId}/channels/{channelId}", delete_channel);
  app.router.add(Method::Get, "/servers/{serverId}/channels/categories", [](Ctx& ctx) {
    // The membership serves only to keep outsiders out: categories_json gets just the server id,
    // so its answer does not depend on who asks. The channel list above is given the whole
    // membership.
    const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
    return Reply::json(categories_json(ctx.app, m.serverId));
  });
  app.router.add(Method::Post, "/servers/{serverId}/channels/categories", create_category_route);
  app.router.add(Method::Patch, "/servers/{serverId}/channels/categories/{categoryId}", update_category);
  app.router.add(Method::Delete, "/servers/{serverId}/channels/categories/{categoryId}", delete_category);
  app.router.add(Method::Put, "/servers/{serverId}/channels/layout", reorder_layout);
  // The table name and the parameter name must fit each other and the path, as the factory does
  // not check them.
  app.router.add(Method::Get, "/servers/{serverId}/channels/{channelId}/permissions",
                 get_overwrites("channels", "channelId"));
  app.router.add(Method::Put, "/servers/{serverId}/channels/{channelId}/permissions",
                 replace_overwrites("channels", "channelId"));
  app.router.add(Method::Get, "/servers/{serverId}/categories/{categoryId}/permissions",
                 get_overwrites("categories", "categoryId"));
  app.router.add(Method::Put, "/servers/{serverId}/categories/{categoryId}/permissions",
                 replace_overwrites("categories", "categoryId"));
}
