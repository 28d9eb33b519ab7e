/*
 * Sends events through the hub, to a server's whole group or, for friends, to single users.
 */
#include "model/notify.h"

#include "core/app.h"
#include "core/crypto.h"
#include "core/db.h"
#include "core/http.h"
#include "core/hub.h"
#include "model/records.h"

void emit_server_event(App& app, const QString& serverId, const QString& event) {
  app.hub->send_to_group(server_group(serverId), event, QJsonArray{QJsonObject{{"serverId", serverId}}});
}

void emit_presence(App& app, const QString& userId) {
  Sql u(app.db, "SELECT status FROM users WHERE id = ?");
  u.bind(userId).exec();
  // An unknown user id sends nothing.
  if (!u.next()) return;
  const QString status = visible_status(app, userId, u.s(0));
  const QJsonArray args{QJsonObject{{"userId", userId}, {"status", status}}};
  Sql s(app.db, "SELECT server_id FROM members WHERE user_id = ?");
  s.bind(userId).exec();
  while (s.next()) app.hub->send_to_group(server_group(s.s(0)), "PresenceChanged", args);
  // The user can stand on either side of a friendship row, so the CASE picks the other one.
  // Pending requests are left out, as only accepted rows count.
  Sql f(app.db,
        "SELECT CASE WHEN requester_id = ? THEN addressee_id ELSE requester_id END FROM friendships "
        "WHERE status = 'accepted' AND (requester_id = ? OR addressee_id = ?)");
  f.bind(userId, userId, userId).exec();
  while (f.next()) app.hub->send_to_user(f.s(0), "FriendPresenceChanged", args);
}
