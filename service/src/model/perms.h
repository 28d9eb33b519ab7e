#pragma once
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

struct App;

extern const QStringList kPermissionNames;
extern const QStringList kDefaultEveryonePermissions;

// The caller's standing in one server, computed from roles.
struct Membership {
  QString serverId;
  QString userId;
  QString ownerId;
  QString serverName;
  bool member = false;
  bool owner = false;
  QString everyoneRoleId;
  QStringList roleIds;   // all role ids, the everyone role included
  QSet<QString> server;  // server-wide permission names
  int rank = 0;          // position of the highest non-everyone role
  bool textMuted = false;
  QDateTime timedOutUntil;  // invalid when never timed out
  bool can(const QString& permission) const;
};

// A channel the caller may see, with the permissions left after overwrites.
struct ChannelAccess {
  Membership m;
  QString channelId;
  QString type;
  QString categoryId;
  QString name;
  QSet<QString> perms;
  bool can(const QString& permission) const;
};

QSet<QString> parse_permissions(const QString& stored);
QString store_permissions(const QSet<QString>& perms);
QStringList ordered_permissions(const QSet<QString>& perms);

// Loads the membership; a missing server or a non-member answers 404.
Membership require_member(App& app, const QString& serverId, const QString& userId);
Membership load_membership(App& app, const QString& serverId, const QString& userId);
void require_permission(const Membership& m, const QString& permission);
QSet<QString> channel_permissions(App& app, const Membership& m, const QString& channelId, const QString& categoryId);
// A channel of a server the user belongs to and may view; anything else answers 404. Answers are kept in app.access
// until a table they read is written.
ChannelAccess require_channel(App& app, const QString& channelId, const QString& userId);
// Whether a user may view a channel (hub fan-out, mention notifications), kept as require_channel's answers are.
bool user_can_view_channel(App& app, const QString& serverId, const QString& channelId, const QString& categoryId,
                           const QString& userId);
// The same check for every member of one fan-out: the kept answers are checked for freshness once, up front.
std::function<bool(const QString& userId)> channel_viewers(App& app, const QString& serverId, const QString& channelId,
                                                           const QString& categoryId);

// The role hierarchy: nobody reaches a member at or above their own top role, and the owner is reached by nobody.
// The owner reaches everyone but themself.
bool can_moderate(const Membership& actor, const Membership& target, const QString& permission);
// Edit, delete, reorder or assign a role: the owner any; a ManageRoles holder roles below their top role, and the
// everyone role when they rank above it.
bool can_manage_role(const Membership& actor, int rolePosition, bool isDefault);
// A member is timed out while their timeout's end lies ahead of the service's clock; the owner never is.
bool member_timed_out(const App& app, const Membership& m);
