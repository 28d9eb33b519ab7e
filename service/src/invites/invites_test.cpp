/*
 * Follows invites through their life over HTTP: created, previewed, used to join, revoked, sent to
 * a person and removed with their server. Most steps go through the routes as a particular user.
 * Direct SQL sets up states such as an expired invite or a ban, and counts rows to show that
 * refused requests changed nothing. Case tables pair each refusal with its status and, where it
 * matters, its error code.
 */
#include <QRegularExpression>
#include <QSqlQuery>

#include "test_support.h"

class InvitesTest : public ServiceFixture {
 protected:
  QJsonObject createInvite(const User& u, const QString& serverId, const QJsonObject& body = {}) {
    const HttpResult r = call("POST", "/servers/" + serverId + "/invites", body, u.token);
    EXPECT_EQ(r.status, 201) << r.raw.toStdString();
    return r.obj();
  }
  // Finds the id through the server's invite list, so the user passed in must be allowed to manage
  // invites. An unknown code gives an empty string.
  QString inviteId(const User& u, const QString& serverId, const QString& code) {
    for (const QJsonValue& v : call("GET", "/servers/" + serverId + "/invites", {}, u.token).arr())
      if (v.toObject().value("code").toString() == code) return v.toObject().value("id").toString();
    return {};
  }
  // Runs on the service's own database connection, so the next request sees the change. A failed
  // ASSERT leaves only this helper, not the test that called it.
  void sql(const QString& statement) {
    QSqlQuery q(service_->app().db);
    ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
  }
};

TEST_F(InvitesTest, JoiningByCodeMakesAMemberAndCountsTheUse) {
  const User owner = registerUser("owner");
  const User guest = registerUser("guest");
  const auto [serverId, channelId] = makeServer(owner, "Night Owls");
  const QJsonObject invite = createInvite(owner, serverId, {{"expiresInHours", 24}, {"isUnlimited", false}});
  const QString code = invite.value("code").toString();
  // A code is exactly ten letters or digits, so it can go into a path without escaping.
  EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{10}$").match(code).hasMatch()) << code.toStdString();
  EXPECT_FALSE(invite.value("expiresAt").isNull());
  EXPECT_EQ(invite.value("useCount").toInt(), 0);

  const HttpResult preview = call("GET", "/invites/" + code, {}, guest.token);
  ASSERT_EQ(preview.status, 200) << preview.raw.toStdString();
  EXPECT_EQ(preview.obj().value("serverId").toString(), serverId);
  EXPECT_EQ(preview.obj().value("serverName").toString(), "Night Owls");
  // Only the owner is counted: looking at the preview does not make the guest a member.
  EXPECT_EQ(preview.obj().value("memberCount").toInt(), 1);

  const HttpResult joined = call("POST", "/invites/" + code + "/join", {}, guest.token);
  ASSERT_EQ(joined.status, 200) << joined.raw.toStdString();
  EXPECT_EQ(joined.obj().value("id").toString(), serverId);
  // Reading a channel's messages shows that the join gave real access, not just a good status.
  EXPECT_EQ(call("GET", "/channels/" + channelId + "/messages", {}, guest.token).status, 200);

  const HttpResult again = call("POST", "/invites/" + code + "/join", {}, guest.token);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.code(), "invites.already_member");

  const QJsonArray history = call("GET", "/servers/" + serverId + "/invites", {}, owner.token).arr();
  ASSERT_EQ(history.size(), 1);
  // Still 1 after two attempts, as the refused second join is not counted as a use.
  EXPECT_EQ(history[0].toObject().value("useCount").toInt(), 1);
  EXPECT_EQ(history[0].toObject().value("creatorDisplayName").toString(), "owner");
}

TEST_F(InvitesTest, UnusableInvitesAreRefusedWithTheirReason) {
  const User owner = registerUser("owner");
  const auto [serverId, channelId] = makeServer(owner);
  // Each invite here is spoiled in one way only, so each refusal below has a single possible
  // reason.
  const QString limited = createInvite(owner, serverId, {{"maxUses", 1}}).value("code").toString();
  const QString expired = createInvite(owner, serverId).value("code").toString();
  const QString revoked = createInvite(owner, serverId).value("code").toString();
  const QString bannedCode = createInvite(owner, serverId).value("code").toString();
  // Expiry is moved into the past by hand, because the route does not accept a lifetime of zero
  // hours.
  sql("UPDATE invites SET expires_at = 1 WHERE code = '" + expired + "'");
  ASSERT_EQ(
      call("DELETE", "/servers/" + serverId + "/invites/" + inviteId(owner, serverId, revoked), {}, owner.token).status,
      204);

  const User first = registerUser("first");
  // This takes the only use of the limited invite, so the next person finds it spent.
  ASSERT_EQ(call("POST", "/invites/" + limited + "/join", {}, first.token).status, 200);
  const User banned = registerUser("banned");
  // The banned user never joined, and their invite is otherwise good, so the ban alone must stop
  // them.
  sql("INSERT INTO server_bans (server_id, user_id, created_at) VALUES ('" + serverId + "', '" + banned.id +
      "', '2026-01-01T00:00:00Z')");

  const User late = registerUser("late");
  // "late" stays outside the server throughout, so no case can fail for already being a member.
  // The code "bad%20code" reaches the service with a space in it, and is answered like any unknown
  // code. A revoked invite is also reported as not found, whereas a spent or expired one gets 410.
  struct Case {
    QString code;
    const User* who;
    int status;
    const char* error;
  } cases[] = {
      {limited, &late, 410, "invites.max_uses_exceeded"}, {expired, &late, 410, "invites.expired"},
      {revoked, &late, 404, "invites.not_found"},         {"no-such-code", &late, 404, "invites.not_found"},
      {"bad%20code", &late, 404, "invites.not_found"},    {bannedCode, &banned, 403, "invites.server_banned"},
  };
  for (const Case& c : cases) {
    const HttpResult r = call("POST", "/invites/" + c.code + "/join", {}, c.who->token);
    EXPECT_EQ(r.status, c.status) << c.code.toStdString() << " " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.error) << c.code.toStdString();
  }
  // The owner and the first guest; nobody from the table got in.
  EXPECT_EQ(count("SELECT COUNT(*) FROM members WHERE server_id = '" + serverId + "'"), 2);
}

TEST_F(InvitesTest, CreatingAndManagingFollowThePermissions) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, member);
  // The everyone role carries CreateInvites, not ManageInvites.
  struct Case {
    // Every case is sent by the plain member. The first shows that a limited invite is allowed, so
    // the 403 for an unlimited one is about that option and not about creating invites at all. The
    // 400 cases go past the accepted range: 0 and 100000 hours, and 0 uses.
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
  } cases[] = {
      {"POST", "/servers/" + serverId + "/invites", {{"expiresInHours", 24}, {"isUnlimited", false}}, 201},
      {"POST", "/servers/" + serverId + "/invites", {{"isUnlimited", true}}, 403},
      {"GET", "/servers/" + serverId + "/invites", {}, 403},
      {"POST", "/servers/" + serverId + "/invites", {{"expiresInHours", 0}}, 400},
      {"POST", "/servers/" + serverId + "/invites", {{"expiresInHours", 100000}}, 400},
      {"POST", "/servers/" + serverId + "/invites", {{"maxUses", 0}}, 400},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(c.method, c.path, c.body, member.token).status, c.status)
        << c.path.toStdString() << " " << QJsonDocument(c.body).toJson().toStdString();

  // An empty QJsonValue is sent as an explicit null, which asks for no expiry. The owner may do
  // what the member was just refused.
  const QJsonObject permanent =
      createInvite(owner, serverId, {{"expiresInHours", QJsonValue()}, {"isUnlimited", true}});
  EXPECT_TRUE(permanent.value("expiresAt").isNull());
  const QString id = permanent.value("id").toString();
  EXPECT_EQ(call("DELETE", "/servers/" + serverId + "/invites/" + id, {}, member.token).status, 403);
  // Another server's owner cannot reach this invite through their own server.
  const User other = registerUser("other");
  // The other user has full rights in their own server, so the 404 comes from the invite not
  // belonging to it.
  const auto [otherServer, otherChannel] = makeServer(other);
  EXPECT_EQ(call("DELETE", "/servers/" + otherServer + "/invites/" + id, {}, other.token).status, 404);
  // Succeeds only because the two refused attempts before it left the invite in place.
  EXPECT_EQ(call("DELETE", "/servers/" + serverId + "/invites/" + id, {}, owner.token).status, 204);
}

TEST_F(InvitesTest, DeletingAServerRemovesItsInvitesAndOnlyTheOwnerMay) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, channelId] = makeServer(owner);
  const QString code = createInvite(owner, serverId).value("code").toString();
  ASSERT_EQ(call("POST", "/invites/" + code + "/join", {}, member.token).status, 200);
  EXPECT_EQ(call("DELETE", "/servers/" + serverId, {}, member.token).status, 403);
  // The member leaves before the server is deleted, so the last join below cannot be refused for
  // membership.
  EXPECT_EQ(call("DELETE", "/servers/" + serverId + "/membership", {}, member.token).status, 204);
  EXPECT_EQ(call("GET", "/servers", {}, member.token).arr().size(), 0);
  // An owner has to delete the server rather than leave it, which would otherwise have no owner.
  EXPECT_EQ(call("DELETE", "/servers/" + serverId + "/membership", {}, owner.token).code(),
            "moderation.owner_cannot_leave");
  EXPECT_EQ(call("DELETE", "/servers/" + serverId, {}, owner.token).status, 204);
  // This test made a single invite, so the whole table must be empty once the server is gone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invites"), 0);
  EXPECT_EQ(call("POST", "/invites/" + code + "/join", {}, member.token).code(), "invites.not_found");
}

// An invite sent to a person lands in their direct conversation, under the same rules as any direct message.
TEST_F(InvitesTest, SendingAnInviteToAPersonFollowsTheDirectMessageRules) {
  const User owner = registerUser("owner");
  const User guest = registerUser("guest");
  const User blocker = registerUser("blocker");
  const User member = registerUser("member");
  const User outsider = registerUser("outsider");
  const User shy = registerUser("shy");
  const auto [serverId, channelId] = makeServer(owner, "Night Owls");
  // The setting and the block below must be in place before anything is sent, since the cases at
  // the end depend on them.
  ASSERT_EQ(call("PATCH", "/users/me", {{"allowDirectMessagesFromNonFriends", false}}, shy.token).status, 200);
  addMember(serverId, member);
  ASSERT_EQ(call("POST", "/friends/blocks", {{"targetUserId", owner.id}}, blocker.token).status, 201);
  const QString path = "/servers/" + serverId + "/invites/direct-messages";

  const HttpResult sent = call("POST", path, {{"targetUserId", guest.id}}, owner.token);
  ASSERT_EQ(sent.status, 201) << sent.raw.toStdString();
  const QString code = sent.obj().value("invite").toObject().value("code").toString();
  const QString conversationId = sent.obj().value("conversationId").toString();
  // The request named no lifetime, yet the invite has an expiry.
  EXPECT_FALSE(sent.obj().value("invite").toObject().value("expiresAt").isNull());
  const QJsonArray messages =
      call("GET", "/conversations/" + conversationId + "/messages", {}, guest.token).obj().value("messages").toArray();
  ASSERT_EQ(messages.size(), 1);
  // The message holds just the prefix and the code, and the guest reads it from their own side of
  // the conversation.
  EXPECT_EQ(messages[0].toObject().value("content").toString(), "parlint-invite:" + code);
  // A second invite reuses the conversation.
  EXPECT_EQ(call("POST", path, {{"targetUserId", guest.id}}, owner.token).obj().value("conversationId").toString(),
            conversationId);
  // The guest joins only after both sends, because a member is no longer a valid target. From here
  // on they serve as the person already in the server.
  ASSERT_EQ(call("POST", "/invites/" + code + "/join", {}, guest.token).status, 200);

  // Each sender and target breaks one rule. A null error means that only the status is checked.
  // The sender in the "oneself" case is a member, so being outside the server cannot be the
  // reason.
  struct Case {
    const char* what;
    const User* from;
    QString target;
    int status;
    const char* error;
  } cases[] = {
      {"a person who blocks the sender", &owner, blocker.id, 403, "invites.direct_message_blocked"},
      {"a non-friend who takes messages from friends only", &owner, shy.id, 403, "invites.direct_message_disabled"},
      {"oneself", &member, member.id, 400, "invites.target_user_invalid"},
      {"someone already in the server", &owner, guest.id, 409, "invites.target_already_member"},
      {"a sender outside the server", &outsider, guest.id, 404, nullptr},
      {"nobody", &owner, "00000000-0000-0000-0000-000000000000", 404, "invites.target_user_not_found"},
  };
  // Counted after the successful sends, so the comparison covers only the refused ones.
  const int invitesBefore = count("SELECT COUNT(*) FROM invites");
  for (const Case& c : cases) {
    const HttpResult r = call("POST", path, {{"targetUserId", c.target}}, c.from->token);
    EXPECT_EQ(r.status, c.status) << c.what << " " << r.raw.toStdString();
    if (c.error) { EXPECT_EQ(r.code(), c.error) << c.what; }
  }
  // A refused send leaves no invite and no conversation behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM invites"), invitesBefore);
  // The one conversation is between the owner and the guest, shared by both of their invites.
  EXPECT_EQ(count("SELECT COUNT(*) FROM conversations"), 1);
}
