/*
 * Handles the requests that start and finish an upload, and hands out addresses for reading
 * attachments. A client asks for an upload session, posts the file to the storage address it got,
 * and for an avatar or server picture calls complete, which writes the object's address into the
 * user or server row. Membership and permissions are checked here, while the storage functions
 * check the file's details and its owner. The owner and scope given when a session is created must
 * be the same at completion, or the object is refused.
 */
#include <QDateTime>

#include "core/app.h"
#include "core/db.h"
#include "messages/messages.h"
#include "model/notify.h"
#include "model/perms.h"
#include "model/records.h"
#include "routes.h"
#include "uploads/storage.h"

namespace {

Reply attachment_session(Ctx& ctx) {
  const ChannelAccess a = text_channel(ctx.app, ctx.param("channelId"), ctx.userId);
  check_can_send(ctx.app, a);
  return Reply::json(
      storage::create_upload_session(ctx.app, storage::attachment_rules(), ctx.userId, a.channelId, ctx.body()));
}

Reply attachment_access_url(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = text_channel(app, ctx.param("channelId"), ctx.userId);
  if (!a.can("ReadMessageHistory"))
    forbidden("messages.operation_forbidden", "You need the ReadMessageHistory permission in this channel.");
  const QString messageId = ctx.param("messageId"), attachmentId = ctx.param("attachmentId");
  // A malformed id gets the same answer as an unknown one and does not reach the query.
  if (!is_uuid(messageId) || !is_uuid(attachmentId)) not_found("messages.message_not_found", "The attachment");
  // The channel id ties the message to the channel whose permission was just checked; without it,
  // an attachment of another channel could be reached through one the user may read.
  Sql s(app.db,
        "SELECT x.object_key FROM message_attachments x JOIN messages m ON m.id = x.message_id "
        "WHERE x.id = ? AND m.id = ? AND m.channel_id = ? AND m.deleted_at IS NULL");
  s.bind(attachmentId, messageId, a.channelId).exec();
  if (!s.next()) not_found("messages.message_not_found", "The attachment");
  // Taken once, so that the signed address and expiresAt name the same moment.
  const qint64 expires = storage::access_url_expiry();
  return Reply::json(QJsonObject{{"url", storage::object_url(app, s.s(0), expires)},
                                 {"expiresAt", QDateTime::fromSecsSinceEpoch(expires, Qt::UTC).toString(Qt::ISODate)}});
}

// Server pictures and emojis: the member needs the permission that manages them.
Handler server_media_session(const QString& kind, const QString& permission) {
  // Captures by value, since the handler runs after the strings passed at registration are gone.
  return [kind, permission](Ctx& ctx) {
    const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
    require_permission(m, permission);
    return Reply::json(
        storage::create_upload_session(ctx.app, storage::media_rules(kind), ctx.userId, m.serverId, ctx.body()));
  };
}

// Completing a server picture points the server at the uploaded object; deleting clears it.
Handler server_media_set(const QString& kind, const QString& column, bool clear) {
  return [kind, column, clear](Ctx& ctx) {
    const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
    require_permission(m, "ManageServerSettings");
    // Stays null on the delete route, which clears the column.
    QVariant url;
    if (!clear) {
      const QString key = ctx.body().str("objectKey", "moderation.server_media_invalid");
      // Kind and server must match the session: a background offered as an icon, or an icon
      // uploaded for another server, is refused. Addresses of pictures are unsigned, so the stored
      // one does not expire.
      url = storage::object_url(
          ctx.app, storage::require_uploaded(ctx.app, storage::media_rules(kind), key, ctx.userId, m.serverId).key);
    }
    // A placeholder cannot stand for a column name, so the column is joined into the statement and
    // must be a literal given at registration.
    Sql(ctx.app.db, "UPDATE servers SET " + column + " = ? WHERE id = ?").bind(url, m.serverId).exec();
    emit_server_event(ctx.app, m.serverId, "ServerUpdated");
    return Reply::json(server_json(ctx.app, m));
  };
}

Reply avatar_set(Ctx& ctx, bool clear) {
  QVariant url;
  if (!clear) {
    const QString key = ctx.body().str("objectKey");
    // The empty scope matches the avatar session, which is created without one; the owner check
    // alone ties the object to this user.
    url = storage::object_url(
        ctx.app, storage::require_uploaded(ctx.app, storage::media_rules("avatars"), key, ctx.userId, {}).key);
  }
  Sql(ctx.app.db, "UPDATE users SET avatar_url = ? WHERE id = ?").bind(url, ctx.userId).exec();
  emit_profile(ctx.app, ctx.userId);
  return Reply::json(session_user_json(ctx.app, ctx.userId));
}

}  // namespace

void register_upload_routes(App& app) {
  app.router.add(Method::Post, "/channels/{channelId}/messages/attachments/upload-session", attachment_session);
  app.router.add(Method::Get, "/channels/{channelId}/messages/{messageId}/attachments/{attachmentId}/access-url",
                 attachment_access_url);
  app.router.add(Method::Post, "/servers/{serverId}/icon/upload-session",
                 server_media_session("icons", "ManageServerSettings"));
  app.router.add(Method::Post, "/servers/{serverId}/background/upload-session",
                 server_media_session("backgrounds", "ManageServerSettings"));
  app.router.add(Method::Post, "/servers/{serverId}/emojis/upload-session",
                 server_media_session("emojis", "ManageCustomEmoji"));
  app.router.add(Method::Post, "/servers/{serverId}/icon/complete", server_media_set("icons", "icon_url", false));
  app.router.add(Method::Delete, "/servers/{serverId}/icon", server_media_set("icons", "icon_url", true));
  app.router.add(Method::Post, "/servers/{serverId}/background/complete",
                 server_media_set("backgrounds", "background_url", false));
  app.router.add(Method::Delete, "/servers/{serverId}/background",
                 server_media_set("backgrounds", "background_url", true));
  app.router.add(Method::Post, "/users/me/avatar/complete", [](Ctx& ctx) { return avatar_set(ctx, false); });
  app.router.add(Method::Delete, "/users/me/avatar", [](Ctx& ctx) { return avatar_set(ctx, true); });
  app.router.add(Method::Post, "/users/me/avatar/upload-session", [](Ctx& ctx) {
    return Reply::json(
        storage::create_upload_session(ctx.app, storage::media_rules("avatars"), ctx.userId, {}, ctx.body()));
  });
}
