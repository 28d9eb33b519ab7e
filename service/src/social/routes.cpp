#include "routes.h"
#include "core/app.h"
#include "core/db.h"
#include "model/records.h"
#include "social/social.h"

namespace {

QJsonValue opt(const Sql& s, int i) { return s.v(i).isNull() ? QJsonValue() : QJsonValue(s.s(i)); }

Reply overview(Ctx& ctx) {
  App& app = ctx.app;
  const QString me = ctx.userId;
  QJsonArray friends, incoming, outgoing, blocked, blockedBy;
  Sql f(app.db,
        "SELECT id, requester_id, addressee_id, status, created_at, accepted_at FROM friendships "
        "WHERE (requester_id = ? OR addressee_id = ?) AND status IN ('accepted', 'pending') ORDER BY created_at");
  f.bind(me, me).exec();
  while (f.next()) {
    const QString other = f.s(1) == me ? f.s(2) : f.s(1);
    const QJsonObject user = user_brief_json(app, other);
    if (f.s(3) == "accepted") {
      QJsonObject e = user;
      Sql dm(
          app.db,
          "SELECT c.id FROM conversations c JOIN conversation_members a ON a.conversation_id = c.id AND a.user_id = ? "
          "JOIN conversation_members b ON b.conversation_id = c.id AND b.user_id = ? WHERE c.type = 'direct' LIMIT 1");
      dm.bind(me, other).exec();
      e.insert("directConversationId", dm.next() ? QJsonValue(dm.s(0)) : QJsonValue());
      e.insert("friendsSince", f.v(5).isNull() ? f.s(4) : f.s(5));
      friends.append(e);
    } else {
      (f.s(1) == me ? outgoing : incoming)
          .append(QJsonObject{{"friendshipId", f.s(0)}, {"createdAt", f.s(4)}, {"user", user}});
    }
  }
  auto blocks = [&](const char* sql, QJsonArray& out) {
    Sql b(app.db, sql);
    b.bind(me).exec();
    while (b.next()) {
      const QJsonObject u = user_brief_json(app, b.s(0));
      out.append(QJsonObject{{"userId", b.s(0)},
                             {"username", u.value("username")},
                             {"displayName", u.value("displayName")},
                             {"avatarUrl", u.value("avatarUrl")},
                             {"blockedAt", b.s(1)}});
    }
  };
  blocks("SELECT blocked_id, created_at FROM blocks WHERE blocker_id = ?", blocked);
  blocks("SELECT blocker_id, created_at FROM blocks WHERE blocked_id = ?", blockedBy);
  return Reply::json(QJsonObject{{"friends", friends},
                                 {"incomingRequests", incoming},
                                 {"outgoingRequests", outgoing},
                                 {"blockedUsers", blocked},
                                 {"blockedByUsers", blockedBy}});
}

QJsonObject conversation_json(App& app, const QString& id) {
  Sql c(app.db, "SELECT id, type, name, owner_id, updated_at FROM conversations WHERE id = ?");
  c.bind(id).exec();
  if (!c.next()) not_found("voice.conversation_not_found", "The conversation");
  QJsonArray members;
  Sql m(app.db, "SELECT user_id FROM conversation_members WHERE conversation_id = ? ORDER BY joined_at");
  m.bind(id).exec();
  while (m.next()) {
    QJsonObject u = user_brief_json(app, m.s(0));
    u.insert("isOwner", m.s(0) == c.s(3));
    members.append(u);
  }
  QJsonValue last, lastAt;
  Sql l(app.db,
        "SELECT cm.author_id, u.display_name, cm.content, cm.created_at FROM conversation_messages cm "
        "JOIN users u ON u.id = cm.author_id WHERE cm.conversation_id = ? AND cm.deleted_at IS NULL "
        "ORDER BY cm.seq DESC LIMIT 1");
  l.bind(id).exec();
  if (l.next()) {
    last = QJsonObject{{"authorId", l.s(0)}, {"authorDisplayName", l.s(1)}, {"content", l.s(2)}};
    lastAt = l.s(3);
  }
  return QJsonObject{{"id", c.s(0)},        {"type", c.s(1)},          {"name", opt(c, 2)},  {"members", members},
                     {"lastMessage", last}, {"lastMessageAt", lastAt}, {"updatedAt", c.s(4)}};
}

}  // namespace

void require_conversation_member(App& app, const QString& id, const QString& userId) {
  if (!is_uuid(id)) not_found("voice.conversation_not_found", "The conversation");
  Sql s(app.db, "SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?");
  s.bind(id, userId).exec();
  if (!s.next()) not_found("voice.conversation_not_found", "The conversation");
}

void register_social_routes(App& app) {
  app.router.add(Method::Get, "/friends", overview);
  app.router.add(Method::Get, "/conversations", [](Ctx& ctx) {
    Sql s(ctx.app.db,
          "SELECT c.id FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id AND m.user_id = ? "
          "ORDER BY c.updated_at DESC");
    s.bind(ctx.userId).exec();
    QJsonArray out;
    while (s.next()) out.append(conversation_json(ctx.app, s.s(0)));
    return Reply::json(out);
  });
  app.router.add(Method::Get, "/conversations/{conversationId}", [](Ctx& ctx) {
    require_conversation_member(ctx.app, ctx.param("conversationId"), ctx.userId);
    return Reply::json(conversation_json(ctx.app, ctx.param("conversationId")));
  });
}
