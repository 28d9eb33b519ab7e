#include "test_support.h"

using AccessTest = ServiceFixture;

TEST_F(AccessTest, OutsidersCannotSeeOrChangeAnotherServer) {
  const User owner = registerUser("owner");
  const User stranger = registerUser("stranger");
  const auto [serverId, channelId] = makeServer(owner);
  const QString messageId = call("POST", "/channels/" + channelId + "/messages", {{"content", "private"}}, owner.token)
                                .obj()
                                .value("id")
                                .toString();
  const int messagesBefore = count("SELECT COUNT(*) FROM messages");
  struct Case {
    QByteArray method;
    QString path;
    QJsonObject body;
  } cases[] = {
      {"GET", "/servers/" + serverId, {}},
      {"PATCH", "/servers/" + serverId, {{"name", "taken over"}}},
      {"DELETE", "/servers/" + serverId, {}},
      {"GET", "/servers/" + serverId + "/channels", {}},
      {"GET", "/servers/" + serverId + "/members", {}},
      {"GET", "/servers/" + serverId + "/roles", {}},
      {"POST", "/servers/" + serverId + "/channels", {{"name", "mine"}}},
      {"GET", "/channels/" + channelId + "/messages", {}},
      {"POST", "/channels/" + channelId + "/messages", {{"content", "hi"}}},
      {"GET", "/channels/" + channelId + "/messages/" + messageId + "/context", {}},
      {"PATCH", "/channels/" + channelId + "/messages/" + messageId, {{"content", "edited"}}},
      {"DELETE", "/channels/" + channelId + "/messages/" + messageId, {}},
      {"PUT", "/channels/" + channelId + "/read-state", {{"lastReadMessageId", messageId}}},
  };
  for (const auto& c : cases) {
    const HttpResult r = call(c.method, c.path, c.body, stranger.token);
    EXPECT_EQ(r.status, 404) << c.method.constData() << " " << c.path.toStdString() << " " << r.raw.toStdString();
    EXPECT_FALSE(r.code().isEmpty());
  }
  EXPECT_EQ(call("GET", "/servers", {}, stranger.token).arr().size(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), messagesBefore);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM messages WHERE content = 'private' AND deleted_at IS NULL AND edited_at IS NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM servers WHERE name = 'Test server'"), 1);
}

TEST_F(AccessTest, MembersNeedTheRightPermissionAndOwnership) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, member);
  const QString ownersMessage =
      call("POST", "/channels/" + channelId + "/messages", {{"content", "by owner"}}, owner.token)
          .obj()
          .value("id")
          .toString();
  struct Case {
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
    const char* code;
  } cases[] = {
      {"PATCH", "/servers/" + serverId, {{"name", "renamed"}}, 403, "request.forbidden"},
      {"DELETE", "/servers/" + serverId, {}, 403, "request.forbidden"},
      {"POST", "/servers/" + serverId + "/channels", {{"name", "new"}}, 403, "request.forbidden"},
      {"DELETE", "/servers/" + serverId + "/channels/" + channelId, {}, 403, "request.forbidden"},
      {"PUT", "/servers/" + serverId + "/channels/layout", {{"channels", QJsonArray()}}, 403, "request.forbidden"},
      {"PATCH",
       "/channels/" + channelId + "/messages/" + ownersMessage,
       {{"content", "mine now"}},
       403,
       "messages.operation_forbidden"},
      {"DELETE", "/channels/" + channelId + "/messages/" + ownersMessage, {}, 403, "messages.operation_forbidden"},
      {"DELETE", "/servers/" + serverId + "/membership", {}, 204, ""},
  };
  for (const auto& c : cases) {
    const HttpResult r = call(c.method, c.path, c.body, member.token);
    EXPECT_EQ(r.status, c.status) << c.method.constData() << " " << c.path.toStdString() << " " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.code) << c.path.toStdString();
  }
  EXPECT_EQ(call("DELETE", "/servers/" + serverId + "/membership", {}, owner.token).code(),
            "moderation.owner_cannot_leave");
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE content = 'by owner' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM channels"), 2);
  // The owner holds every permission and sees them listed.
  const QJsonArray perms =
      call("GET", "/servers/" + serverId, {}, owner.token).obj().value("currentUserPermissions").toArray();
  EXPECT_TRUE(perms.contains(QJsonValue("Administrator")));

  // Deleting a server takes its structure and history along and leaves other servers alone.
  const auto [otherId, otherChannel] = makeServer(owner, "Other");
  call("POST", "/channels/" + otherChannel + "/messages", {{"content", "elsewhere"}}, owner.token);
  EXPECT_EQ(call("DELETE", "/servers/" + serverId, {}, owner.token).status, 204);
  EXPECT_EQ(call("GET", "/servers/" + serverId, {}, owner.token).status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM channels"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM members"), 1);
}

TEST_F(AccessTest, ChannelOverwritesHideChannelsAndStopSending) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, member);
  auto overwrite = [&, serverId = serverId, channelId = channelId](const QString& deny) {
    denyToEveryone(serverId, channelId, deny);
  };
  overwrite("SendMessages");
  EXPECT_EQ(call("POST", "/channels/" + channelId + "/messages", {{"content", "x"}}, member.token).code(),
            "messages.send_blocked");
  EXPECT_EQ(call("GET", "/channels/" + channelId + "/messages", {}, member.token).status, 200);
  overwrite("ViewChannel");
  EXPECT_EQ(call("GET", "/channels/" + channelId + "/messages", {}, member.token).status, 404);
  bool listed = false;
  for (const QJsonValue& c : call("GET", "/servers/" + serverId + "/channels", {}, member.token).arr())
    listed |= c.toObject().value("id").toString() == channelId;
  EXPECT_FALSE(listed);
  EXPECT_EQ(call("POST", "/channels/" + channelId + "/messages", {{"content", "y"}}, owner.token).status, 201);
}

TEST_F(AccessTest, MemberDirectoryPagesThroughEveryMemberOnce) {
  const User owner = registerUser("owner");
  const auto [serverId, channelId] = makeServer(owner);
  for (const char* name : {"dora", "carl", "eve", "bea"}) addMember(serverId, registerUser(name));
  QStringList seen;
  QString cursor;
  int pages = 0;
  do {
    const QString query = cursor.isEmpty() ? "?limit=2" : "?limit=2&cursor=" + cursor;
    const HttpResult r = call("GET", "/servers/" + serverId + "/members/directory" + query, {}, owner.token);
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    for (const QJsonValue& m : r.obj().value("members").toArray()) seen << m.toObject().value("username").toString();
    cursor = r.obj().value("nextCursor").toString();
    ++pages;
  } while (!cursor.isEmpty() && pages < 10);
  EXPECT_EQ(seen, (QStringList{"bea", "carl", "dora", "eve", "owner"}));
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(call("GET", "/servers/" + serverId + "/members", {}, owner.token).arr().size(), 5);
}
