/*
 * Serves the messages of a text channel: listing, sending, editing, deleting, reporting and the
 * read state. A handler resolves the channel for the caller, checks permission and input, writes
 * to the database and pushes to the viewers after that. Messages are ordered by seq, a number the
 * database assigns; clients name them by id, and seq_of translates. Sending ends in post_message,
 * which stores, pushes and notifies but leaves the checks to its caller. Deleting marks the row
 * instead of removing it, so its seq remains usable as a position.
 */
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <limits>

#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "messages/messages.h"
#include "model/perms.h"
#include "model/records.h"
#include "notifications/notifications.h"
#include "routes.h"
#include "uploads/storage.h"

namespace {

// Compared with QString::size, which counts UTF-16 units, so a character such as U+1F600 takes two
// of the 4000.
constexpr int kMaxContent = 4000;
// The error text in checked_report_reason spells out 500 by itself, so the two must change
// together.
constexpr int kMaxReportReason = 500;

// The caller picks the error code, while the name of the lacking permission goes into the details
// for the client.
void require(const ChannelAccess& a, const QString& permission, const QString& code) {
  if (!a.can(permission))
    fail(403, code, QStringLiteral("You need the %1 permission in this channel.").arg(permission),
         QJsonObject{{"permission", permission}});
}

ChannelAccess text_channel(Ctx& ctx) { return text_channel(ctx.app, ctx.param("channelId"), ctx.userId); }

// Turns a message id into its position in the channel. A malformed id, an id from another channel
// and a deleted message answer with the same 404, so the caller cannot tell them apart. With
// allowDeleted a deleted message still counts, for uses that need a position and not the message
// itself.
qint64 seq_of(App& app, const QString& channelId, const QString& messageId, bool allowDeleted = false) {
  if (!is_uuid(messageId)) not_found("messages.message_not_found", "The message");
  Sql s(app.db, "SELECT seq, deleted_at FROM messages WHERE id = ? AND channel_id = ?");
  s.bind(messageId, channelId).exec();
  if (!s.next() || (!allowDeleted && !s.v(1).isNull())) not_found("messages.message_not_found", "The message");
  return s.i(0);
}

// Deleted messages are left out, since otherwise a client would be told of more history and then
// get an empty page.
bool has_older(App& app, const QString& channelId, qint64 seq) {
  Sql s(app.db, "SELECT 1 FROM messages WHERE channel_id = ? AND seq < ? AND deleted_at IS NULL LIMIT 1");
  s.bind(channelId, seq).exec();
  return s.next();
}

// Returns the newest messages below a position, oldest first. For example, limit=60 with before
// set to the 70th of 120 live messages gives the 10th to the 69th, and hasMore is true because
// nine are left.
Reply list(Ctx& ctx) {
  const ChannelAccess a = text_channel(ctx);
  require(a, "ReadMessageHistory", "messages.operation_forbidden");
  const int limit = ctx.queryInt("limit", 50, 1, 100);
  // The largest value stands for no upper bound, so a request without before starts at the newest
  // message.
  qint64 before = std::numeric_limits<qint64>::max();
  // A deleted message is accepted here: the client may hold the id of one that was removed after
  // its page was loaded, and must still be able to page on from there.
  if (ctx.query.hasQueryItem("before")) before = seq_of(ctx.app, a.channelId, ctx.queryValue("before"), true);
  const QJsonArray page = messages_json(ctx.app, a.channelId, 0, before, limit, true, ctx.userId);
  // An empty page leaves oldestId as JSON null and hasMore false.
  QJsonValue oldest;
  bool more = false;
  if (!page.isEmpty()) {
    oldest = page.first().toObject().value("id");
    more = has_older(ctx.app, a.channelId, seq_of(ctx.app, a.channelId, oldest.toString()));
  }
  return Reply::json(QJsonObject{{"messages", page}, {"hasMore", more}, {"oldestId", oldest}});
}

// Builds one run of messages around a target from three reads: those before it, the target, and
// those after it. The target must be live, unlike the before of list, because it is shown itself.
Reply context(Ctx& ctx) {
  const ChannelAccess a = text_channel(ctx);
  require(a, "ReadMessageHistory", "messages.operation_forbidden");
  const QString target = ctx.param("messageId");
  const qint64 seq = seq_of(ctx.app, a.channelId, target);
  const int before = ctx.queryInt("before", 25, 0, 100);
  const int after = ctx.queryInt("after", 25, 0, 100);
  QJsonArray out = messages_json(ctx.app, a.channelId, 0, seq, before, true, ctx.userId);
  // Older history is looked for from the first message collected so far. With before=0, or when
  // nothing precedes the target, that list is empty and the target's own seq is the starting
  // point.
  const bool older = out.isEmpty()
                         ? has_older(ctx.app, a.channelId, seq)
                         : has_older(ctx.app, a.channelId,
                                     seq_of(ctx.app, a.channelId, out.first().toObject().value("id").toString()));
  // The target is added between the two ranges, as neither includes it: both treat its seq as an
  // exclusive bound.
  out.append(message_json(ctx.app, target, ctx.userId));
  for (const QJsonValue& v :
       messages_json(ctx.app, a.channelId, seq, std::numeric_limits<qint64>::max(), after, false, ctx.userId))
    out.append(v);
  return Reply::json(QJsonObject{{"messages", out}, {"hasOlder", older}, {"messageId", target}});
}

}  // namespace

QString checked_content(const Body& b, bool required) {
  // A missing content counts as empty text, and trimming comes before both checks, so surrounding
  // spaces do not use up the limit and a text of spaces is blank.
  const QString content = b.optStr("content").value_or(QString()).trimmed();
  if (content.size() > kMaxContent)
    fail(400, "messages.content_invalid", QStringLiteral("A message can hold at most %1 characters.").arg(kMaxContent),
         QJsonObject{{"maxLength", kMaxContent}});
  if (required && content.isEmpty())
    fail(400, "messages.content_required", "A message needs content or at least one attachment.");
  return content;
}

QString checked_report_reason(const Body& b) {
  // The raw value is looked at first, so a reason such as 5 is refused as a wrong type instead of
  // being handled as text.
  if (b.has("reason") && !b.raw().value("reason").isString()) invalid_field("reason", "The reason must be text.");
  const QString reason = b.optStr("reason").value_or(QString()).trimmed();
  if (reason.size() > kMaxReportReason)
    fail(400, "messages.report_reason_too_long", "The report reason must be 500 characters or fewer.",
         QJsonObject{{"maxLength", kMaxReportReason}});
  return reason;
}

// Keeps only the known preview fields, as short strings; the url must be a web address.
QVariant checked_preview(const Body& b) {
  // Suppression is looked at before anything else, so a preview held back is not validated either.
  // The empty QVariant is what post_message binds as SQL NULL.
  if (b.optBool("suppressLinkPreview").value_or(false) || !b.has("linkPreview")) return {};
  const QJsonValue v = b.raw().value("linkPreview");
  if (!v.isObject()) invalid_field("linkPreview", "The link preview must be an object.");
  const QJsonObject in = v.toObject();
  const QUrl url(in.value("url").toString());
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https"))
    invalid_field("linkPreview", "The link preview needs an http or https url.");
  QJsonObject out{{"url", url.toString()}};
  // The client draws the image, so it is held to the same rule as the page address.
  if (in.contains("imageUrl") && !in.value("imageUrl").isNull() && in.value("imageUrl").toString() != "") {
    // Strict parsing refuses malformed addresses that the default tolerant mode would repair. That
    // matters because the image address is copied below from the text as sent, not from the parsed
    // QUrl.
    const QUrl image(in.value("imageUrl").toString(), QUrl::StrictMode);
    if (!image.isValid() || (image.scheme() != "http" && image.scheme() != "https") || image.host().isEmpty())
      invalid_field("linkPreview", "The link preview image needs an http or https url.");
  }
  // A field that is empty or not text is dropped without an error, and longer text is cut: a
  // description of 700 units keeps its first 600.
  for (const char* k : {"title", "description", "siteName", "imageUrl"}) {
    const QJsonValue f = in.value(k);
    if (f.isString() && !f.toString().isEmpty())
      out.insert(k, f.toString().left(k == QLatin1String("description") ? 600 : 300));
  }
  return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

namespace {

// One payload goes to all recipients, so this suits events that read the same for everybody. The
// group spans the server, which is why the viewers of the channel are passed along to narrow it.
void broadcast(App& app, const ChannelAccess& a, const QString& event, const QJsonObject& payload) {
  app.hub->send_to_group(server_group(a.m.serverId), event, QJsonArray{payload},
                         channel_viewers(app, a.m.serverId, a.channelId, a.categoryId));
}

}  // namespace

// The message is built anew for each recipient from what is stored, so the change has to be
// written before this is called.
void broadcast_message_updated(App& app, const ChannelAccess& a, const QString& messageId) {
  // The lambda captures by value, and capturing the reference app that way would copy the App
  // object; a pointer avoids that.
  App* appPtr = &app;
  app.hub->send_to_group_each(
      server_group(a.m.serverId), "MessageUpdated",
      [=](const QString& uid) { return QJsonArray{message_json(*appPtr, messageId, uid)}; },
      channel_viewers(app, a.m.serverId, a.channelId, a.categoryId));
}

namespace {

// The result has at most 140 units: a text of 141 becomes its first 139 and the ellipsis.
QString excerpt(const QString& content) { return content.size() > 140 ? content.left(139) + QChar(0x2026) : content; }

// Collects at most one notification per person, then filters the recipients by membership,
// preference and access. The sources run from strongest to weakest: a direct tag beats a role tag,
// which beats a reply, because the later ones do not overwrite an entry.
void notify_mentions(App& app, const ChannelAccess& a, const QString& authorId, const QString& messageId,
                     const QString& content, const QString& replyAuthorId) {
  // Neither a reply nor a mark of one: nobody to tell, without running the patterns.
  if (replyAuthorId.isEmpty() && !content.contains(QLatin1String("<@"))) return;
  QHash<QString, QString> recipients;  // user -> notification type
  // Compiled once and reused. The two patterns cannot match the same mark, as the "&" of a role
  // mark is not among the characters the user pattern accepts after "<@".
  static const QRegularExpression userRe("<@([0-9a-f-]{36})>");
  static const QRegularExpression roleRe("<@&([0-9a-f-]{36})>");
  for (auto it = userRe.globalMatch(content); it.hasNext();) recipients.insert(it.next().captured(1), "user_tagged");
  for (auto it = roleRe.globalMatch(content); it.hasNext();) {
    const QString roleId = it.next().captured(1);
    Sql r(app.db, "SELECT is_default, mentionable FROM roles WHERE id = ? AND server_id = ?");
    r.bind(roleId, a.m.serverId).exec();
    // A role id that is unknown in this server is skipped, and so is the default role.
    if (!r.next() || r.b(0)) continue;
    // A role that is not mentionable still works when the sender has Administrator in this
    // channel.
    if (!r.b(1) && !a.can("Administrator")) continue;
    Sql mem(app.db, "SELECT user_id FROM member_roles WHERE role_id = ? AND server_id = ?");
    mem.bind(roleId, a.m.serverId).exec();
    while (mem.next())
      if (!recipients.contains(mem.s(0))) recipients.insert(mem.s(0), "role_tagged");
  }
  if (!replyAuthorId.isEmpty() && !recipients.contains(replyAuthorId))
    recipients.insert(replyAuthorId, "reply_received");
  // Done after the sources are merged, so it covers tagging oneself, tagging a role one holds and
  // replying to oneself.
  recipients.remove(authorId);
  if (recipients.isEmpty()) return;  // most messages mention nobody
  Sql au(app.db, "SELECT display_name FROM users WHERE id = ?");
  au.bind(authorId).exec();
  const QString author = au.next() ? au.s(0) : QString();
  for (auto it = recipients.cbegin(); it != recipients.cend(); ++it) {
    Sql m(app.db, "SELECT mentions_enabled FROM members WHERE server_id = ? AND user_id = ?");
    m.bind(a.m.serverId, it.key()).exec();
    // The ids come from free text or from an old message, so the person may not be a member of
    // this server, or not any more.
    if (!m.next()) continue;
    const bool reply = it.value() == "reply_received";
    // The mention preference silences user and role tags; an entry of type reply_received passes
    // regardless.
    if (!reply && !m.b(0)) continue;
    // Without this check a tag would send the excerpt of a message to someone who cannot open the
    // channel.
    if (!user_can_view_channel(app, a.m.serverId, a.channelId, a.categoryId, it.key())) continue;
    // Both names go into a single arg call, which fills the places in one pass; with chained calls
    // a display name containing "%2" would be filled in as well.
    notify_user(app, {it.key(), it.value(), authorId, a.m.serverId, a.channelId, messageId,
                      reply ? QStringLiteral("%1 replied to you in #%2").arg(author, a.name)
                            : QStringLiteral("%1 mentioned you in #%2").arg(author, a.name),
                      excerpt(content)});
  }
}

// There is one row per user and channel, and the new position replaces the old one without
// comparing them, so the mark can also move back to an earlier message.
void mark_read_to(App& app, const QString& userId, const QString& channelId, qint64 seq) {
  Sql(app.db,
      "INSERT INTO read_states (user_id, channel_id, last_read_seq, last_read_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (user_id, channel_id) DO UPDATE SET last_read_seq = excluded.last_read_seq, "
      "last_read_at = excluded.last_read_at")
      .bind(userId, channelId, seq, now_iso())
      .exec();
}

}  // namespace

// Checks neither permission nor input, so callers do that first. The order is fixed: write in one
// transaction, commit, push, then notify.
QJsonObject post_message(App& app, const ChannelAccess& a, const QString& authorId, const QString& content,
                         const QString& replyTo, const QString& replyAuthorId, const QVariant& preview,
                         const QList<AttachmentInput>& attachments) {
  // Id and creation time are set here, before the insert, so the row and the answer share them. A
  // null QString would be bound as SQL NULL, hence the empty string in its place.
  const StoredMessage stored{QUuid::createUuid().toString(QUuid::WithoutBraces),
                             a.channelId,
                             a.m.serverId,
                             authorId,
                             content.isNull() ? QString("") : content,
                             next_message_time(),
                             replyTo,
                             preview,
                             !attachments.isEmpty()};
  const QString& id = stored.id;
  Tx tx(app.db);
  Sql ins(app.db,
          "INSERT INTO messages (id, channel_id, author_id, content, created_at, reply_to_id, link_preview) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)");
  ins.bind(id, a.channelId, authorId, stored.content, stored.createdAt,
           replyTo.isEmpty() ? QVariant() : QVariant(replyTo), preview)
      .exec();
  // Has to be read before the attachments are inserted, because SQLite reports the last row id of
  // the connection, whichever table it was for.
  const qint64 seq = ins.query().lastInsertId().toLongLong();
  for (int i = 0; i < attachments.size(); ++i)
    Sql(app.db,
        "INSERT INTO message_attachments (id, message_id, object_key, file_name, position) VALUES (?, ?, ?, ?, ?)")
        .bind(QUuid::createUuid().toString(QUuid::WithoutBraces), id, attachments[i].objectKey, attachments[i].fileName,
              i)
        .exec();
  // The author has seen their own message, so sending moves their read mark up to it.
  mark_read_to(app, authorId, a.channelId, seq);
  // Read inside the write: no read of its own to begin after the commit.
  const QJsonObject message = new_message_json(app, stored);
  tx.commit();
  // Pushed after the commit, so a client that reacts at once finds the message stored.
  broadcast(app, a, "NewMessage", message);
  // Runs outside the transaction: a failure here does not take back a message that was already
  // stored and pushed.
  notify_mentions(app, a, authorId, id, content, replyAuthorId);
  return message;
}

void check_can_send(const App& app, const ChannelAccess& a) {
  require(a, "SendMessages", "messages.send_blocked");
  // The owner is exempt from the mute and the timeout, but not from the permission check above.
  if (a.m.owner) return;
  if (a.m.textMuted || member_timed_out(app, a.m))
    fail(403, "messages.send_blocked", "You cannot send messages in this server right now.");
}

ChannelAccess text_channel(App& app, const QString& channelId, const QString& userId) {
  // Access is settled before the type, so someone who may not see the channel gets the refusal of
  // require_channel and does not learn what type it is.
  ChannelAccess a = require_channel(app, channelId, userId);
  if (a.type != "text") fail(400, "messages.request_invalid", "Messages live in text channels only.");
  return a;
}

namespace {

constexpr int kMaxAttachments = 5;

// Each attachment must be an object the sender uploaded for this channel and has not sent yet.
QList<AttachmentInput> checked_attachments(App& app, const Body& b, const QString& channelId, const QString& userId) {
  const QJsonArray list = b.array("attachments");
  if (list.size() > kMaxAttachments)
    fail(400, "messages.attachment_limit_exceeded",
         QStringLiteral("A message can carry at most %1 attachments.").arg(kMaxAttachments),
         QJsonObject{{"maxCount", kMaxAttachments}});
  QList<AttachmentInput> out;
  // Catches repeats within this request. The query below cannot see them, since no attachment row
  // is written until post_message.
  QSet<QString> seen;
  for (const QJsonValue& v : list) {
    const QJsonObject o = v.toObject();
    if (!v.isObject() || !o.value("objectKey").isString())
      fail(400, "messages.attachment_upload_invalid", "Each attachment needs an objectKey and a fileName.");
    const QString key = o.value("objectKey").toString();
    if (seen.contains(key))
      fail(400, "messages.attachment_duplicate", "The same file cannot be attached more than once.");
    seen.insert(key);
    // Looks up the upload by key, sender and channel, and also supplies the file name used when
    // the client gives none.
    const storage::StoredObject object =
        storage::require_uploaded(app, storage::attachment_rules(), key, userId, channelId);
    Sql used(app.db, "SELECT 1 FROM message_attachments WHERE object_key = ?");
    used.bind(key).exec();
    if (used.next())
      fail(400, "messages.attachment_upload_invalid", "This upload has already been sent with a message.",
           QJsonObject{{"objectKey", key}});
    const QJsonValue name = o.value("fileName");
    QString fileName = name.isString() ? name.toString().trimmed() : QString();
    // A missing or null name falls back to the name of the upload. A name of another type, such as
    // 5, stays empty and is refused below.
    if (name.isUndefined() || name.isNull()) fileName = object.fileName;
    bool control = false;
    // Looks for the control characters 0x00 to 0x1F and 0x7F to 0x9F anywhere in the name.
    for (const QChar c : fileName)
      control = control || c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
    if (fileName.isEmpty() || fileName.size() > 255 || control)
      fail(400, "messages.attachment_file_name_invalid", "The file name is invalid.", QJsonObject{{"objectKey", key}});
    out.append({key, fileName});
  }
  return out;
}

Reply send(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = text_channel(ctx);
  check_can_send(app, a);
  const Body b = ctx.body();
  // Attachments are checked before the text, because having at least one is what allows the text
  // to be blank.
  const QList<AttachmentInput> attachments = checked_attachments(app, b, a.channelId, ctx.userId);
  const QString content = checked_content(b, attachments.isEmpty());
  const QString replyTo = b.optStr("replyToMessageId").value_or(QString());
  QString replyAuthor;
  if (!replyTo.isEmpty()) {
    if (!is_uuid(replyTo)) fail(404, "messages.reply_target_not_found", "The message you reply to was not found.");
    // The target must be a live message of the same channel, so a reply cannot point into another
    // one.
    Sql r(app.db, "SELECT author_id FROM messages WHERE id = ? AND channel_id = ? AND deleted_at IS NULL");
    r.bind(replyTo, a.channelId).exec();
    if (!r.next()) fail(404, "messages.reply_target_not_found", "The message you reply to was not found.");
    replyAuthor = r.s(0);
  }
  // The preview is checked while the arguments are evaluated, before post_message begins, so a bad
  // one is refused with nothing stored.
  const QJsonObject message =
      post_message(app, a, ctx.userId, content, replyTo, replyAuthor, checked_preview(b), attachments);
  return Reply::json(message, 201);
}

// The author of a live message of this channel; a message elsewhere answers as seq_of does.
QString author_in_channel(App& app, const QString& channelId, const QString& messageId) {
  // Called for its 404 alone. It also guarantees that the row exists, which is why the result of
  // next() below goes unchecked.
  seq_of(app, channelId, messageId);
  Sql s(app.db, "SELECT author_id FROM messages WHERE id = ?");
  s.bind(messageId).exec();
  s.next();
  return s.s(0);
}

// Replaces the text of a message and pushes the new version. Mentions added by an edit raise no
// notifications, as notify_mentions runs just for new messages.
Reply edit(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = text_channel(ctx);
  const QString id = ctx.param("messageId");
  const QString author = author_in_channel(app, a.channelId, id);
  // Holding ManageMessages does not help here, unlike in delete_message.
  if (author != ctx.userId) forbidden("messages.operation_forbidden", "Only the author can edit a message.");
  const Body b = ctx.body();
  // Files keep a message worth having, so their text may be emptied as it may be when sent.
  Sql files(app.db, "SELECT 1 FROM message_attachments WHERE message_id = ? LIMIT 1");
  files.bind(id).exec();
  const QString content = checked_content(b, !files.next());
  Sql(app.db, "UPDATE messages SET content = ?, edited_at = ? WHERE id = ?").bind(content, now_iso(), id).exec();
  // An edit can drop the stored preview but not set a new one, since linkPreview is not read from
  // the body.
  if (b.optBool("suppressLinkPreview").value_or(false))
    Sql(app.db, "UPDATE messages SET link_preview = NULL WHERE id = ?").bind(id).exec();
  // Comes after both updates, because each viewer's copy is read from the stored row.
  broadcast_message_updated(app, a, id);
  return Reply::json(message_json(app, id, ctx.userId));
}

Reply delete_message(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = text_channel(ctx);
  const QString id = ctx.param("messageId");
  const QString author = author_in_channel(app, a.channelId, id);
  // Besides the author, either the permission in this channel or the one held in the server as a
  // whole is enough.
  if (author != ctx.userId && !a.can("ManageMessages") && !a.m.can("ManageMessages"))
    forbidden("messages.operation_forbidden", "You cannot delete this message.");
  // The row stays and is just marked. Reads skip it, yet paging and read marks can still use its
  // seq.
  Sql(app.db, "UPDATE messages SET deleted_at = ? WHERE id = ?").bind(now_iso(), id).exec();
  storage::remove_message_attachments(app, id);
  broadcast(app, a, "MessageDeleted", QJsonObject{{"messageId", id}, {"channelId", a.channelId}});
  return Reply::none();
}

// Stored for the service's staff only; the reporter learns nothing beyond that it was taken.
Reply report(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = text_channel(ctx);
  require(a, "ReadMessageHistory", "messages.operation_forbidden");
  const QString id = ctx.param("messageId");
  if (author_in_channel(app, a.channelId, id) == ctx.userId)
    fail(400, "messages.self_report_forbidden", "You cannot report your own message.");
  const QString reason = checked_report_reason(ctx.body());
  // Relies on a message and reporter pair being unique in the table: a second report inserts
  // nothing, affects 0 rows and becomes the 409. The first reason stays as it was.
  Sql ins(app.db,
          "INSERT OR IGNORE INTO message_reports (message_id, reporter_id, reason, created_at) VALUES (?, ?, ?, ?)");
  ins.bind(id, ctx.userId, reason.isEmpty() ? QVariant() : QVariant(reason), now_iso()).exec();
  if (ins.affected() == 0) fail(409, "messages.report_already_exists", "You have reported this message already.");
  return Reply::none();
}

Reply put_read_state(Ctx& ctx) {
  App& app = ctx.app;
  const ChannelAccess a = text_channel(ctx);
  const Body b = ctx.body();
  const QString id = b.optStr("lastReadMessageId").value_or(QString());
  if (id.isEmpty())
    invalid_field("lastReadMessageId", "The field 'lastReadMessageId' is required.",
                  "messages.read_state_update_failed");
  // A deleted message is accepted, as the client may report the last one it saw after that was
  // removed.
  mark_read_to(app, ctx.userId, a.channelId, seq_of(app, a.channelId, id, true));
  return Reply::json(read_state_json(app, ctx.userId, a.channelId));
}

}  // namespace

void register_message_routes(App& app) {
  app.router.add(Method::Get, "/channels/{channelId}/messages", list);
  app.router.add(Method::Post, "/channels/{channelId}/messages", send);
  app.router.add(Method::Get, "/channels/{channelId}/messages/{messageId}/context", context);
  app.router.add(Method::Patch, "/channels/{channelId}/messages/{messageId}", edit);
  app.router.add(Method::Delete, "/channels/{channelId}/messages/{messageId}", delete_message);
  app.router.add(Method::Post, "/channels/{channelId}/messages/{messageId}/report", report);
  // Needs a text channel the caller can see, but not ReadMessageHistory; the PUT below asks for no
  // more than that either.
  app.router.add(Method::Get, "/channels/{channelId}/read-state", [](Ctx& ctx) {
    const ChannelAccess a = text_channel(ctx);
    return Reply::json(read_state_json(ctx.app, ctx.userId, a.channelId));
  });
  app.router.add(Method::Put, "/channels/{channelId}/read-state", put_read_state);
}
