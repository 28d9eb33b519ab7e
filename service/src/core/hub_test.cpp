#include "test_support.h"

using HubTest = ServiceFixture;

TEST_F(HubTest, ChannelEventsFollowTheRecipientsCurrentViewRights) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, hidden] = makeServer(owner);
  addMember(serverId, member);
  const QString open =
      call("POST", "/servers/" + serverId + "/channels", {{"name", "open"}, {"type", "text"}}, owner.token)
          .obj()
          .value("id")
          .toString();
  ASSERT_FALSE(open.isEmpty());
  auto ownerHub = connectHub(owner.token);
  auto memberHub = connectHub(member.token);
  for (const QString& channel : {hidden, open}) {
    EXPECT_FALSE(memberHub->invoke("JoinChannel", {channel}).contains("error"));
    EXPECT_FALSE(ownerHub->invoke("JoinChannel", {channel}).contains("error"));
  }

  // The member joined while allowed; then loses the right to view the channel.
  denyToEveryone(serverId, hidden, "ViewChannel");
  EXPECT_FALSE(ownerHub->invoke("StartTyping", {hidden}).contains("error"));
  EXPECT_FALSE(ownerHub->invoke("StartTyping", {open}).contains("error"));
  // Events reach one connection in order: once the open channel's arrived, the hidden one's would have too.
  ASSERT_TRUE(wait_until([&] { return !memberHub->events("TypingStarted").isEmpty(); }));
  const QList<QJsonObject> typing = memberHub->events("TypingStarted");
  ASSERT_EQ(typing.size(), 1);
  EXPECT_EQ(typing[0].value("arguments").toArray().at(0).toObject().value("channelId").toString(), open);
}

TEST_F(HubTest, SigningOutOrARevokedFamilyClosesTheSessionsConnections) {
  const User u = registerUser("leaver");
  // A second session of the same user stays connected throughout.
  const HttpResult other = call("POST", "/auth/login", {{"identifier", "leaver"}, {"password", "correct horse"}});
  ASSERT_EQ(other.status, 200);
  auto otherHub = connectHub(other.obj().value("accessToken").toString());
  auto hub = connectHub(u.token);
  ASSERT_FALSE(hub->closed());

  ASSERT_EQ(call("POST", "/auth/logout", {{"token", u.refresh}}, u.token).status, 204);
  ASSERT_TRUE(wait_until([&] { return hub->closed(); }));
  bool toldToStay = false;
  for (const QJsonObject& r : hub->records())
    if (r.value("type").toInt() == 7) toldToStay = !r.value("allowReconnect").toBool();
  EXPECT_TRUE(toldToStay);
  // The signed-out session's access token opens no new connection.
  QNetworkRequest negotiate(QUrl(base_ + "/hubs/chat/negotiate?negotiateVersion=1"));
  negotiate.setRawHeader("Authorization", "Bearer " + u.token.toLatin1());
  EXPECT_EQ(send(negotiate, "POST", {}).status, 401);
  EXPECT_FALSE(otherHub->closed());
  EXPECT_FALSE(otherHub->invoke("Ping", {}).contains("error"));

  // A reused refresh token revokes its family, and with it the family's connections.
  const QString firstRefresh = other.obj().value("refreshToken").toString();
  const HttpResult rotated = call("POST", "/auth/refresh", {{"token", firstRefresh}});
  ASSERT_EQ(rotated.status, 200);
  auto rotatedHub = connectHub(rotated.obj().value("accessToken").toString());
  ASSERT_FALSE(rotatedHub->closed());
  EXPECT_EQ(call("POST", "/auth/refresh", {{"token", firstRefresh}}).status, 401);
  EXPECT_TRUE(wait_until([&] { return rotatedHub->closed() && otherHub->closed(); }));
}

TEST_F(HubTest, ABurstOfEventsArrivesWholeAndInOrderBeforeTheClose) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, member);
  auto memberHub = connectHub(member.token);
  ASSERT_FALSE(memberHub->invoke("JoinServer", {serverId}).contains("error"));

  // More than the socket takes in one go, so later events wait behind earlier ones.
  const QString filler(600, QChar('x'));
  constexpr int kBurst = 40;
  for (int i = 0; i < kBurst; ++i)
    ASSERT_EQ(
        call("POST", "/channels/" + channelId + "/messages", {{"content", QString::number(i) + filler}}, owner.token)
            .status,
        201);
  ASSERT_EQ(call("POST", "/auth/logout", {{"token", member.refresh}}, member.token).status, 204);
  ASSERT_TRUE(wait_until([&] { return memberHub->closed(); }));

  QStringList contents;
  for (const QJsonObject& e : memberHub->events("NewMessage"))
    contents << e.value("arguments").toArray().at(0).toObject().value("content").toString();
  QStringList expected;
  for (int i = 0; i < kBurst; ++i) expected << QString::number(i) + filler;
  EXPECT_EQ(contents, expected);
  EXPECT_EQ(memberHub->records().last().value("type").toInt(), 7);
}
