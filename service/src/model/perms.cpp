/*
 * Works out what a user may do in a server and in a channel, from ownership, roles and permission
 * overwrites. load_membership collects the rights that hold across the server, and
 * channel_permissions applies the overwrites of a channel or its category on top. The require_
 * functions turn a missing right into an error reply, while can_moderate and can_manage_role
 * compare ranks. Channel access and view answers are kept per App in AccessCache, which has to be
 * refreshed against the database before lookups.
 */
#include "model/perms.h"

#include "core/app.h"
#include "core/db.h"
#include "core/http.h"
#include "core/kept_answers.h"

#include <optional>

// The order here is the order in which permissions are stored and listed, and parse_permissions
// drops any name not on the list. Renaming an entry would therefore make rows that hold the old
// name lose that permission.
const QStringList kPermissionNames{"Administrator",
                                   "ManageServerSettings",
                                   "CreateInvites",
                                   "ManageInvites",
                                   "CreateChannels",
                                   "EditChannels",
                                   "DeleteChannels",
                                   "ManageChannelOrder",
                                   "ManageRoles",
                                   "KickMembers",
                                   "MuteMembers",
                                   "MoveMembers",
                                   "ManageMessages",
                                   "AddReactions",
                                   "ManageReactions",
                                   "ManageCustomEmoji",
                                   "UseExternalEmoji",
                                   "BanMembers",
                                   "TimeoutMembers",
                                   "ViewChannel",
                                   "SendMessages",
                                   "ReadMessageHistory",
                                   "Connect",
                                   "Speak",
                                   "Stream"};

const QStringList kDefaultEveryonePermissions{"CreateInvites", "AddReactions", "UseExternalEmoji",
                                              "ViewChannel",   "SendMessages", "ReadMessageHistory",
                                              "Connect",       "Speak",        "Stream"};

namespace {
QSet<QString> all_permissions() { return QSet<QString>(kPermissionNames.begin(), kPermissionNames.end()); }
}  // namespace

bool Membership::can(const QString& p) const { return owner || server.contains("Administrator") || server.contains(p); }
bool ChannelAccess::can(const QString& p) const {
  return m.owner || perms.contains("Administrator") || perms.contains(p);
}

// Unknown names and empty parts are skipped: "ViewChannel,,Old" gives only ViewChannel.
QSet<QString> parse_permissions(const QString& stored) {
  QSet<QString> out;
  for (const QString& p : stored.split(',', Qt::SkipEmptyParts))
    if (kPermissionNames.contains(p)) out.insert(p);
  return out;
}

QString store_permissions(const QSet<QString>& perms) { return ordered_permissions(perms).join(','); }

// Walks the fixed list because a QSet has no order of its own; equal sets thus give equal text in
// store_permissions.
QStringList ordered_permissions(const QSet<QString>& perms) {
  QStringList out;
  for (const QString& p : kPermissionNames)
    if (perms.contains(p)) out << p;
  return out;
}

// Callers must test member before they rely on the rest: a malformed id, an unknown server and a
// user without a members row all return early, with no roles or permissions loaded.
Membership load_membership(App& app, const QString& serverId, const QString& userId) {
  Membership m;
  m.serverId = serverId;
  m.userId = userId;
  if (!is_uuid(serverId)) return m;
  Sql s(app.db, "SELECT owner_id, name FROM servers WHERE id = ?");
  s.bind(serverId).exec();
  if (!s.next()) return m;
  m.ownerId = s.s(0);
  m.serverName = s.s(1);
  Sql mem(app.db, "SELECT is_text_muted, timed_out_until FROM members WHERE server_id = ? AND user_id = ?");
  mem.bind(serverId, userId).exec();
  m.member = mem.next();
  // owner is set only after this, so an owner without a members row counts as no member.
  if (!m.member) return m;
  m.textMuted = mem.b(0);
  // An empty or unreadable time gives an invalid QDateTime, which member_timed_out takes as no
  // time-out.
  m.timedOutUntil = QDateTime::fromString(mem.s(1), Qt::ISODateWithMs);
  m.owner = m.ownerId == userId;
  Sql roles(app.db,
            "SELECT r.id, r.permissions, r.position, r.is_default FROM roles r WHERE r.server_id = ? AND "
            "(r.is_default = 1 OR r.id IN (SELECT role_id FROM member_roles WHERE server_id = ? AND user_id = ?))");
  roles.bind(serverId, serverId, userId).exec();
  while (roles.next()) {
    m.roleIds << roles.s(0);
    m.server.unite(parse_permissions(roles.s(1)));
    // The default role adds its permissions but no rank; rank is taken from the highest position
    // among the other roles.
    if (roles.b(3))
      m.everyoneRoleId = roles.s(0);
    else
      m.rank = std::max(m.rank, static_cast<int>(roles.i(2)));
  }
  if (m.owner || m.server.contains("Administrator")) m.server = all_permissions();
  return m;
}

Membership require_member(App& app, const QString& serverId, const QString& userId) {
  Membership m = load_membership(app, serverId, userId);
  if (!m.member) not_found("moderation.server_not_found", "The server");
  return m;
}

void require_permission(const Membership& m, const QString& permission) {
  if (!m.can(permission))
    fail(403, "request.forbidden", QStringLiteral("You need the %1 permission for this.").arg(permission),
         QJsonObject{{"permission", permission}});
}

// Levels are applied from general to specific, and within a level allow follows deny and wins. If
// everyone is denied SendMessages and one of the user's roles allows it, the user may send; a deny
// for the member takes it away again.
QSet<QString> channel_permissions(App& app, const Membership& m, const QString& channelId, const QString& categoryId) {
  if (m.owner || m.server.contains("Administrator")) return all_permissions();
  QSet<QString> perms = m.server;
  // A channel with rules of its own uses only those; one without (synced) inherits its category's.
  // Within the rules: everyone, then roles, then the member.
  QString scope = channelId;
  // Any row for the channel switches the category's rules off, even one aimed at a role this user
  // does not have.
  Sql own(app.db, "SELECT 1 FROM permission_overwrites WHERE server_id = ? AND scope_id = ? LIMIT 1");
  own.bind(m.serverId, channelId).exec();
  if (!own.next()) scope = categoryId;
  if (!scope.isEmpty()) {
    Sql s(app.db,
          "SELECT target_type, target_id, allow_permissions, deny_permissions FROM permission_overwrites "
          "WHERE server_id = ? AND scope_id = ?");
    s.bind(m.serverId, scope).exec();
    // Gathered first and applied after the loop, because the query sets no row order and the
    // result must not depend on it.
    QSet<QString> everyoneAllow, everyoneDeny, roleAllow, roleDeny, userAllow, userDeny;
    while (s.next()) {
      const QString type = s.s(0), target = s.s(1);
      const auto allow = parse_permissions(s.s(2)), deny = parse_permissions(s.s(3));
      if (type == "role" && target == m.everyoneRoleId) {
        everyoneAllow.unite(allow);
        everyoneDeny.unite(deny);
      } else if (type == "role" && m.roleIds.contains(target)) {
        roleAllow.unite(allow);
        roleDeny.unite(deny);
      } else if ((type == "member" || type == "user") && target == m.userId) {
        userAllow.unite(allow);
        userDeny.unite(deny);
      }
    }
    perms.subtract(everyoneDeny);
    perms.unite(everyoneAllow);
    perms.subtract(roleDeny);
    perms.unite(roleAllow);
    perms.subtract(userDeny);
    perms.unite(userAllow);
  }
  if (perms.contains("Administrator")) return all_permissions();
  return perms;
}

// The tables load_membership, channel_permissions and the channel row read.
const QStringList kAccessTables{
    "servers", "members", "roles", "member_roles", "channels", "categories", "permission_overwrites"};

// Every request in a channel and every member of a message's fan-out ask these; the rows behind them change rarely.
struct AccessCache {
  // A refusal is kept too, as an empty optional. The time-out is kept as an end time, so it can
  // run out without a refresh.
  KeptAnswers<std::optional<ChannelAccess>> channels{kAccessTables, 5'000};  // channel and user -> access, if any
  KeptAnswers<bool> views{kAccessTables, 100'000};  // server, channel, category and user -> may view
};

namespace {

AccessCache& access_cache(App& app) {
  if (!app.access) app.access = std::make_shared<AccessCache>();
  return *app.access;
}

std::optional<ChannelAccess> load_channel_access(App& app, const QString& channelId, const QString& userId) {
  Sql s(app.db, "SELECT server_id, type, category_id, name FROM channels WHERE id = ?");
  s.bind(channelId).exec();
  if (!s.next()) return std::nullopt;
  ChannelAccess a;
  a.channelId = channelId;
  a.type = s.s(1);
  a.categoryId = s.s(2);
  a.name = s.s(3);
  a.m = load_membership(app, s.s(0), userId);
  if (!a.m.member) return std::nullopt;
  a.perms = channel_permissions(app, a.m, channelId, a.categoryId);
  if (!a.can("ViewChannel")) return std::nullopt;
  return a;
}

bool compute_can_view(App& app, const QString& serverId, const QString& channelId, const QString& categoryId,
                      const QString& userId) {
  const Membership m = load_membership(app, serverId, userId);
  if (!m.member) return false;
  if (m.owner) return true;
  const auto p = channel_permissions(app, m, channelId, categoryId);
  return p.contains("ViewChannel") || p.contains("Administrator");
}

}  // namespace

ChannelAccess require_channel(App& app, const QString& channelId, const QString& userId) {
  if (!is_uuid(channelId)) not_found("messages.channel_not_found", "The channel");
  auto& kept = access_cache(app).channels;
  // Has to come before find, or an answer from before a change to the tables could be used.
  kept.refresh(app.db);
  const QString key = channelId + '/' + userId;
  const std::optional<ChannelAccess>* found = kept.find(key);
  const std::optional<ChannelAccess>& a =
      found ? *found : kept.insert(key, load_channel_access(app, channelId, userId));
  // The next line relies on not_found not returning. It hands out a copy, so the caller's access
  // no longer depends on the kept entry.
  if (!a) not_found("messages.channel_not_found", "The channel");
  return *a;
}

// Suits asking about many users in a row: the kept answers are refreshed here, not in the returned
// function, so a stored function would miss later changes. It holds a pointer to the App, which
// must outlive it.
std::function<bool(const QString& userId)> channel_viewers(App& app, const QString& serverId, const QString& channelId,
                                                           const QString& categoryId) {
  access_cache(app).views.refresh(app.db);
  App* appPtr = &app;
  const QString prefix = serverId + '/' + channelId + '/' + categoryId + '/';
  return [appPtr, serverId, channelId, categoryId, prefix](const QString& userId) {
    auto& kept = appPtr->access->views;
    const QString key = prefix + userId;
    if (const bool* can = kept.find(key)) return *can;
    return kept.insert(key, compute_can_view(*appPtr, serverId, channelId, categoryId, userId));
  };
}

bool user_can_view_channel(App& app, const QString& serverId, const QString& channelId, const QString& categoryId,
                           const QString& userId) {
  return channel_viewers(app, serverId, channelId, categoryId)(userId);
}

// Equal rank is not enough: an actor of rank 3 can act on rank 2 but not on rank 3. The owner may
// act on anyone else, and nobody else may act on the owner.
bool can_moderate(const Membership& actor, const Membership& target, const QString& permission) {
  if (actor.owner) return target.userId != actor.userId;
  if (target.userId == actor.userId || !actor.can(permission) || target.owner) return false;
  return target.rank < actor.rank;
}

// For the default role the position is not compared; ManageRoles and a rank above 0 are enough.
bool can_manage_role(const Membership& actor, int rolePosition, bool isDefault) {
  if (actor.owner) return true;
  if (!actor.can("ManageRoles")) return false;
  return isDefault ? actor.rank > 0 : rolePosition < actor.rank;
}

// The end must be strictly later than the clock, so a time-out is over at its very end time. An
// owner is never timed out.
bool member_timed_out(const App& app, const Membership& m) {
  return !m.owner && m.timedOutUntil.isValid() && m.timedOutUntil > app.clock();
}
