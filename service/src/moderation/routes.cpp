// Roles and member moderation: role editing and order, member roles, server mute, timeouts, bans, kicks,
// voice moves and the moderation log. Every call checks the role hierarchy again, whatever the client offered.
#include <QRegularExpression>
#include <QUuid>

#include "core/app.h"
#include "core/db.h"
#include "core/hub.h"
#include "model/notify.h"
#include "model/perms.h"
#include "model/records.h"
#include "routes.h"
#include "servers/server_ops.h"
#include "voice/voice.h"

namespace {

// Both limits are compared with QString::size(), which counts UTF-16 code units, so a character
// outside the basic plane, such as most emoji, uses up two.
constexpr int kRoleNameMax = 64;
constexpr int kReasonMax = 512;
// 28 days come to 40320 minutes; apply_timeout holds both a duration and an end time to this
// limit.
constexpr qint64 kTimeoutMaxMinutes = 28 * 24 * 60;

QString new_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The attribute is a promise that fail does not return, so code after a call may rely on the
// hierarchy check having passed.
[[noreturn]] void hierarchy_denied(const QString& message) { fail(403, "moderation.hierarchy_denied", message); }

// One row of the roles table with its permission text already parsed into a set. A higher position
// means a higher role.
struct RoleRow {
  QString id;
  QString name;
  QSet<QString> permissions;
  int position = 0;
  bool isDefault = false;
};

// The lookup is bound to the server as well as the role, so the id of a role in another server
// finds nothing, just like an unknown or malformed id. Callers that later write by role id alone
// depend on this.
std::optional<RoleRow> find_role(App& app, const QString& serverId, const QString& roleId) {
  if (!is_uuid(roleId)) return std::nullopt;
  Sql s(app.db, "SELECT id, name, permissions, position, is_default FROM roles WHERE server_id = ? AND id = ?");
  s.bind(serverId, roleId).exec();
  if (!s.next()) return std::nullopt;
  return RoleRow{s.s(0), s.s(1), parse_permissions(s.s(2)), static_cast<int>(s.i(3)), s.b(4)};
}

RoleRow require_role(App& app, const QString& serverId, const QString& roleId) {
  auto role = find_role(app, serverId, roleId);
  if (!role) not_found("moderation.role_not_found", "The role");
  return *role;
}

// Reads the role back through the server's role list, so create and update answer in the same
// shape as that list. An id that is not in it gives an empty object.
QJsonObject role_json(App& app, const QString& serverId, const QString& roleId) {
  for (const QJsonValue& v : roles_json(app, serverId))
    if (v.toObject().value("id").toString() == roleId) return v.toObject();
  return {};
}

// Guards the calls that work on the role list as a whole. The owner passes at once; other members
// need a rank above 0 besides the permission, which means a role above @everyone.
void require_role_management(const Membership& actor) {
  require_permission(actor, "ManageRoles");
  if (!actor.owner && actor.rank <= 0) hierarchy_denied("You need a role above @everyone to manage roles.");
}

// Guards a change to one existing role. The role's position and its @everyone flag both go into
// the decision, so load the role first.
void require_manageable(const Membership& actor, const RoleRow& role) {
  require_permission(actor, "ManageRoles");
  if (!can_manage_role(actor, role.position, role.isDefault))
    hierarchy_denied("You can only manage roles below your highest role.");
}

// The caller and the member a call on /servers/{serverId}/members/{userId} acts on; an unknown member answers 404.
struct MemberCall {
  Membership actor;
  Membership target;
};

// The caller's own membership comes first, so an outsider is turned away before the target is
// looked up. A malformed user id skips the query and yields an empty Membership, which ends in the
// same 404 as a well-formed id of a non-member.
MemberCall find_target(Ctx& ctx) {
  Membership actor = require_member(ctx.app, ctx.param("serverId"), ctx.userId);
  const QString targetId = ctx.param("userId");
  Membership target = is_uuid(targetId) ? load_membership(ctx.app, actor.serverId, targetId) : Membership{};
  if (!target.member) not_found("moderation.member_not_found", "The member");
  return {std::move(actor), std::move(target)};
}

// The same, after the permission and hierarchy checks of a moderation action.
MemberCall moderation_target(Ctx& ctx, const QString& permission) {
  MemberCall call = find_target(ctx);
  require_permission(call.actor, permission);
  if (!can_moderate(call.actor, call.target, permission))
    hierarchy_denied("You can only act on members ranked below you.");
  return call;
}

// Trims the text and treats a missing or blank reason alike, as no reason. A trimmed length of 512
// passes and 513 is refused. Handlers call it before their first write, so a refused reason leaves
// nothing half done.
std::optional<QString> checked_reason(const Body& b) {
  const auto raw = b.optStr("reason");
  if (!raw) return std::nullopt;
  const QString reason = raw->trimmed();
  if (reason.isEmpty()) return std::nullopt;
  if (reason.size() > kReasonMax)
    invalid_field("reason", QStringLiteral("The reason must be at most %1 characters long.").arg(kReasonMax),
                  "moderation.reason_too_long");
  return reason;
}

// A missing reason is bound as NULL, which logs() hands out as a JSON null. Mutes, unmutes, kicks,
// cleared timeouts and lifted bans are logged without one.
void log_action(App& app, const QString& serverId, const QString& action, const QString& actorId,
                const QString& targetId, const std::optional<QString>& reason = std::nullopt) {
  Sql(app.db,
      "INSERT INTO moderation_logs (id, server_id, action_type, actor_id, target_id, reason, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(new_id(), serverId, action, actorId, targetId, reason ? QVariant(*reason) : QVariant(), now_iso())
      .exec();
}

// A member who may no longer be in the server's voice rooms leaves them.
void drop_from_server_voice(App& app, const QString& serverId, const QString& userId) {
  // The seats are looked up by user id. A seat in another server, or one whose scope is not a
  // channel, is left alone. The iterator is not used after voice_drop_user, which may change the
  // container it points into.
  const auto it = app.voice->seats.constFind(userId);
  if (it != app.voice->seats.cend() && it->scope == "channel" && it->serverId == serverId) voice_drop_user(app, userId);
}

// Roles.

Reply create_role(Ctx& ctx) {
  // Takes no input from the body: the role starts with a fixed name and no permissions, and
  // update_role fills it in afterwards.
  App& app = ctx.app;
  const Membership actor = require_member(app, ctx.param("serverId"), ctx.userId);
  require_role_management(actor);
  // The new role goes right above @everyone, so whoever created it ranks above it and may edit it.
  const QString id = new_id();
  // The shift and the insert belong together. With roles at 1, 2 and 3, the update moves them to
  // 2, 3 and 4, and the new role takes the freed position 1. The transaction keeps others from
  // seeing the gap.
  Tx tx(app.db);
  Sql(app.db, "UPDATE roles SET position = position + 1 WHERE server_id = ? AND is_default = 0")
      .bind(actor.serverId)
      .exec();
  Sql(app.db, "INSERT INTO roles (id, server_id, name, permissions, position) VALUES (?, ?, 'new role', '', 1)")
      .bind(id, actor.serverId)
      .exec();
  tx.commit();
  // Sent after the commit, so a client that reloads the roles on this event finds the new one.
  emit_server_event(app, actor.serverId, "ServerRolesChanged");
  return Reply::json(role_json(app, actor.serverId, id), 201);
}

// Only the name keeps its stored value when the body leaves it out. Colour and the two display
// flags are written anew on each call, so a client has to send them again to keep them. On
// @everyone, a name in the body is ignored and both flags are stored as off.
Reply update_role(Ctx& ctx) {
  App& app = ctx.app;
  const Membership actor = require_member(app, ctx.param("serverId"), ctx.userId);
  const RoleRow role = require_role(app, actor.serverId, ctx.param("roleId"));
  require_manageable(actor, role);
  const Body b = ctx.body();

  QString name = role.name;
  if (!role.isDefault && b.has("name")) {
    name = b.optStr("name").value_or(QString()).trimmed();
    if (name.isEmpty()) invalid_field("name", "A role name is required.", "moderation.role_name_required");
    if (name.size() > kRoleNameMax)
      invalid_field("name", QStringLiteral("The role name must be at most %1 characters long.").arg(kRoleNameMax));
    check_name_characters("name", name);
  }
  // Stays a null QVariant when the colour is missing or empty, and then clears the stored colour.
  QVariant color;
  if (const auto raw = b.optStr("colorHex"); raw && !raw->isEmpty()) {
    static const QRegularExpression hex("^#[0-9A-Fa-f]{6}$");
    if (!hex.match(*raw).hasMatch()) invalid_field("colorHex", "The colour must be # and six hexadecimal digits.");
    // Stored in upper case, so #a1b2c3 and #A1B2C3 end up as the same value.
    color = raw->toUpper();
  }
  QSet<QString> permissions;
  for (const QJsonValue& v : b.array("permissions")) {
    const QString p = v.toString();
    if (!kPermissionNames.contains(p))
      invalid_field("permissions", QStringLiteral("Unknown permission: %1").arg(p), "moderation.permission_unknown");
    permissions.insert(p);
  }
  // Granting is limited to what the granter holds, on @everyone as on any other role.
  const QSet<QString> added = QSet<QString>(permissions).subtract(role.permissions);
  for (const QString& p : ordered_permissions(added))
    if (!actor.can(p))
      fail(403, "moderation.permission_not_held", QStringLiteral("You cannot grant %1, which you do not hold.").arg(p),
           QJsonObject{{"permission", p}});
  const bool separate = !role.isDefault && b.optBool("displaySeparately").value_or(false);
  const bool mentionable = !role.isDefault && b.optBool("mentionable").value_or(false);

  // COALESCE turns a NULL from store_permissions into an empty string, so the permissions column
  // is not set to NULL here. Matching on the id alone is enough, since require_role found the role
  // within this server.
  Sql(app.db,
      "UPDATE roles SET name = ?, color_hex = ?, permissions = COALESCE(?, ''), display_separately = ?, mentionable = "
      "? "
      "WHERE id = ?")
      .bind(name, color, store_permissions(permissions), separate ? 1 : 0, mentionable ? 1 : 0, role.id)
      .exec();
  emit_server_event(app, actor.serverId, "ServerRolesChanged");
  return Reply::json(role_json(app, actor.serverId, role.id));
}

Reply delete_role(Ctx& ctx) {
  App& app = ctx.app;
  const Membership actor = require_member(app, ctx.param("serverId"), ctx.userId);
  const RoleRow role = require_role(app, actor.serverId, ctx.param("roleId"));
  // Comes before the hierarchy check, so @everyone gives this 400 whatever the caller's rank.
  if (role.isDefault) fail(400, "moderation.system_role_protected", "The @everyone role cannot be deleted.");
  require_manageable(actor, role);
  // Member assignments and channel overwrites that name the role go first, the role itself last,
  // all in one transaction, so no reference to a deleted role is left in these two tables. The
  // other roles keep their positions: deleting 2 from 3, 2, 1 leaves 3 and 1, which is harmless
  // because only the order counts.
  Tx tx(app.db);
  Sql(app.db, "DELETE FROM member_roles WHERE role_id = ?").bind(role.id).exec();
  // target_id is shared by several kinds of target, so the type has to be part of the condition.
  Sql(app.db, "DELETE FROM permission_overwrites WHERE target_type = 'role' AND target_id = ?").bind(role.id).exec();
  Sql(app.db, "DELETE FROM roles WHERE id = ?").bind(role.id).exec();
  tx.commit();
  emit_server_event(app, actor.serverId, "ServerRolesChanged");
  return Reply::none();
}

// The full list of roles but @everyone, highest first. Roles the caller may not manage keep their places at the top.
Reply reorder_roles(Ctx& ctx) {
  App& app = ctx.app;
  const Membership actor = require_member(app, ctx.param("serverId"), ctx.userId);
  require_role_management(actor);
  // Holds the present order, highest first, with the name settling equal positions. The checks
  // below compare the wanted list with it index by index, so both must run in the same direction.
  QStringList current;
  QHash<QString, int> positions;
  Sql s(app.db, "SELECT id, position FROM roles WHERE server_id = ? AND is_default = 0 ORDER BY position DESC, name");
  s.bind(actor.serverId).exec();
  while (s.next()) {
    current << s.s(0);
    positions.insert(s.s(0), static_cast<int>(s.i(1)));
  }
  QStringList wanted;
  for (const QJsonValue& v : ctx.body().array("roleIds", true)) wanted << v.toString();
  // Equal length, no duplicates and only known ids together prove that the list is a rearrangement
  // of the current one. For roles A, B and C, the list A, A, B has the right length but only two
  // distinct ids, so it is refused.
  if (wanted.size() != current.size() || QSet<QString>(wanted.begin(), wanted.end()).size() != wanted.size() ||
      !std::all_of(wanted.begin(), wanted.end(), [&](const QString& id) { return positions.contains(id); }))
    invalid_field("roleIds", "List every role of the server but @everyone exactly once.",
                  "moderation.role_order_invalid");
  // A role the actor may not manage must stand at the same index in both lists. If the order is A,
  // B, C, D and the actor manages only C and D, then A, B, D, C is accepted and A, C, B, D is
  // refused, because B has moved.
  for (int i = 0; i < current.size(); ++i) {
    const bool manageable = can_manage_role(actor, positions.value(current[i]), false);
    if (!manageable && wanted[i] != current[i])
      hierarchy_denied("Roles at or above your highest role keep their places.");
  }
  // An unchanged order writes nothing and sends no event. An empty list for a server without
  // further roles also ends here.
  if (wanted == current) return Reply::none();
  Tx tx(app.db);
  // Numbers the roles from the list size down to 1: three roles get 3, 2 and 1. The last one still
  // gets 1, the same lowest place that create_role uses above @everyone.
  for (int i = 0; i < wanted.size(); ++i)
    Sql(app.db, "UPDATE roles SET position = ? WHERE id = ?")
        .bind(static_cast<int>(wanted.size() - i), wanted[i])
        .exec();
  tx.commit();
  emit_server_event(app, actor.serverId, "ServerRolesChanged");
  return Reply::none();
}

// Members.

Reply member_roles(Ctx& ctx) {
  // The body gives the complete set of roles the member shall have, not a change to it. The
  // handler works out the difference from the present roles, checks only that, and then replaces
  // the whole set.
  App& app = ctx.app;
  const auto [actor, target] = find_target(ctx);
  const QString targetId = target.userId;
  require_permission(actor, "ManageRoles");
  const bool self = target.userId == actor.userId;
  // Apart from the owner, an actor needs a rank above 0, and another member must rank strictly
  // lower: rank 3 may edit rank 2 but not another rank 3. Actors may edit themselves despite the
  // equal rank; the check on each changed role below still limits what they can take or drop.
  if (!actor.owner && (actor.rank <= 0 || (!self && (target.owner || target.rank >= actor.rank))))
    hierarchy_denied("You can only change the roles of members ranked below you.");

  QSet<QString> wanted;
  for (const QJsonValue& v : ctx.body().array("roleIds", true)) {
    const auto role = find_role(app, actor.serverId, v.toString());
    // @everyone is refused like an unknown id, because it is not a role to be given or taken.
    // Repeated ids are merged by the set.
    if (!role || role->isDefault) invalid_field("roleIds", "Unknown role.", "moderation.role_not_found");
    wanted.insert(role->id);
  }
  QSet<QString> held(target.roleIds.begin(), target.roleIds.end());
  // The wanted set cannot contain @everyone, so leaving it in held would make it look like a role
  // being taken away.
  held.remove(target.everyoneRoleId);
  // Roles in exactly one of the two sets: with A and B held and B and C wanted, the result is C
  // and A. B is not checked, so a role above the actor may stay on the member as long as the
  // request still lists it.
  QSet<QString> changed = QSet<QString>(wanted).subtract(held);
  changed.unite(QSet<QString>(held).subtract(wanted));
  for (const QString& id : changed) {
    const RoleRow role = *find_role(app, actor.serverId, id);
    if (!can_manage_role(actor, role.position, false))
      hierarchy_denied("You can only give or take roles below your highest role.");
  }
  if (changed.isEmpty()) return Reply::none();
  // Unchanged roles are deleted and inserted again as well. The transaction keeps the member from
  // being seen without roles in between.
  Tx tx(app.db);
  Sql(app.db, "DELETE FROM member_roles WHERE server_id = ? AND user_id = ?").bind(actor.serverId, targetId).exec();
  for (const QString& id : wanted)
    Sql(app.db, "INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)")
        .bind(actor.serverId, targetId, id)
        .exec();
  tx.commit();
  emit_server_event(app, actor.serverId, "ServerMembersChanged");
  return Reply::none();
}

Reply server_mute(Ctx& ctx) {
  App& app = ctx.app;
  const auto muted = ctx.body().optBool("isMuted");
  // A missing value is an error and not taken as false, which would lift a mute by accident.
  if (!muted) invalid_field("isMuted", "isMuted must be true or false.");
  const auto [actor, target] = moderation_target(ctx, "MuteMembers");
  Sql(app.db, "UPDATE members SET is_muted = ? WHERE server_id = ? AND user_id = ?")
      .bind(*muted ? 1 : 0, actor.serverId, target.userId)
      .exec();
  log_action(app, actor.serverId, *muted ? "mute" : "unmute", actor.userId, target.userId);
  // The muted member gets a personal event with the new state; the server event after it tells the
  // others that the member list has changed.
  app.hub->send_to_user(target.userId, "ServerMuteStateChanged",
                        QJsonArray{QJsonObject{{"serverId", actor.serverId}, {"isMuted", *muted}}});
  emit_server_event(app, actor.serverId, "ServerMembersChanged");
  return Reply::none();
}

// Sets or clears (null) a member's timeout, logs it and tells the server.
void set_timeout(App& app, const MemberCall& call, const QJsonValue& until, const QString& action,
                 const std::optional<QString>& reason = std::nullopt) {
  const QString serverId = call.actor.serverId;
  const QString userId = call.target.userId;
  // A null until is bound as NULL, which is how clear_timeout ends a timeout early.
  Sql(app.db, "UPDATE members SET timed_out_until = ? WHERE server_id = ? AND user_id = ?")
      .bind(until.isNull() ? QVariant() : QVariant(until.toString()), serverId, userId)
      .exec();
  log_action(app, serverId, action, call.actor.userId, userId, reason);
  // Only setting a timeout ends a voice session; clearing one does not put the member back.
  if (!until.isNull()) drop_from_server_voice(app, serverId, userId);
  // Goes to the whole server group, with timedOutUntil as null once the timeout is cleared.
  app.hub->send_to_group(server_group(serverId), "ServerTimeoutStateChanged",
                         QJsonArray{QJsonObject{{"serverId", serverId}, {"userId", userId}, {"timedOutUntil", until}}});
}

Reply apply_timeout(Ctx& ctx) {
  App& app = ctx.app;
  const Body b = ctx.body();
  const MemberCall call = moderation_target(ctx, "TimeoutMembers");
  const QDateTime now = app.clock();
  QDateTime until;
  const auto minutes = b.optInt("durationMinutes");
  const auto untilText = b.optStr("untilUtc");
  // Exactly one of the two forms may be given; with both or neither, until stays invalid and the
  // request fails below. The range is checked before the multiplication, so a huge number cannot
  // overflow it. 90 minutes become 5400 seconds.
  if (minutes && !untilText && *minutes > 0 && *minutes <= kTimeoutMaxMinutes) {
    until = now.addSecs(*minutes * 60);
  } else if (untilText && !minutes) {
    until = QDateTime::fromString(*untilText, Qt::ISODateWithMs);
    // An unreadable, past or too distant end time is reset to an invalid date, so the single check
    // below answers for both forms. An end time equal to now counts as past, while one exactly 28
    // days ahead is accepted.
    if (!until.isValid() || until <= now || until > now.addSecs(kTimeoutMaxMinutes * 60)) until = QDateTime();
  }
  if (!until.isValid())
    fail(400, "moderation.timeout_duration_invalid",
         "Give either a duration in minutes or a future end time, at most 28 days ahead.");
  // Checked before set_timeout, which writes and notifies straight away.
  const std::optional<QString> reason = checked_reason(b);
  // Converted to UTC before it becomes text, so an end time sent with another offset is stored as
  // the same instant in UTC.
  set_timeout(app, call, until.toUTC().toString(Qt::ISODateWithMs), "timeout", reason);
  return Reply::none();
}

Reply clear_timeout(Ctx& ctx) {
  // The temporary MemberCall lives until the whole call has finished, so set_timeout can take it
  // by reference.
  set_timeout(ctx.app, moderation_target(ctx, "TimeoutMembers"), QJsonValue(), "timeout_cleared");
  return Reply::none();
}

// Kick and ban both take the member out of the server live.
void expel(App& app, const QString& serverId, const QString& userId) {
  // Voice is left first, then the membership goes, and the event comes last, so clients that
  // reload the member list on it no longer find the user.
  drop_from_server_voice(app, serverId, userId);
  remove_member(app, serverId, userId);
  emit_server_event(app, serverId, "ServerMembersChanged");
}

Reply kick(Ctx& ctx) {
  App& app = ctx.app;
  const auto [actor, target] = moderation_target(ctx, "KickMembers");
  log_action(app, actor.serverId, "kick", actor.userId, target.userId);
  expel(app, actor.serverId, target.userId);
  // Addressed to the user directly, since the membership is already gone by now.
  app.hub->send_to_user(target.userId, "ServerRemoved", QJsonArray{QJsonObject{{"serverId", actor.serverId}}});
  return Reply::none();
}

Reply ban(Ctx& ctx) {
  App& app = ctx.app;
  // Bans start from a current member: moderation_target answers 404 for others, so someone who has
  // already left cannot be banned through this call.
  const Body b = ctx.body();
  const auto [actor, target] = moderation_target(ctx, "BanMembers");
  const std::optional<QString> reason = checked_reason(b);
  // lifted_at is not set, which marks the ban as active for lift_ban and bans. Each ban adds a row
  // of its own, and lifting only stamps it, so earlier bans stay in the list.
  Sql(app.db, "INSERT INTO server_bans (server_id, user_id, banned_by, reason, created_at) VALUES (?, ?, ?, ?, ?)")
      .bind(actor.serverId, target.userId, actor.userId, reason ? QVariant(*reason) : QVariant(), now_iso())
      .exec();
  log_action(app, actor.serverId, "ban", actor.userId, target.userId, reason);
  expel(app, actor.serverId, target.userId);
  app.hub->send_to_user(
      target.userId, "ServerBanStateChanged",
      QJsonArray{QJsonObject{{"serverId", actor.serverId}, {"userId", target.userId}, {"isActive", true}}});
  return Reply::none();
}

// Works from the bare user id and not through find_target, because a ban has already removed the
// membership that find_target requires.
Reply lift_ban(Ctx& ctx) {
  App& app = ctx.app;
  const Membership actor = require_member(app, ctx.param("serverId"), ctx.userId);
  require_permission(actor, "BanMembers");
  const QString targetId = ctx.param("userId");
  // The condition on lifted_at makes a second lift match no row. It then ends in a 404 and the
  // first lifting time is kept.
  Sql s(app.db, "UPDATE server_bans SET lifted_at = ? WHERE server_id = ? AND user_id = ? AND lifted_at IS NULL");
  s.bind(now_iso(), actor.serverId, targetId).exec();
  if (!is_uuid(targetId) || s.affected() <= 0) not_found("moderation.ban_not_found", "The ban");
  log_action(app, actor.serverId, "ban_lifted", actor.userId, targetId);
  app.hub->send_to_user(
      targetId, "ServerBanStateChanged",
      QJsonArray{QJsonObject{{"serverId", actor.serverId}, {"userId", targetId}, {"isActive", false}}});
  return Reply::none();
}

Reply move_voice(Ctx& ctx) {
  App& app = ctx.app;
  // The handler checks the move and then asks the member's client to carry it out; the seat itself
  // is not changed here.
  const auto [actor, target] = find_target(ctx);
  const QString targetId = target.userId;
  require_permission(actor, "MoveMembers");
  // Moving oneself needs the permission only.
  if (target.userId != actor.userId && !can_moderate(actor, target, "MoveMembers"))
    hierarchy_denied("You can only move members ranked below you.");
  const QString channelId = ctx.body().optStr("channelId").value_or(QString());
  if (!is_uuid(channelId))
    invalid_field("channelId", "The target must be a voice channel.", "moderation.move_target_channel_invalid");
  // The channel must belong to the same server, so a voice channel elsewhere counts as not found.
  Sql c(app.db, "SELECT type FROM channels WHERE id = ? AND server_id = ?");
  c.bind(channelId, actor.serverId).exec();
  if (!c.next()) not_found("moderation.move_target_channel_not_found", "The voice channel");
  if (c.s(0) != "voice")
    invalid_field("channelId", "The target must be a voice channel.", "moderation.move_target_channel_invalid");
  const auto seat = app.voice->seats.constFind(targetId);
  // A member without a seat, in a room that is not a channel, or in another server's channel
  // cannot be moved and gives a 409.
  if (seat == app.voice->seats.cend() || seat->scope != "channel" || seat->serverId != actor.serverId)
    fail(409, "moderation.move_target_member_not_in_voice", "The member is not in a voice channel of this server.");
  // Moving someone to the channel they are already in succeeds without sending anything.
  if (seat->roomId != channelId)
    app.hub->send_to_user(targetId, "VoiceChannelMoveRequested",
                          QJsonArray{QJsonObject{{"fromChannelId", seat->roomId}, {"toChannelId", channelId}}});
  return Reply::none();
}

// Reviews: whoever may moderate at all reads the bans and the log.

Membership require_reviewer(App& app, const QString& serverId, const QString& userId) {
  const Membership m = require_member(app, serverId, userId);
  // One of these permissions is enough. MoveMembers is not in the list, so it alone does not open
  // the bans or the log.
  for (const char* p : {"ManageRoles", "KickMembers", "MuteMembers", "BanMembers", "TimeoutMembers"})
    if (m.can(p)) return m;
  fail(403, "request.forbidden", "You need a moderation permission for this.");
}

Reply bans(Ctx& ctx) {
  App& app = ctx.app;
  const Membership m = require_reviewer(app, ctx.param("serverId"), ctx.userId);
  // The inner join needs the banned user's row, while the left join keeps a ban whose author has
  // no user row. Lifted bans are listed too, with isActive false. The rowid settles bans created
  // at the same time, newest first.
  Sql s(app.db,
        "SELECT b.rowid, b.user_id, u.username, u.display_name, a.display_name, b.lifted_at IS NULL, b.created_at, "
        "b.lifted_at, b.reason FROM server_bans b JOIN users u ON u.id = b.user_id "
        "LEFT JOIN users a ON a.id = b.banned_by WHERE b.server_id = ? ORDER BY b.created_at DESC, b.rowid DESC");
  s.bind(m.serverId).exec();
  QJsonArray out;
  while (s.next())
    out.append(QJsonObject{{"id", QStringLiteral("%1:%2").arg(m.serverId).arg(s.i(0))},
                           {"userId", s.s(1)},
                           {"username", s.s(2)},
                           {"displayName", s.s(3)},
                           {"actorDisplayName", s.s(4)},
                           {"isActive", s.b(5)},
                           {"createdAt", s.s(6)},
                           {"liftedAt", s.v(7).isNull() ? QJsonValue() : QJsonValue(s.s(7))},
                           {"reason", s.v(8).isNull() ? QJsonValue() : QJsonValue(s.s(8))}});
  return Reply::json(out);
}

Reply logs(Ctx& ctx) {
  App& app = ctx.app;
  const Membership m = require_reviewer(app, ctx.param("serverId"), ctx.userId);
  // Ordered by seq and not by time, so entries with equal timestamps keep a fixed order. Only the
  // newest 200 are returned, and the left joins keep entries whose actor or target has no user
  // row.
  Sql s(app.db,
        "SELECT l.id, l.action_type, a.display_name, t.display_name, l.created_at, l.reason FROM moderation_logs l "
        "LEFT JOIN users a ON a.id = l.actor_id LEFT JOIN users t ON t.id = l.target_id "
        "WHERE l.server_id = ? ORDER BY l.seq DESC LIMIT 200");
  s.bind(m.serverId).exec();
  QJsonArray out;
  while (s.next())
    out.append(QJsonObject{{"id", s.s(0)},
                           {"actionType", s.s(1)},
                           {"actorDisplayName", s.s(2)},
                           {"targetDisplayName", s.s(3)},
                           {"createdAt", s.s(4)},
                           {"reason", s.v(5).isNull() ? QJsonValue() : QJsonValue(s.s(5))}});
  return Reply::json(out);
}

}  // namespace

// Connects the handlers above to their paths. They sit in an unnamed namespace, so this function
// is the only way in from other source files.
void register_moderation_routes(App& app) {
  app.router.add(Method::Post, "/servers/{serverId}/roles", create_role);
  app.router.add(Method::Patch, "/servers/{serverId}/roles/{roleId}", update_role);
  app.router.add(Method::Delete, "/servers/{serverId}/roles/{roleId}", delete_role);
  // PUT is not registered on the role path with {roleId}, so the word order cannot be mistaken for
  // a role id here.
  app.router.add(Method::Put, "/servers/{serverId}/roles/order", reorder_roles);
  // Calls on one member.
  const struct {
    Method method;
    const char* path;
    Reply (*handler)(Ctx&);
  } memberRoutes[] = {
      {Method::Put, "/roles", member_roles},
      {Method::Put, "/mute", server_mute},
      {Method::Put, "/timeout", apply_timeout},
      {Method::Delete, "/timeout", clear_timeout},
      {Method::Put, "/ban", ban},
      {Method::Delete, "/ban", lift_ban},
      {Method::Delete, "", kick},
      {Method::Put, "/voice-channel", move_voice},
  };
  for (const auto& r : memberRoutes)
    app.router.add(r.method, QStringLiteral("/servers/{serverId}/members/{userId}") + QLatin1String(r.path), r.handler);
  app.router.add(Method::Get, "/servers/{serverId}/bans", bans);
  app.router.add(Method::Get, "/servers/{serverId}/moderation/logs", logs);
}
