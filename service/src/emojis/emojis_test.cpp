/*
 * Drives the custom emoji routes over HTTP and the hub against a running service. The fixture
 * helper goes through the upload session first, because an emoji can only be created from the
 * object key of a finished upload. The tests cover the limits on names and pictures, how emojis of
 * other servers are listed, and the events sent after each change.
 */
#include "test_support.h"

class EmojiTest : public ServiceFixture {
 protected:
  // An emoji picture uploaded for the server; its object key.
  QString uploadedPicture(const QString& serverId, const User& u, const QString& type = "image/png") {
    // The 8 signature bytes and 32 filler bytes make 40, and the same bytes are sent whichever
    // type is declared. The declared size comes from the data, so both steps of the upload agree.
    const QByteArray data = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'e');
    const HttpResult s = call("POST", "/servers/" + serverId + "/emojis/upload-session",
                              {{"fileName", "e.png"}, {"contentType", type}, {"size", data.size()}}, u.token);
    // Checks here use EXPECT because ASSERT needs a function returning void; after a failure the
    // test carries on, perhaps with an empty key.
    EXPECT_EQ(s.status, 200) << s.raw.toStdString();
    EXPECT_EQ(uploadToSession(s.obj(), data, type.toUtf8()), 204);
    return s.obj().value("objectKey").toString();
  }
};

TEST_F(EmojiTest, NamesAndFilesAreHeldToTheCatalogueLimits) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, member);
  const QString base = "/servers/" + serverId + "/emojis";
  const QString key = uploadedPicture(serverId, owner);
  // The name is sent with spaces around it to show that the trimmed form is the one stored and
  // returned.
  const HttpResult first =
      call("POST", base, {{"name", "  party_parrot  "}, {"objectKey", key}, {"isAnimated", false}}, owner.token);
  ASSERT_EQ(first.status, 201) << first.raw.toStdString();
  EXPECT_EQ(first.obj().value("name").toString(), "party_parrot");
  EXPECT_FALSE(first.obj().value("isExternal").toBool());

  // The upload itself accepts a JPEG, so it is the create route that has to turn it down in the
  // case below.
  const QString jpeg = uploadedPicture(serverId, owner, "image/jpeg");
  // 524289 bytes is one more than 512 KiB, and the refusal comes before a byte is uploaded.
  const HttpResult oversized =
      call("POST", base + "/upload-session",
           {{"fileName", "big.png"}, {"contentType", "image/png"}, {"size", 512 * 1024 + 1}}, owner.token);
  EXPECT_EQ(oversized.status, 400) << oversized.raw.toStdString();
  // Cases about a bad name bring a fresh, valid upload, so the name is the only thing wrong. The
  // last case can reuse a spent key, because the permission is checked before the body is read.
  struct Case {
    const char* what;
    QJsonObject body;
    const User* by;
    int status;
  } cases[] = {
      {"blank name", {{"name", "   "}, {"objectKey", uploadedPicture(serverId, owner)}}, &owner, 400},
      {"33 characters", {{"name", QString(33, 'a')}, {"objectKey", uploadedPicture(serverId, owner)}}, &owner, 400},
      {"name taken", {{"name", "party_parrot"}, {"objectKey", uploadedPicture(serverId, owner)}}, &owner, 409},
      {"not an emoji picture type", {{"name", "photo"}, {"objectKey", jpeg}}, &owner, 400},
      {"object of another upload", {{"name", "again"}, {"objectKey", "emojis/unknown/x.png"}}, &owner, 400},
      {"without ManageCustomEmoji", {{"name", "mine"}, {"objectKey", key}}, &member, 403},
  };
  for (const auto& c : cases) {
    const HttpResult r = call("POST", base, c.body, c.by->token);
    EXPECT_EQ(r.status, c.status) << c.what << " " << r.raw.toStdString();
  }
  const HttpResult thirtyTwo =
      call("POST", base, {{"name", QString(32, 'b')}, {"objectKey", uploadedPicture(serverId, owner)}}, owner.token);
  EXPECT_EQ(thirtyTwo.status, 201) << thirtyTwo.raw.toStdString();
  // Only party_parrot and the name of 32 letters were stored; none of the refused requests left a
  // row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM custom_emojis"), 2);

  // Renames follow the same rules; the list is the service's order, and members may read it.
  const QString id = first.obj().value("id").toString();
  // The second emoji already holds this name, so renaming the first one to it conflicts.
  EXPECT_EQ(call("PATCH", base + "/" + id, {{"name", QString(32, 'b')}}, owner.token).status, 409);
  EXPECT_EQ(call("PATCH", base + "/" + id, {{"name", " "}}, owner.token).status, 400);
  EXPECT_EQ(call("PATCH", base + "/" + id, {{"name", "parrot"}}, member.token).status, 403);
  EXPECT_EQ(call("PATCH", base + "/" + id, {{"name", "parrot"}}, owner.token).obj().value("name").toString(), "parrot");
  const QJsonArray list = call("GET", base, {}, member.token).arr();
  ASSERT_EQ(list.size(), 2);
  // The renamed emoji stays first because the list goes by creation time, which a rename leaves
  // alone.
  EXPECT_EQ(list.at(0).toObject().value("name").toString(), "parrot");
  EXPECT_EQ(call("DELETE", base + "/" + id, {}, member.token).status, 403);
  EXPECT_EQ(call("DELETE", base + "/" + id, {}, owner.token).status, 204);
  EXPECT_EQ(call("GET", base, {}, owner.token).arr().size(), 1);
}

TEST_F(EmojiTest, OtherServersEmojisAreListedAsExternalToTheirMembers) {
  const User owner = registerUser("owner");
  const auto [home, homeChannel] = makeServer(owner, "Home");
  const auto [away, awayChannel] = makeServer(owner, "Away");
  ASSERT_EQ(call("POST", "/servers/" + away + "/emojis",
                 {{"name", "wave"}, {"objectKey", uploadedPicture(away, owner, "image/gif")}, {"isAnimated", false}},
                 owner.token)
                .status,
            201);
  // Home has no emojis of its own, so the single entry must come from Away, where the owner is
  // also a member.
  const QJsonArray list = call("GET", "/servers/" + home + "/emojis", {}, owner.token).arr();
  ASSERT_EQ(list.size(), 1);
  const QJsonObject wave = list.at(0).toObject();
  EXPECT_TRUE(wave.value("isExternal").toBool());
  EXPECT_EQ(wave.value("sourceServerName").toString(), "Away");
  EXPECT_TRUE(wave.value("isAnimated").toBool());  // a GIF is animated whatever the flag said
  EXPECT_EQ(call("GET", "/users/me/emojis", {}, owner.token).arr().size(), 1);
  const User stranger = registerUser("stranger");
  // The stranger belongs to no server, hence the empty list; asking for a given server's list is
  // refused with 404 instead.
  EXPECT_EQ(call("GET", "/users/me/emojis", {}, stranger.token).arr().size(), 0);
  EXPECT_EQ(call("GET", "/servers/" + home + "/emojis", {}, stranger.token).status, 404);
}

TEST_F(EmojiTest, MembersHearOfEveryCatalogueChangeAndNobodyElseDoes) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  const User stranger = registerUser("stranger");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, member);
  // Both connections open before the first change, so neither can miss an event by arriving late.
  auto memberHub = connectHub(member.token);
  auto strangerHub = connectHub(stranger.token);
  EXPECT_FALSE(memberHub->invoke("JoinServer", {serverId}).contains("error"));
  EXPECT_TRUE(strangerHub->invoke("JoinServer", {serverId}).contains("error"));

  const QString path = "/servers/" + serverId + "/emojis";
  const HttpResult created =
      call("POST", path, {{"name", "wave"}, {"objectKey", uploadedPicture(serverId, owner)}}, owner.token);
  ASSERT_EQ(created.status, 201) << created.raw.toStdString();
  const QString id = created.obj().value("id").toString();
  ASSERT_EQ(call("PATCH", path + "/" + id, {{"name", "hello"}}, owner.token).status, 200);
  ASSERT_EQ(call("DELETE", path + "/" + id, {}, owner.token).status, 204);

  // Each change carries the whole catalogue as it stands after it.
  ASSERT_TRUE(wait_until([&] { return memberHub->events("ServerEmojisChanged").size() == 3; }));
  const QList<QJsonObject> events = memberHub->events("ServerEmojisChanged");
  // In order: after the create, after the rename, and after the delete, when the catalogue is
  // empty and the inner loop below has nothing to check.
  const QStringList expected[] = {{"wave"}, {"hello"}, {}};
  for (int i = 0; i < 3; ++i) {
    const QJsonObject payload = events[i].value("arguments").toArray()[0].toObject();
    EXPECT_EQ(payload.value("serverId").toString(), serverId);
    QStringList names;
    for (const QJsonValue& e : payload.value("emojis").toArray()) {
      names << e.toObject().value("name").toString();
      // The id is the same before and after the rename.
      EXPECT_EQ(e.toObject().value("id").toString(), id);
      EXPECT_FALSE(e.toObject().value("isExternal").toBool());
    }
    EXPECT_EQ(names, expected[i]) << i;
  }
  // Looked at only once the member has all three events, which gives a stray one time to reach the
  // stranger as well.
  EXPECT_TRUE(strangerHub->events("ServerEmojisChanged").isEmpty());
}
