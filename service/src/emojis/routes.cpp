/*
 * Keeps each server's catalogue of custom emojis and serves it to members. A change goes through
 * the same steps: membership, permission, checks on the input, one SQL statement, then an
 * announcement to the server's group and the reply. Listing, announcing and replying share one
 * column list and one JSON builder, so an emoji looks the same wherever it appears. The helpers
 * that report errors are relied on not to return, as the code after them assumes the check passed.
 */
#include <QUuid>

#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/perms.h"
#include "routes.h"
#include "uploads/storage.h"

namespace {

constexpr int kMaxNameLength = 32;
const QStringList kEmojiTypes{"image/png", "image/gif", "image/webp"};

QString checked_emoji_name(const Body& b) {
  // A missing name and one made of spaces both end up empty here and get the same error. The
  // length is counted after trimming, in UTF-16 units, so a character outside the basic plane
  // counts as two.
  const QString name = b.optStr("name").value_or(QString()).trimmed();
  if (name.isEmpty()) invalid_field("name", "An emoji name is required.");
  if (name.size() > kMaxNameLength)
    invalid_field("name", QStringLiteral("The emoji name must be at most %1 characters long.").arg(kMaxNameLength));
  check_name_characters("name", name);
  return name;
}

void check_name_free(App& app, const QString& serverId, const QString& name, const QString& exceptId = {}) {
  // IS NOT also compares properly with NULL. With !=, a NULL id would make the condition NULL for
  // each row, and a taken name would pass as free.
  Sql s(app.db, "SELECT 1 FROM custom_emojis WHERE server_id = ? AND name = ? AND id IS NOT ?");
  s.bind(serverId, name, exceptId).exec();
  if (s.next()) fail(409, "request.conflict", "This server already has an emoji with this name.");
}

// emoji_json reads these columns by position, 0 to 5, so a change in their order has to be made
// there too. The trailing space lets callers append a JOIN or WHERE directly.
constexpr auto kEmojiColumns =
    "SELECT e.id, e.name, e.object_key, e.is_animated, e.server_id, s.name FROM custom_emojis e "
    "JOIN servers s ON s.id = e.server_id ";

// One emoji; external when it belongs to another server than the list's.
QJsonObject emoji_json(const App& app, Sql& s, const QString& listServerId) {
  // An empty listServerId means the list belongs to no single server, and then nothing is marked
  // external.
  const bool external = !listServerId.isEmpty() && s.s(4) != listServerId;
  return QJsonObject{{"id", s.s(0)},         {"name", s.s(1)},         {"imageUrl", storage::object_url(app, s.s(2))},
                     {"isAnimated", s.b(3)}, {"isExternal", external}, {"sourceServerName", s.s(5)}};
}

QJsonObject one_emoji(App& app, const QString& id, const QString& serverId) {
  Sql s(app.db, QString(kEmojiColumns) + "WHERE e.id = ?");
  s.bind(id).exec();
  if (!s.next()) not_found("request.not_found", "The emoji");
  return emoji_json(app, s, serverId);
}

QString require_emoji(App& app, const Membership& m, const QString& id) {
  if (!is_uuid(id)) not_found("request.not_found", "The emoji");
  // The server is part of the condition, so someone who manages one server cannot reach another's
  // emoji by its id; they get the same 404 as for an unknown one.
  Sql s(app.db, "SELECT 1 FROM custom_emojis WHERE id = ? AND server_id = ?");
  s.bind(id, m.serverId).exec();
  if (!s.next()) not_found("request.not_found", "The emoji");
  return id;
}

// The server's own emojis first, then, for members who may use them, those of their other servers.
QJsonArray server_emojis(App& app, const Membership& m) {
  QJsonArray out;
  Sql own(app.db, QString(kEmojiColumns) + "WHERE e.server_id = ? ORDER BY e.created_at, e.name");
  own.bind(m.serverId).exec();
  while (own.next()) out.append(emoji_json(app, own, m.serverId));
  if (m.can("UseExternalEmoji")) {
    // The join on members limits this to servers the user belongs to, and the != keeps the
    // server's own emojis from appearing twice.
    Sql ext(app.db, QString(kEmojiColumns) +
                        "JOIN members mb ON mb.server_id = e.server_id AND mb.user_id = ? "
                        "WHERE e.server_id != ? ORDER BY s.name, e.created_at, e.name");
    ext.bind(m.userId, m.serverId).exec();
    while (ext.next()) out.append(emoji_json(app, ext, m.serverId));
  }
  return out;
}

Reply list_server_emojis(Ctx& ctx) {
  return Reply::json(server_emojis(ctx.app, require_member(ctx.app, ctx.param("serverId"), ctx.userId)));
}

// Every member gets the server's catalogue as they would list it, so open pickers and tabs follow without asking.
void announce_emojis(App& app, const QString& serverId) {
  // The lambdas capture by value, and capturing the reference itself would copy the whole App. The
  // pointer avoids that.
  App* appPtr = &app;
  // Two members can be due different lists, since external emojis depend on each one's permission
  // and other servers. That is why the membership is loaded and the list built per person.
  app.hub->send_to_group_each(
      server_group(serverId), "ServerEmojisChanged",
      [=](const QString& uid) {
        return QJsonArray{QJsonObject{{"serverId", serverId},
                                      {"emojis", server_emojis(*appPtr, load_membership(*appPtr, serverId, uid))}}};
      },
      [=](const QString& uid) { return load_membership(*appPtr, serverId, uid).member; });
}

Reply list_my_emojis(Ctx& ctx) {
  // Covers all the user's servers at once and does not look at UseExternalEmoji, unlike the
  // external part of a server's list.
  Sql s(ctx.app.db, QString(kEmojiColumns) +
                        "JOIN members mb ON mb.server_id = e.server_id AND mb.user_id = ? "
                        "ORDER BY s.name, e.created_at, e.name");
  s.bind(ctx.userId).exec();
  QJsonArray out;
  while (s.next()) out.append(emoji_json(ctx.app, s, {}));
  return Reply::json(out);
}

Reply create_emoji(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "ManageCustomEmoji");
  const Body b = ctx.body();
  const QString name = checked_emoji_name(b);
  const storage::UploadRules& rules = storage::media_rules("emojis");
  // The upload is looked up for this user and this server, not by its key alone.
  const storage::StoredObject object =
      storage::require_uploaded(ctx.app, rules, b.str("objectKey", rules.invalidCode), ctx.userId, m.serverId);
  // The upload rules let a JPEG through, so the type recorded for the stored object is checked
  // again here.
  if (!kEmojiTypes.contains(object.contentType))
    invalid_field("objectKey", "An emoji must be a PNG, GIF or WebP image.");
  check_name_free(ctx.app, m.serverId, name);
  // A GIF counts as animated even when the request says false; for PNG and WebP the flag decides,
  // and a missing flag means false.
  const bool animated = b.optBool("isAnimated").value_or(false) || object.contentType == "image/gif";
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Sql(ctx.app.db,
      "INSERT INTO custom_emojis (id, server_id, name, object_key, is_animated, created_by, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(id, m.serverId, name, object.key, animated ? 1 : 0, ctx.userId, now_iso())
      .exec();
  // Has to follow the insert, because the announcement reads the catalogue back from the database.
  announce_emojis(ctx.app, m.serverId);
  return Reply::json(one_emoji(ctx.app, id, m.serverId), 201);
}

Reply update_emoji(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "ManageCustomEmoji");
  const QString id = require_emoji(ctx.app, m, ctx.param("emojiId"));
  const QString name = checked_emoji_name(ctx.body());
  // The emoji's own id is left out of the search, so saving it under its present name is not a
  // conflict.
  check_name_free(ctx.app, m.serverId, name, id);
  Sql(ctx.app.db, "UPDATE custom_emojis SET name = ? WHERE id = ?").bind(name, id).exec();
  announce_emojis(ctx.app, m.serverId);
  return Reply::json(one_emoji(ctx.app, id, m.serverId));
}

Reply delete_emoji(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "ManageCustomEmoji");
  const QString id = require_emoji(ctx.app, m, ctx.param("emojiId"));
  Sql(ctx.app.db, "DELETE FROM custom_emojis WHERE id = ?").bind(id).exec();
  announce_emojis(ctx.app, m.serverId);
  return Reply::none();
}

}  // namespace

void register_emoji_routes(App& app) {
  app.router.add(Method::Get, "/servers/{serverId}/emojis", list_server_emojis);
  app.router.add(Method::Post, "/servers/{serverId}/emojis", create_emoji);
  app.router.add(Method::Patch, "/servers/{serverId}/emojis/{emojiId}", update_emoji);
  app.router.add(Method::Delete, "/servers/{serverId}/emojis/{emojiId}", delete_emoji);
  app.router.add(Method::Get, "/users/me/emojis", list_my_emojis);
}
