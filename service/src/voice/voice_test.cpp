/*
 * Exercises voice through the HTTP routes of a running service, covering seating, tokens, channel
 * rights, server mute and conversation calls. Tests create users and servers through the fixture,
 * then use direct SQL for states they need, such as changed role permissions, timeouts and blocks.
 * Results are read back through the API as some user sees it, and join tokens are verified and
 * their claims compared with the rights expected.
 */
#include "core/crypto.h"
#include "test_support.h"

namespace {

class VoiceTest : public ServiceFixture {
 protected:
  // The media settings must be in place before start(), because the tests compare the url, the
  // issuer and the signature with them.
  void SetUp() override {
    Settings s;
    s.livekitUrl = "wss://media.example.test";
    s.livekitApiKey = "test-key";
    s.livekitApiSecret = "test-secret-of-at-least-thirty-two-bytes";
    start(s);
  }

  // Finds the server's first voice channel, or returns an empty id when it has none.
  QString voiceChannel(const QString& serverId, const User& u) {
    for (const QJsonValue& c : call("GET", "/servers/" + serverId + "/channels", {}, u.token).arr())
      if (c.toObject().value("type").toString() == "voice") return c.toObject().value("id").toString();
    return {};
  }

  // Reads occupancy as the viewer sees it and keeps the order of the reply, so comparisons also
  // check join order. An unlisted channel and an empty one both give an empty list.
  QStringList occupants(const QString& serverId, const QString& channelId, const User& viewer) {
    QStringList out;
    for (const QJsonValue& room : call("GET", "/servers/" + serverId + "/voice-state", {}, viewer.token).arr())
      if (room.toObject().value("channelId").toString() == channelId)
        for (const QJsonValue& p : room.toObject().value("participants").toArray())
          out << p.toObject().value("userId").toString();
    return out;
  }

  // The claims of a join token, checked with the configured secret as the media server checks them.
  QJsonObject claims(const HttpResult& grant) {
    const auto c = crypto::verify_jwt(grant.obj().value("token").toString(), settings_.livekitApiSecret,
                                      QDateTime::currentSecsSinceEpoch());
    EXPECT_TRUE(c.has_value()) << grant.raw.toStdString();
    // An invalid token has already been recorded as a failure; the empty object lets the caller's
    // checks go on without reading an empty optional.
    return c.value_or(QJsonObject());
  }

  // Binds the values in placeholder order. A failing ASSERT returns only from this helper, so the
  // test is marked failed but carries on.
  void sql(const QString& text, const QVariantList& values) {
    QSqlQuery q(service_->app().db);
    q.prepare(text);
    for (const QVariant& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << text.toStdString();
  }

  // Inserts the conversation before its members and leaves it unnamed. Writing the rows directly
  // lets a test choose the type and members without any friendship or invitation.
  QString conversation(const QString& type, const QList<User>& members) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sql("INSERT INTO conversations (id, type, name, created_at, updated_at) VALUES (?, ?, NULL, 'x', 'x')", {id, type});
    for (const User& u : members)
      sql("INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, 'x')", {id, u.id});
    return id;
  }
};

// Follows two users through joining, rejoining, moving and leaving, checking after each step what
// the other one sees.
TEST_F(VoiceTest, JoinsSeatOneRoomPerUserAndGrantATokenForIt) {
  const User ada = registerUser("ada");
  const User bob = registerUser("bob");
  const auto [serverId, textId] = makeServer(ada);
  addMember(serverId, bob);
  const QString general = voiceChannel(serverId, ada);
  const QString second =
      call("POST", "/servers/" + serverId + "/channels", {{"name", "Second"}, {"type", "voice"}}, ada.token)
          .obj()
          .value("id")
          .toString();
  // Stops here if the second channel was not created, since the move below would otherwise target
  // an empty id.
  ASSERT_FALSE(second.isEmpty());

  const HttpResult a = call("POST", "/channels/" + general + "/voice/join", {}, ada.token);
  ASSERT_EQ(a.status, 200) << a.raw.toStdString();
  EXPECT_EQ(a.obj().value("url").toString(), "wss://media.example.test");
  EXPECT_TRUE(a.obj().value("canPublishMicrophone").toBool());
  EXPECT_TRUE(a.obj().value("canShareScreen").toBool());
  // The claims must describe the user who joined: the subject is the id, while the display name is
  // carried separately.
  const QJsonObject c = claims(a);
  EXPECT_EQ(c.value("iss").toString(), "test-key");
  EXPECT_EQ(c.value("sub").toString(), ada.id);
  EXPECT_EQ(c.value("name").toString(), "ada");
  const QJsonObject video = c.value("video").toObject();
  EXPECT_EQ(video.value("room").toString(), "channel-" + general);
  EXPECT_TRUE(video.value("roomJoin").toBool());
  EXPECT_TRUE(video.value("canSubscribe").toBool());
  // The array comparison is ordered, so livekit_token must keep the microphone ahead of the two
  // screen sources.
  EXPECT_EQ(video.value("canPublishSources").toArray(),
            (QJsonArray{"microphone", "screen_share", "screen_share_audio"}));

  const HttpResult b = call("POST", "/channels/" + general + "/voice/join", {}, bob.token);
  QStringList inGrant;
  for (const QJsonValue& p : b.obj().value("participants").toArray())
    inGrant << p.toObject().value("userId").toString();
  // Bob's own join reply already contains him, after Ada who came first.
  EXPECT_EQ(inGrant, (QStringList{ada.id, bob.id}));
  EXPECT_EQ(occupants(serverId, general, bob), (QStringList{ada.id, bob.id}));

  // Joining again (a reload) keeps the seat; joining elsewhere moves the user.
  ASSERT_EQ(call("POST", "/channels/" + general + "/voice/join", {}, ada.token).status, 200);
  // The unchanged order shows that the seat was kept: if Ada held order 0 and Bob 1, a new seat
  // would have given her 2 and put her behind him.
  EXPECT_EQ(occupants(serverId, general, bob), (QStringList{ada.id, bob.id}));
  ASSERT_EQ(call("POST", "/channels/" + second + "/voice/join", {}, ada.token).status, 200);
  // One join request did both halves of the move: the old room lost Ada without a leave call.
  EXPECT_EQ(occupants(serverId, general, bob), (QStringList{bob.id}));
  EXPECT_EQ(occupants(serverId, second, bob), (QStringList{ada.id}));

  // Leaving a room the user is not in changes nothing; leaving their own empties the seat.
  EXPECT_EQ(call("POST", "/channels/" + general + "/voice/leave", {}, ada.token).status, 204);
  // The 204 above does not tell whether a seat was given up, so the occupants are checked as well.
  EXPECT_EQ(occupants(serverId, second, bob), (QStringList{ada.id}));
  EXPECT_EQ(call("POST", "/channels/" + second + "/voice/leave", {}, ada.token).status, 204);
  EXPECT_TRUE(occupants(serverId, second, bob).isEmpty());
}

TEST_F(VoiceTest, ChannelJoinsFollowTheMembersRights) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const User stranger = registerUser("stranger");
  const auto [serverId, textId] = makeServer(owner);
  addMember(serverId, member);
  const QString voice = voiceChannel(serverId, owner);
  // A well-formed id that names no channel, in contrast to "nope" below, which is not an id at
  // all.
  const QString unknown = "00000000-0000-4000-8000-000000000000";
  struct Case {
    const char* name;
    QString channel;
    const User* user;
    int status;
    const char* code;
  } cases[] = {
      {"text channel", textId, &member, 400, "voice.channel_type_invalid"},
      {"unknown channel", unknown, &member, 404, "voice.channel_not_found"},
      {"not an id", "nope", &member, 404, "voice.channel_not_found"},
      {"not a member", voice, &stranger, 404, "voice.channel_not_found"},
  };
  // A stranger gets the same 404 and code as for an unknown channel, so the reply does not reveal
  // that the channel exists.
  for (const Case& k : cases) {
    const HttpResult r = call("POST", "/channels/" + k.channel + "/voice/join", {}, k.user->token);
    EXPECT_EQ(r.status, k.status) << k.name;
    EXPECT_EQ(r.code(), k.code) << k.name;
  }

  // Without Speak and Stream the token may publish nothing; without Connect there is no token.
  sql("UPDATE roles SET permissions = 'ViewChannel,ReadMessageHistory,Connect' WHERE server_id = ? AND is_default = 1",
      {serverId});
  // The member has Connect but neither Speak nor Stream, so the join succeeds and only the publish
  // rights are missing.
  const HttpResult listener = call("POST", "/channels/" + voice + "/voice/join", {}, member.token);
  ASSERT_EQ(listener.status, 200) << listener.raw.toStdString();
  EXPECT_FALSE(listener.obj().value("canPublishMicrophone").toBool());
  EXPECT_FALSE(listener.obj().value("canShareScreen").toBool());
  // The signed claims are checked as well as the reply flags, because the media server sees only
  // the token.
  EXPECT_FALSE(claims(listener).value("video").toObject().value("canPublish").toBool());
  EXPECT_TRUE(claims(listener).value("video").toObject().value("canPublishSources").toArray().isEmpty());
  sql("UPDATE roles SET permissions = 'ViewChannel,ReadMessageHistory' WHERE server_id = ? AND is_default = 1",
      {serverId});
  // The member is still seated from the previous join, but Connect is checked again on every
  // request, so a rejoin gets no fresh token either.
  const HttpResult refused = call("POST", "/channels/" + voice + "/voice/join", {}, member.token);
  EXPECT_EQ(refused.status, 403);
  // The metadata names the missing permission, so a client can say which one is needed.
  EXPECT_EQ(refused.obj().value("metadata").toObject().value("permission").toString(), "Connect");

  // A timed-out member is kept out; the owner never is.
  sql("UPDATE roles SET permissions = 'ViewChannel,Connect,Speak' WHERE server_id = ? AND is_default = 1", {serverId});
  // Times out every member of the server, the owner included, for ten minutes. The role was given
  // Connect again just before, so the refusal can only come from the timeout.
  sql("UPDATE members SET timed_out_until = ? WHERE server_id = ?",
      {QDateTime::currentDateTimeUtc().addSecs(600).toString(Qt::ISODateWithMs), serverId});
  EXPECT_EQ(call("POST", "/channels/" + voice + "/voice/join", {}, member.token).code(),
            "voice.join_blocked_by_timeout");
  // The owner's own row carries the same timeout, which shows that it is ignored for them.
  EXPECT_EQ(call("POST", "/channels/" + voice + "/voice/join", {}, owner.token).status, 200);
}

// Mutes and unmutes a member as the owner, then tries requests that must be refused and checks
// that they left nothing behind.
TEST_F(VoiceTest, ServerMuteFollowsTheHierarchyAndIsStored) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, textId] = makeServer(owner);
  addMember(serverId, member);
  const QString base = "/servers/" + serverId + "/members/";
  // serverId comes from a structured binding, which a lambda cannot capture by plain reference
  // before C++20, hence the explicit copy.
  auto mutedFlag = [&, serverId = serverId](const User& who) {
    for (const QJsonValue& m : call("GET", "/servers/" + serverId + "/members", {}, owner.token).arr())
      if (m.toObject().value("userId").toString() == who.id) return m.toObject().value("isMuted").toBool();
    return false;
  };
  EXPECT_EQ(call("PUT", base + member.id + "/mute", {{"isMuted", true}}, owner.token).status, 204);
  // Read back through the member list, since the 204 carries no body to check.
  EXPECT_TRUE(mutedFlag(member));
  EXPECT_EQ(call("PUT", base + member.id + "/mute", {{"isMuted", false}}, owner.token).status, 204);
  EXPECT_FALSE(mutedFlag(member));

  // The first three rows fail on who may mute whom, the next two on the body and the last on the
  // target.
  struct Case {
    const char* name;
    QString target;
    const User* actor;
    QJsonObject body;
    int status;
  } cases[] = {
      {"member mutes the owner", owner.id, &member, {{"isMuted", true}}, 403},
      {"member mutes themself", member.id, &member, {{"isMuted", true}}, 403},
      {"owner mutes themself", owner.id, &owner, {{"isMuted", true}}, 403},
      {"flag missing", member.id, &owner, {{"other", 1}}, 400},
      {"flag of wrong type", member.id, &owner, {{"isMuted", "yes"}}, 400},
      {"unknown member", "00000000-0000-4000-8000-000000000000", &owner, {{"isMuted", true}}, 404},
  };
  for (const Case& k : cases)
    EXPECT_EQ(call("PUT", base + k.target + "/mute", k.body, k.actor->token).status, k.status) << k.name;
  // Both flags were false before the table ran, so a refused request that still wrote its value
  // would show up here.
  EXPECT_FALSE(mutedFlag(member));
  EXPECT_FALSE(mutedFlag(owner));
}

// Takes a direct call from joining to a block, with Eve as the outsider at each entry point.
TEST_F(VoiceTest, ConversationCallsAreForMembersAndClosedByABlock) {
  const User ada = registerUser("ada");
  const User bob = registerUser("bob");
  const User eve = registerUser("eve");
  const QString direct = conversation("direct", {ada, bob});
  const QString path = "/conversations/" + direct + "/voice/";

  const HttpResult a = call("POST", path + "join", {}, ada.token);
  ASSERT_EQ(a.status, 200) << a.raw.toStdString();
  EXPECT_TRUE(a.obj().value("canPublishMicrophone").toBool());
  EXPECT_FALSE(a.obj().value("canShareScreen").toBool());
  EXPECT_EQ(claims(a).value("video").toObject().value("room").toString(), "conversation-" + direct);
  // Microphone only, matching the fixed rights that join_conversation passes on.
  EXPECT_EQ(claims(a).value("video").toObject().value("canPublishSources").toArray(), (QJsonArray{"microphone"}));
  // Bob has not joined; being a member of the conversation is enough to see who is in the call.
  const HttpResult list = call("GET", path + "participants", {}, bob.token);
  ASSERT_EQ(list.arr().size(), 1);
  EXPECT_EQ(list.arr()[0].toObject().value("userId").toString(), ada.id);
  EXPECT_EQ(call("POST", path + "ping", {}, ada.token).status, 204);

  // Join and ping give an outsider the same not-found code, as if the conversation did not exist.
  for (const char* op : {"join", "ping"})
    EXPECT_EQ(call("POST", path + op, {}, eve.token).code(), "voice.conversation_not_found") << op;
  EXPECT_EQ(call("GET", path + "participants", {}, eve.token).status, 404);

  sql("INSERT INTO blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, 'x')", {bob.id, ada.id});
  // Bob placed the block himself and is refused too, since it counts in both directions.
  EXPECT_EQ(call("POST", path + "join", {}, bob.token).code(), "voice.conversation_call_blocked");
  // Ada's seat outlives the block, which is checked only on joining, and leaving stays possible.
  EXPECT_EQ(call("POST", path + "leave", {}, ada.token).status, 204);
  // Bob can still read the list after the block, and it is empty because his refused join never
  // took a seat.
  EXPECT_TRUE(call("GET", path + "participants", {}, bob.token).arr().isEmpty());
}

}  // namespace
