/*
 * Creates, lists, deletes, previews and redeems the invite codes that let people into a server.
 * The management handlers start from the caller's membership and a permission check, then work on
 * rows of that server alone. The two handlers addressed by code go through usable_invite instead,
 * which turns a code into a live invite or leaves with an error. Expiry is kept as epoch seconds
 * and a usage limit as a number, and in both SQL NULL means unlimited. Refusals leave a handler
 * from inside the helper calls, so code after a check relies on it having passed.
 */
#include <QDateTime>
#include <QUuid>

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "invites/invites.h"
#include "model/notify.h"
#include "model/perms.h"
#include "model/records.h"
#include "routes.h"
#include "servers/server_ops.h"
#include "social/social.h"

// A lifted ban keeps its row and only gets lifted_at filled in, so the NULL test is what separates
// a ban in force from a past one.
bool is_banned(App& app, const QString& serverId, const QString& userId) {
  Sql s(app.db, "SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ? AND lifted_at IS NULL");
  s.bind(serverId, userId).exec();
  return s.next();
}

namespace {

constexpr int kStandardHours = 24;
constexpr int kMaxHours = 24 * 30;
constexpr int kMaxUses = 10000;

// Short, unambiguous in links and typed by hand: letters and digits only.
QString new_code() {
  // I, O, l, 0 and 1 are left out because they are easily mistaken for one another. That leaves 24
  // + 25 + 8 = 57 characters; the - 1 below drops the terminating zero, which must not end up in a
  // code.
  static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  constexpr int kAlphabetSize = sizeof(kAlphabet) - 1;
  QString code;
  // Each random byte picks one character. Byte 200 gives 200 % 57 = 29, which is 'f'. The cast to
  // unsigned matters where char is signed, since a negative byte would index before the array.
  for (const char byte : crypto::random_bytes(10))
    code.append(QChar(kAlphabet[static_cast<unsigned char>(byte) % kAlphabetSize]));
  return code;
}

// Codes reach the service in paths; the same charset the client accepts.
bool plausible_code(const QString& code) {
  // The < 128 test is needed because isLetterOrNumber also accepts letters of other scripts, such
  // as 'é'. The rule is wider than what new_code produces: it also admits '-', '_' and lengths up
  // to 64.
  if (code.isEmpty() || code.size() > 64) return false;
  for (const QChar c : code)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-' && c != '_') return false;
  return true;
}

// Takes whole seconds since 1970 in UTC, so 0 becomes 1970-01-01T00:00:00.000Z, while SQL NULL
// becomes JSON null.
QJsonValue iso_or_null(const QVariant& epoch) {
  if (epoch.isNull()) return QJsonValue::Null;
  return QDateTime::fromSecsSinceEpoch(epoch.toLongLong(), Qt::UTC).toString(Qt::ISODateWithMs);
}

// invite_json reads these columns by position, so the order here and the indexes there must change
// together. The LEFT JOIN keeps invites whose creator has no user row and gives them an empty
// name. The trailing space lets callers append their WHERE directly.
const char* const kInviteColumns =
    "SELECT i.id, i.code, COALESCE(u.display_name, ''), i.expires_at, i.use_count, i.max_uses, i.created_at, "
    "i.server_id FROM invites i LEFT JOIN users u ON u.id = i.creator_id ";

// Expects the statement to stand on a row already; the caller has to call next() first.
QJsonObject invite_json(Sql& s) {
  return QJsonObject{{"id", s.s(0)},
                     {"code", s.s(1)},
                     {"creatorDisplayName", s.s(2)},
                     {"expiresAt", iso_or_null(s.v(3))},
                     {"useCount", s.i(4)},
                     {"maxUses", s.v(5).isNull() ? QJsonValue::Null : QJsonValue(s.i(5))},
                     {"createdAt", s.s(6)},
                     {"serverId", s.s(7)}};
}

QJsonObject invite_by_id(App& app, const QString& id) {
  Sql s(app.db, QString(kInviteColumns) + "WHERE i.id = ?");
  s.bind(id).exec();
  if (!s.next()) not_found("invites.not_found", "The invite");
  return invite_json(s);
}

// An empty member is stored as NULL: no expiry, or no limit on uses.
struct Lifetime {
  std::optional<qint64> expiresAt;
  std::optional<qint64> maxUses;
};

// Turns the optional request fields into a Lifetime before anything is written. isUnlimited
// concerns time only, so a permanent invite can still carry a usage limit.
Lifetime checked_lifetime(const Body& b, const Membership& m) {
  const bool unlimited = b.optBool("isUnlimited").value_or(false);
  const std::optional<qint64> hours = b.optInt("expiresInHours");
  const std::optional<qint64> maxUses = b.optInt("maxUses");
  Lifetime out;
  if (unlimited) {
    if (!m.can("ManageInvites"))
      forbidden("invites.unlimited_forbidden", "You need the ManageInvites permission for a permanent invite.");
    // Contradictory input is refused rather than letting one of the two fields win silently.
    if (hours) invalid_field("expiresInHours", "A permanent invite has no lifetime.", "invites.expiry_invalid");
  } else {
    const qint64 h = hours.value_or(kStandardHours);
    // The range is checked before multiplying, so the product stays at or below 720 * 3600 =
    // 2,592,000 seconds. A request for 48 hours expires 172,800 seconds from now.
    if (h < 1 || h > kMaxHours)
      invalid_field("expiresInHours", "The invite lifetime must be between 1 hour and 30 days.",
                    "invites.expiry_invalid");
    out.expiresAt = now_seconds() + h * 3600;
  }
  if (maxUses) {
    if (*maxUses < 1 || *maxUses > kMaxUses)
      invalid_field("maxUses", "The usage limit must be between 1 and 10000.", "invites.max_uses_invalid");
    out.maxUses = maxUses;
  }
  return out;
}

// Checks nothing itself: callers have verified the permission and the lifetime. The row is read
// back through invite_by_id so a new invite has the same JSON shape as a listed one, including the
// creator's name and the stored use count.
QJsonObject insert_invite(App& app, const Membership& m, const Lifetime& life) {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Sql(app.db,
      "INSERT INTO invites (id, code, server_id, creator_id, created_at, expires_at, max_uses) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(id, new_code(), m.serverId, m.userId, now_iso(), life.expiresAt ? QVariant(*life.expiresAt) : QVariant(),
            life.maxUses ? QVariant(*life.maxUses) : QVariant())
      .exec();
  return invite_by_id(app, id);
}

Reply create_invite(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "CreateInvites");
  // checked_lifetime is evaluated as an argument, so a bad lifetime stops the request before the
  // insert.
  return Reply::json(insert_invite(ctx.app, m, checked_lifetime(ctx.body(), m)), 201);
}

// A standard invite delivered as a message of the person's direct conversation.
Reply send_direct_invite(Ctx& ctx) {
  App& app = ctx.app;
  const Membership m = require_member(app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "CreateInvites");
  const QString target = ctx.body().str("targetUserId");
  require_user(app, target, "invites.target_user_not_found");
  if (target == ctx.userId) fail(400, "invites.target_user_invalid", "You cannot invite yourself.");
  // load_membership rather than require_member, because not being a member is the wanted case
  // here.
  if (load_membership(app, m.serverId, target).member)
    fail(409, "invites.target_already_member", "This person is already a member of the server.",
         {{"serverId", m.serverId}});
  // Checked before the invite exists so a refused send leaves no stray invite behind.
  check_direct_allowed(app, ctx.userId, target, "invites");
  // Expires after 24 hours and has no usage limit; the request body has no say in either.
  const QJsonObject invite = insert_invite(app, m, Lifetime{now_seconds() + kStandardHours * 3600, {}});
  const QJsonObject message =
      send_direct_message(app, ctx.userId, target, "parlint-invite:" + invite.value("code").toString());
  return Reply::json(QJsonObject{{"invite", invite}, {"conversationId", message.value("conversationId")}}, 201);
}

Reply list_invites(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "ManageInvites");
  Sql s(ctx.app.db, QString(kInviteColumns) + "WHERE i.server_id = ? ORDER BY i.created_at DESC, i.id");
  s.bind(m.serverId).exec();
  QJsonArray out;
  while (s.next()) out.append(invite_json(s));
  return Reply::json(out);
}

Reply delete_invite(Ctx& ctx) {
  const Membership m = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  require_permission(m, "ManageInvites");
  // The server_id condition ties the deletion to the server whose permission was checked. The id
  // of another server's invite matches no row and gets the same answer as an unknown id.
  Sql del(ctx.app.db, "DELETE FROM invites WHERE id = ? AND server_id = ?");
  del.bind(ctx.param("inviteId"), m.serverId).exec();
  if (del.affected() != 1) not_found("invites.not_found", "The invite");
  return Reply::none();
}

struct Found {
  QString id;
  QString serverId;
  std::optional<qint64> expiresAt;
  std::optional<qint64> maxUses;
  qint64 useCount = 0;
};

// A usable invite: unknown, expired and used-up codes answer with their own error.
Found usable_invite(App& app, const QString& code) {
  if (!plausible_code(code)) not_found("invites.not_found", "The invite");
  Sql s(app.db, "SELECT id, server_id, expires_at, max_uses, use_count FROM invites WHERE code = ?");
  s.bind(code).exec();
  if (!s.next()) not_found("invites.not_found", "The invite");
  Found f{s.s(0), s.s(1), {}, {}, s.i(4)};
  if (!s.v(2).isNull()) f.expiresAt = s.i(2);
  if (!s.v(3).isNull()) f.maxUses = s.i(3);
  // The expiry second itself already counts as expired. Likewise below, an invite with max_uses 5
  // is refused once use_count is 5.
  if (f.expiresAt && *f.expiresAt <= now_seconds()) fail(410, "invites.expired", "This invite has expired.");
  if (f.maxUses && f.useCount >= *f.maxUses)
    fail(410, "invites.max_uses_exceeded", "This invite has reached its usage limit.");
  return f;
}

// Only reads: looking at an invite does not consume a use, and membership or bans are first
// examined in join.
Reply preview(Ctx& ctx) {
  const Found f = usable_invite(ctx.app, ctx.param("code"));
  Sql s(
      ctx.app.db,
      "SELECT s.name, s.icon_url, (SELECT COUNT(*) FROM members WHERE server_id = s.id) FROM servers s WHERE s.id = ?");
  s.bind(f.serverId).exec();
  if (!s.next()) not_found("invites.server_not_found", "The server");
  return Reply::json(QJsonObject{{"code", ctx.param("code")},
                                 {"serverId", f.serverId},
                                 {"serverName", s.s(0)},
                                 {"serverIconUrl", s.v(1).isNull() ? QJsonValue::Null : QJsonValue(s.s(1))},
                                 {"memberCount", s.i(2)},
                                 {"expiresAt", f.expiresAt ? iso_or_null(*f.expiresAt) : QJsonValue::Null},
                                 {"maxUses", f.maxUses ? QJsonValue(*f.maxUses) : QJsonValue::Null},
                                 {"useCount", f.useCount}});
}

Reply join(Ctx& ctx) {
  App& app = ctx.app;
  // Reading the invite, taking a use and adding the member share one transaction, and the refusals
  // below leave before commit, so a use and its membership are stored together.
  Tx tx(app.db);
  const Found f = usable_invite(app, ctx.param("code"));
  if (load_membership(app, f.serverId, ctx.userId).member)
    fail(409, "invites.already_member", "You are already a member of this server.", {{"serverId", f.serverId}});
  if (is_banned(app, f.serverId, ctx.userId)) forbidden("invites.server_banned", "You are banned from this server.");
  // The limit is checked again in the update so two joins cannot both take the last use.
  Sql use(app.db,
          "UPDATE invites SET use_count = use_count + 1 WHERE id = ? AND (max_uses IS NULL OR use_count < max_uses)");
  use.bind(f.id).exec();
  // With one use left, the first update raises use_count to the limit and a second matches no row,
  // which gives the same error as usable_invite.
  if (use.affected() != 1) fail(410, "invites.max_uses_exceeded", "This invite has reached its usage limit.");
  add_member(app, f.serverId, ctx.userId);
  tx.commit();
  // Sent after the commit, so whoever reloads the member list on this event finds the new member
  // there.
  emit_server_event(app, f.serverId, "ServerMembersChanged");
  return Reply::json(server_json(app, require_member(app, f.serverId, ctx.userId)));
}

}  // namespace

void register_invite_routes(App& app) {
  app.router.add(Method::Post, "/servers/{serverId}/invites", create_invite);
  app.router.add(Method::Get, "/servers/{serverId}/invites", list_invites);
  app.router.add(Method::Delete, "/servers/{serverId}/invites/{inviteId}", delete_invite);
  // Has the same path shape as the {inviteId} route above; the method tells the two apart.
  app.router.add(Method::Post, "/servers/{serverId}/invites/direct-messages", send_direct_invite);
  app.router.add(Method::Get, "/invites/{code}", preview);
  app.router.add(Method::Post, "/invites/{code}/join", join);
}
