/*
 * Turns database rows into the JSON that clients receive, from users and servers down to messages
 * and read positions. Functions given a Membership rely on it being loaded beforehand: its
 * serverId picks the rows and its permission set shapes the answer. Both stored and freshly sent
 * messages pass through message_from_row, which reads either a kMessageSelect row or a HeldRow, so
 * the two have one shape. Lookups of a single server, channel, category or message that find no
 * row end in not_found, while lists come back empty.
 */
#include "model/records.h"

#include <QJsonDocument>
#include <array>

#include "core/app.h"
#include "core/db.h"
#include "core/http.h"
#include "core/hub.h"
#include "model/perms.h"
#include "reactions/reactions.h"
#include "uploads/storage.h"

namespace {
// SQL NULL becomes JSON null and anything else becomes a string. A number would come out quoted,
// so use this for text columns.
QJsonValue nullable(const QVariant& v) { return v.isNull() ? QJsonValue() : QJsonValue(v.toString()); }
}  // namespace

// Live presence overrides the stored choice. A user stored as "dnd" shows "offline" while the hub
// does not count them online and "dnd" once it does; an unknown stored value then shows as
// "online". Without a hub everyone is offline.
QString visible_status(App& app, const QString& userId, const QString& storedStatus) {
  if (!app.hub || !app.hub->is_online(userId)) return "offline";
  static const QStringList known{"online", "idle", "dnd", "offline"};
  return known.contains(storedStatus) ? storedStatus : "online";
}

// The user's own record: status is the stored choice, not filtered by visible_status, and email
// and the admin flag are included, which user_brief_json leaves out for other people.
QJsonObject session_user_json(App& app, const QString& userId) {
  Sql s(app.db,
        "SELECT id, username, display_name, email, avatar_url, status, is_platform_admin, allow_dm_non_friends "
        "FROM users WHERE id = ?");
  s.bind(userId).exec();
  if (!s.next()) fail(401, "auth.session_user_unavailable", "The signed-in account no longer exists.");
  return QJsonObject{{"id", s.s(0)},
                     {"username", s.s(1)},
                     {"displayName", s.s(2)},
                     {"email", s.s(3)},
                     {"avatarUrl", nullable(s.v(4))},
                     {"status", s.s(5)},
                     {"isPlatformAdmin", s.b(6)},
                     {"allowDirectMessagesFromNonFriends", s.b(7)}};
}

QJsonObject user_brief_json(App& app, const QString& userId) {
  Sql s(app.db, "SELECT username, display_name, avatar_url, status FROM users WHERE id = ?");
  s.bind(userId).exec();
  // An unknown id gives a blank offline record with the same keys, not an error, so one missing
  // user does not fail a larger answer.
  if (!s.next())
    return QJsonObject{
        {"userId", userId}, {"username", ""}, {"displayName", ""}, {"avatarUrl", QJsonValue()}, {"status", "offline"}};
  return QJsonObject{{"userId", userId},
                     {"username", s.s(0)},
                     {"displayName", s.s(1)},
                     {"avatarUrl", nullable(s.v(2))},
                     {"status", visible_status(app, userId, s.s(3))}};
}

// The permission list comes from `m`, so the record fits that caller alone. Fields are read by
// column index, and memberCount (6) comes before createdAt (5), so a changed SELECT needs matching
// indexes.
QJsonObject server_json(App& app, const Membership& m) {
  Sql s(app.db,
        "SELECT id, name, owner_id, icon_url, background_url, created_at, "
        "(SELECT COUNT(*) FROM members WHERE server_id = servers.id) FROM servers WHERE id = ?");
  s.bind(m.serverId).exec();
  if (!s.next()) not_found("moderation.server_not_found", "The server");
  return QJsonObject{{"id", s.s(0)},
                     {"name", s.s(1)},
                     {"ownerId", s.s(2)},
                     {"iconUrl", nullable(s.v(3))},
                     {"backgroundUrl", nullable(s.v(4))},
                     {"memberCount", s.i(6)},
                     {"createdAt", s.s(5)},
                     {"currentUserPermissions", QJsonArray::fromStringList(ordered_permissions(m.server))}};
}

namespace {
// Expects `s` to stand on a row of kChannelColumns, whose order these indexes follow.
// currentUserPermissions is the server-wide set and repeats on each channel; effectivePermissions
// is what channel_permissions leaves for this channel and its category.
QJsonObject channel_from_row(App& app, const Membership& m, Sql& s) {
  const QString id = s.s(0);
  const QString categoryId = s.s(5);
  const QSet<QString> perms = channel_permissions(app, m, id, categoryId);
  return QJsonObject{{"id", id},
                     {"serverId", s.s(1)},
                     {"name", s.s(2)},
                     {"type", s.s(3)},
                     {"topic", nullable(s.v(4))},
                     {"categoryId", nullable(s.v(5))},
                     {"position", s.i(6)},
                     {"currentUserPermissions", QJsonArray::fromStringList(ordered_permissions(m.server))},
                     {"effectivePermissions", QJsonArray::fromStringList(ordered_permissions(perms))}};
}
constexpr auto kChannelColumns = "SELECT id, server_id, name, type, topic, category_id, position FROM channels ";
}  // namespace

QJsonArray channels_json(App& app, const Membership& m) {
  Sql s(app.db, QString(kChannelColumns) + "WHERE server_id = ? ORDER BY position, created_at");
  s.bind(m.serverId).exec();
  QJsonArray out;
  while (s.next()) {
    QJsonObject c = channel_from_row(app, m, s);
    const QJsonArray eff = c.value("effectivePermissions").toArray();
    // The owner and holders of Administrator see a channel even when ViewChannel is not in its
    // effective list. Other hidden channels are dropped without an error.
    if (m.owner || eff.contains(QJsonValue("ViewChannel")) || eff.contains(QJsonValue("Administrator"))) out.append(c);
  }
  return out;
}

// Matching the server too makes a channel of another server answer 404 like an unknown one. Unlike
// channels_json this does not test ViewChannel, so a caller that needs that check makes it
// separately.
QJsonObject channel_json(App& app, const Membership& m, const QString& channelId) {
  Sql s(app.db, QString(kChannelColumns) + "WHERE id = ? AND server_id = ?");
  s.bind(channelId, m.serverId).exec();
  if (!s.next()) not_found("messages.channel_not_found", "The channel");
  return channel_from_row(app, m, s);
}

QJsonObject category_json(App& app, const QString& categoryId) {
  Sql s(app.db, "SELECT id, server_id, name, position FROM categories WHERE id = ?");
  s.bind(categoryId).exec();
  if (!s.next()) not_found("request.not_found", "The category");
  return QJsonObject{{"id", s.s(0)}, {"serverId", s.s(1)}, {"name", s.s(2)}, {"position", s.i(3)}};
}

QJsonArray categories_json(App& app, const QString& serverId) {
  Sql s(app.db, "SELECT id, server_id, name, position FROM categories WHERE server_id = ? ORDER BY position, name");
  s.bind(serverId).exec();
  QJsonArray out;
  while (s.next())
    out.append(QJsonObject{{"id", s.s(0)}, {"serverId", s.s(1)}, {"name", s.s(2)}, {"position", s.i(3)}});
  return out;
}

QJsonArray roles_json(App& app, const QString& serverId) {
  Sql s(app.db,
        "SELECT id, name, color_hex, permissions, position, is_default, display_separately, mentionable "
        "FROM roles WHERE server_id = ? ORDER BY position DESC, name");
  s.bind(serverId).exec();
  QJsonArray out;
  while (s.next())
    out.append(QJsonObject{{"id", s.s(0)},
                           {"name", s.s(1)},
                           {"colorHex", nullable(s.v(2))},
                           {"permissions", QJsonArray::fromStringList(ordered_permissions(parse_permissions(s.s(3))))},
                           {"position", s.i(4)},
                           {"isSystemDefault", s.b(5)},
                           {"displaySeparately", s.b(6)},
                           {"mentionable", s.b(7)}});
  return out;
}

// Pages continue from a username, not an offset, so joins and departures do not shift later pages.
// With ann, bob and cid and a limit of 2, the first page is ann and bob, and passing "bob" then
// gives cid.
QJsonArray members_json(App& app, const QString& serverId, const QString& afterUsername, int limit) {
  Sql s(app.db,
        "SELECT u.id, u.username, u.display_name, m.nickname, u.avatar_url, u.status, m.is_muted, m.is_text_muted, "
        "m.timed_out_until, m.mentions_enabled, m.joined_at, "
        "(SELECT group_concat(role_id) FROM member_roles r WHERE r.server_id = m.server_id AND r.user_id = m.user_id) "
        "FROM members m JOIN users u ON u.id = m.user_id WHERE m.server_id = ? AND u.username > COALESCE(?, '') "
        "ORDER BY u.username LIMIT ?");
  // COALESCE turns a NULL start into '', which begins at the first name. LIMIT -1 sets no bound,
  // which is how a limit of 0 returns everyone.
  s.bind(serverId, afterUsername, limit > 0 ? limit : -1).exec();
  QJsonArray out;
  while (s.next()) {
    const QString uid = s.s(0);
    // group_concat gives NULL for a member without assigned roles; skipping empty parts makes that
    // an empty array instead of one holding an empty id.
    out.append(QJsonObject{{"userId", uid},
                           {"username", s.s(1)},
                           {"displayName", s.s(2)},
                           {"nickname", nullable(s.v(3))},
                           {"avatarUrl", nullable(s.v(4))},
                           {"status", visible_status(app, uid, s.s(5))},
                           {"roleIds", QJsonArray::fromStringList(s.s(11).split(',', Qt::SkipEmptyParts))},
                           {"isBot", false},
                           {"isMuted", s.b(6)},
                           {"isTextMuted", s.b(7)},
                           {"timedOutUntil", nullable(s.v(8))},
                           {"mentionsEnabled", s.b(9)},
                           {"joinedAt", s.s(10)}});
  }
  return out;
}

namespace {
// Author and channel are inner joins, so a message lacking either gives no row. The reply target
// and its author are left joins, so a reply still loads when its target row is gone.
constexpr auto kMessageSelect =
    "SELECT m.id, m.channel_id, m.author_id, u.username, u.display_name, u.avatar_url, m.content, m.created_at, "
    "m.edited_at, m.deleted_at, m.pinned_at, m.reply_to_id, m.link_preview, "
    "r.author_id, ru.display_name, ru.avatar_url, r.content, r.deleted_at, r.id, ch.server_id "
    "FROM messages m JOIN users u ON u.id = m.author_id JOIN channels ch ON ch.id = m.channel_id "
    "LEFT JOIN messages r ON r.id = m.reply_to_id LEFT JOIN users ru ON ru.id = r.author_id ";
// The columns of kMessageSelect, in order.
enum MessageColumn {
  kId,
  kChannelId,
  kAuthorId,
  kAuthorUsername,
  kAuthorDisplayName,
  kAuthorAvatarUrl,
  kContent,
  kCreatedAt,
  kEditedAt,
  kDeletedAt,
  kPinnedAt,
  kReplyToId,
  kLinkPreview,
  kReplyAuthorId,
  kReplyAuthorDisplayName,
  kReplyAuthorAvatarUrl,
  kReplyContent,
  kReplyDeletedAt,
  kReplyId,
  kServerId,
  // Equals the column count, 20, and sizes HeldRow. Add a new column at the same place in the
  // SELECT and the enum, before this entry, or later fields read the wrong value.
  kMessageColumns
};

// A row of kMessageSelect made from values the caller holds.
struct HeldRow {
  // Entries left unset are invalid QVariants, whose isNull is true, so they read like SQL NULL.
  std::array<QVariant, kMessageColumns> values;
  QVariant v(int i) const { return values[i]; }
};

QJsonArray attachments_json(App& app, const QString& messageId) {
  Sql s(app.db,
        "SELECT a.id, a.file_name, o.content_type, o.size_bytes, o.object_key FROM message_attachments a "
        "JOIN stored_objects o ON o.object_key = a.object_key WHERE a.message_id = ? ORDER BY a.position");
  s.bind(messageId).exec();
  QJsonArray out;
  // Taken once before the loop, so the attachment links of one message share an expiry.
  const qint64 expires = storage::record_url_expiry();
  while (s.next())
    out.append(QJsonObject{{"id", s.s(0)},
                           {"fileName", s.s(1)},
                           {"contentType", s.s(2)},
                           {"sizeBytes", s.i(3)},
                           {"isImage", storage::is_image_type(s.s(2))},
                           {"url", storage::object_url(app, s.s(4), expires)}});
  return out;
}

// A message just stored has no reactions yet, and attachments only when it was sent with some.
struct Known {
  bool fresh = false;
  bool withAttachments = true;
};

// `row` is a row of kMessageSelect: an Sql result or a HeldRow.
template <typename Row>
QJsonObject message_from_row(App& app, const Row& row, const QString& viewerId, Known known = {}) {
  const auto s = [&row](MessageColumn c) { return row.v(c).toString(); };
  // A deleted message still yields a record with its author, times and reply, but content,
  // preview, attachments and reactions are emptied below.
  const bool deleted = !row.v(kDeletedAt).isNull();
  QJsonValue replyTo;
  if (!row.v(kReplyToId).isNull()) {
    // The target is gone when its row is missing, which leaves the joined id null, or when it is
    // marked deleted. Either way the content is withheld, though a marked target still names its
    // author.
    const bool replyGone = row.v(kReplyId).isNull() || !row.v(kReplyDeletedAt).isNull();
    replyTo = QJsonObject{{"authorId", s(kReplyAuthorId)},
                          {"authorDisplayName", s(kReplyAuthorDisplayName)},
                          {"authorAvatarUrl", nullable(row.v(kReplyAuthorAvatarUrl))},
                          {"content", replyGone ? QString() : s(kReplyContent)},
                          {"isDeleted", replyGone}};
  }
  QJsonValue preview;
  // Stored text that does not parse to a JSON object gives an empty object here, not null.
  if (!row.v(kLinkPreview).isNull() && !deleted) preview = QJsonDocument::fromJson(s(kLinkPreview).toUtf8()).object();
  const QString id = s(kId);
  return QJsonObject{
      {"id", id},
      {"channelId", s(kChannelId)},
      {"authorId", s(kAuthorId)},
      {"authorUsername", s(kAuthorUsername)},
      {"authorDisplayName", s(kAuthorDisplayName)},
      {"authorAvatarUrl", nullable(row.v(kAuthorAvatarUrl))},
      {"content", deleted ? QString() : s(kContent)},
      {"createdAt", s(kCreatedAt)},
      {"editedAt", nullable(row.v(kEditedAt))},
      {"isDeleted", deleted},
      {"pinnedAt", nullable(row.v(kPinnedAt))},
      {"replyTo", replyTo},
      {"attachments", deleted || !known.withAttachments ? QJsonArray() : attachments_json(app, id)},
      {"reactions",
       deleted || known.fresh ? QJsonArray() : reactions_json(app, ReactionScope::Channel, id, viewerId, s(kServerId))},
      {"linkPreview", preview}};
}

QJsonObject one_message_json(App& app, const QString& messageId, const QString& viewerId, Known known) {
  Sql s(app.db, QString(kMessageSelect) + "WHERE m.id = ?");
  s.bind(messageId).exec();
  if (!s.next()) not_found("messages.message_not_found", "The message");
  return message_from_row(app, s, viewerId, known);
}
}  // namespace

QJsonObject message_json(App& app, const QString& messageId, const QString& viewerId) {
  return one_message_json(app, messageId, viewerId, {});
}

// Queries just the author's names and avatar and takes the rest from `m`. Replies, and authors
// without a user row, go through the full read instead. Reactions are skipped as the message is
// fresh, so no viewer id is needed.
QJsonObject new_message_json(App& app, const StoredMessage& m) {
  const Known known{true, m.withAttachments};
  // A reply shows its target as it is now: that row is read with the rest.
  if (!m.replyToId.isEmpty()) return one_message_json(app, m.id, {}, known);
  Sql u(app.db, "SELECT username, display_name, avatar_url FROM users WHERE id = ?");
  u.bind(m.authorId).exec();
  if (!u.next()) return one_message_json(app, m.id, {}, known);
  // The edited, deleted, pinned and reply columns stay unset: null there means a live, unedited,
  // unpinned message that answers nothing. Any further column that message_from_row needs for new
  // messages must be filled here, or it reads as null.
  HeldRow row;
  row.values[kId] = m.id;
  row.values[kChannelId] = m.channelId;
  row.values[kAuthorId] = m.authorId;
  row.values[kAuthorUsername] = u.v(0);
  row.values[kAuthorDisplayName] = u.v(1);
  row.values[kAuthorAvatarUrl] = u.v(2);
  row.values[kContent] = m.content;
  row.values[kCreatedAt] = m.createdAt;
  row.values[kLinkPreview] = m.linkPreview;
  row.values[kServerId] = m.serverId;
  return message_from_row(app, row, {}, known);
}

// With seq 1 to 10, afterSeq 2, beforeSeq 9 and limit 3, the plain order gives 3, 4, 5. With
// newestFirst the query reads 8, 7, 6, so that LIMIT cuts from the newest end, and the loop below
// turns them into 6, 7, 8.
QJsonArray messages_json(App& app, const QString& channelId, qint64 afterSeq, qint64 beforeSeq, int limit,
                         bool newestFirst, const QString& viewerId) {
  Sql s(app.db, QString(kMessageSelect) +
                    "WHERE m.channel_id = ? AND m.seq > ? AND m.seq < ? AND m.deleted_at IS NULL ORDER BY m.seq " +
                    (newestFirst ? "DESC" : "ASC") + " LIMIT ?");
  s.bind(channelId, afterSeq, beforeSeq, limit).exec();
  QJsonArray out;
  while (s.next()) out.append(message_from_row(app, s, viewerId));
  if (newestFirst) {
    QJsonArray reversed;
    for (auto it = out.end(); it != out.begin();) reversed.append(*--it);
    return reversed;
  }
  return out;
}

// Unread leaves out the user's own and deleted messages. With 40 last read, others' messages at 42
// and 45 and the user's own at 43, the count is 2 and the first unread is 42.
QJsonObject read_state_json(App& app, const QString& userId, const QString& channelId) {
  // Stays 0 when the user has no read state for the channel, so counting starts from the
  // beginning.
  qint64 lastSeq = 0;
  QJsonValue lastReadAt, lastReadId;
  // The left join keeps the read position when its message row is gone; then just
  // lastReadMessageId is null.
  Sql rs(
      app.db,
      "SELECT r.last_read_seq, r.last_read_at, m.id FROM read_states r LEFT JOIN messages m ON m.seq = r.last_read_seq "
      "WHERE r.user_id = ? AND r.channel_id = ?");
  rs.bind(userId, channelId).exec();
  if (rs.next()) {
    lastSeq = rs.i(0);
    lastReadAt = rs.v(1).isNull() ? QJsonValue() : QJsonValue(rs.s(1));
    lastReadId = rs.v(2).isNull() ? QJsonValue() : QJsonValue(rs.s(2));
  }
  Sql c(app.db,
        "SELECT COUNT(*), MIN(seq) FROM messages WHERE channel_id = ? AND seq > ? AND author_id <> ? AND deleted_at IS "
        "NULL");
  c.bind(channelId, lastSeq, userId).exec();
  // An aggregate without GROUP BY gives one row even for an empty channel.
  c.next();
  const qint64 unread = c.i(0);
  QJsonValue firstAt, firstId;
  // MIN(seq) is NULL when nothing is unread, hence the guard. The lookup goes by seq alone, so it
  // relies on a seq naming one message across channels.
  if (unread > 0) {
    Sql f(app.db, "SELECT id, created_at FROM messages WHERE seq = ?");
    f.bind(c.i(1)).exec();
    if (f.next()) {
      firstId = f.s(0);
      firstAt = f.s(1);
    }
  }
  return QJsonObject{{"channelId", channelId},          {"unreadCount", unread},    {"firstUnreadAt", firstAt},
                     {"firstUnreadMessageId", firstId}, {"lastReadAt", lastReadAt}, {"lastReadMessageId", lastReadId}};
}
