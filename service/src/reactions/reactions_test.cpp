/*
 * Tests reactions, pins and message search end to end, through HTTP calls made by users with
 * different rights. Each test sets up its own users and a server or conversation, then checks both
 * the answer to a change and what a later read shows. Permission checks use a plain member next to
 * the owner, and denyToEveryone takes a right away midway. The database is touched directly only
 * to create and delete a custom emoji and to count the rows left.
 */
#include <QSqlQuery>

#include "test_support.h"

using ReactionsTest = ServiceFixture;

namespace {

// The order is kept, because the search test compares pages by position.
QStringList ids_of(const QJsonArray& messages) {
  QStringList out;
  for (const QJsonValue& m : messages) out << m.toObject().value("id").toString();
  return out;
}

// The same body names the emoji both when adding and when removing it.
QJsonObject thumbs() { return {{"unicodeEmoji", QString::fromUtf8("👍")}}; }

}  // namespace

TEST_F(ReactionsTest, ReactionsCountPerEmojiAndNeedTheirPermissions) {
  const User owner = registerUser("owner");
  const User ann = registerUser("ann");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, ann);
  const QString base = "/channels/" + channelId + "/messages/";
  const QString id = call("POST", "/channels/" + channelId + "/messages", {{"content", "hello"}}, owner.token)
                         .obj()
                         .value("id")
                         .toString();
  // The tests cut the last three characters, "/me", off such a path to reach the address of the
  // message's whole reaction collection.
  const QString me = base + id + "/reactions/me";
  auto annHub = connectHub(ann.token);
  // Ann joins the server's events before anyone reacts, so that the updates checked further down
  // can reach her.
  annHub->invoke("JoinServer", {serverId});

  ASSERT_EQ(call("PUT", me, thumbs(), owner.token).status, 200);
  // A second user with the same emoji raises the count of the existing entry to 2 instead of
  // adding an entry.
  const HttpResult added = call("PUT", me, thumbs(), ann.token);
  ASSERT_EQ(added.status, 200) << added.raw.toStdString();
  const QJsonObject pill = added.obj().value("reactions").toArray().first().toObject();
  EXPECT_EQ(pill.value("count").toInt(), 2);
  EXPECT_TRUE(pill.value("reactedByCurrentUser").toBool());
  EXPECT_EQ(pill.value("key").toString(), QString::fromUtf8("👍"));
  // Adding twice counts once; the page shows each reader's own mark.
  call("PUT", me, thumbs(), ann.token);
  // Read as the owner after ann's repeated PUT: a count of 2 shows that repeating neither adds a
  // row nor takes the reaction back.
  const QJsonObject listed = call("GET", "/channels/" + channelId + "/messages", {}, owner.token)
                                 .obj()
                                 .value("messages")
                                 .toArray()
                                 .last()
                                 .toObject();
  EXPECT_EQ(listed.value("reactions").toArray().first().toObject().value("count").toInt(), 2);
  // Each hub reader gets the list as they see it.
  ASSERT_TRUE(wait_until([&] { return annHub->events("MessageReactionUpdated").size() >= 2; }));
  // The wait asks for at least two events because the repeated PUT may or may not push one. Ann
  // has reacted by the second, so the last event carries her mark either way.
  const QJsonObject live =
      annHub->events("MessageReactionUpdated").last().value("arguments").toArray().first().toObject();
  EXPECT_EQ(live.value("messageId").toString(), id);
  EXPECT_TRUE(live.value("reactions").toArray().first().toObject().value("reactedByCurrentUser").toBool());

  // Details list who reacted, in order.
  const HttpResult details = call(
      "GET",
      me.chopped(3) + "/details?unicodeEmoji=" + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8("👍"))),
      {}, ann.token);
  ASSERT_EQ(details.status, 200) << details.raw.toStdString();
  const QJsonArray users = details.obj().value("reactions").toArray().first().toObject().value("users").toArray();
  ASSERT_EQ(users.size(), 2);
  // The owner reacted first and so leads the list; isCurrentUser refers to the caller, ann, in
  // second place.
  EXPECT_EQ(users[0].toObject().value("userId").toString(), owner.id);
  EXPECT_TRUE(users[1].toObject().value("isCurrentUser").toBool());

  // Rights: a plain member removes only their own; the owner (all rights) removes others' and clears.
  struct Case {
    // Printed on failure, to tell which row of the table went wrong.
    const char* what;
    QByteArray method;
    QString path;
    QJsonObject body;
    // Points at the users declared above, which outlive the table.
    const User* who;
    int status;
  };
  // The rows run in order against the same message, so their order matters. Two reactions exist at
  // the start; the third row removes ann's and the refused PUTs add none. The owner's removal of
  // ann's reaction therefore finds it already gone and still answers 200, and the last row clears
  // the owner's own. A malformed emoji or two kinds at once give 400, while a well-formed id of no
  // emoji gives 404.
  const Case cases[] = {
      {"member removes another's", "DELETE", base + id + "/reactions/users/" + owner.id, thumbs(), &ann, 403},
      {"member clears", "DELETE", base + id + "/reactions", {}, &ann, 403},
      {"member removes own by user path", "DELETE", base + id + "/reactions/users/" + ann.id, thumbs(), &ann, 200},
      {"bad emoji", "PUT", me, {{"unicodeEmoji", "abc"}}, &ann, 400},
      {"both kinds", "PUT", me, {{"unicodeEmoji", QString::fromUtf8("👍")}, {"customEmojiId", owner.id}}, &ann, 400},
      {"unknown custom emoji", "PUT", me, {{"customEmojiId", "00000000-0000-4000-8000-000000000000"}}, &ann, 404},
      {"owner removes another's", "DELETE", base + id + "/reactions/users/" + ann.id, thumbs(), &owner, 200},
      {"owner clears", "DELETE", base + id + "/reactions", {}, &owner, 204},
  };
  for (const Case& c : cases) {
    const HttpResult r = call(c.method, c.path, c.body, c.who->token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw.toStdString();
  }
  // Zero rows show both that the clearing worked and that no refused PUT left anything behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM message_reactions"), 0);

  // Without AddReactions in the channel (an overwrite), adding is refused.
  denyToEveryone(serverId, channelId, "AddReactions");
  // The same request by ann succeeded earlier, so the 403 comes from the overwrite.
  EXPECT_EQ(call("PUT", me, thumbs(), ann.token).status, 403);
}

TEST_F(ReactionsTest, CustomEmojiReactionsNameTheEmojiAndGoWithIt) {
  const User owner = registerUser("owner");
  const auto [serverId, channelId] = makeServer(owner);
  QSqlQuery q(service_->app().db);
  // The row is inserted directly, which gives the emoji a fixed id for the request below and needs
  // no image upload. Its server_id is the server of the channel, which the isExternal check
  // depends on.
  ASSERT_TRUE(
      q.exec(QStringLiteral("INSERT INTO custom_emojis (id, server_id, name, object_key, created_by, created_at) "
                            "VALUES ('11111111-1111-4111-8111-111111111111', '%1', 'party', 'emoji/party.png', "
                            "'%2', '2026-01-01T00:00:00Z')")
                 .arg(serverId, owner.id)));
  const QString id = call("POST", "/channels/" + channelId + "/messages", {{"content", "hi"}}, owner.token)
                         .obj()
                         .value("id")
                         .toString();
  const HttpResult r = call("PUT", "/channels/" + channelId + "/messages/" + id + "/reactions/me",
                            {{"customEmojiId", "11111111-1111-4111-8111-111111111111"}}, owner.token);
  ASSERT_EQ(r.status, 200) << r.raw.toStdString();
  const QJsonObject pill = r.obj().value("reactions").toArray().first().toObject();
  // A custom emoji is described by an object with its name, where a unicode one only has its
  // character.
  EXPECT_EQ(pill.value("kind").toString(), "custom");
  EXPECT_EQ(pill.value("customEmoji").toObject().value("name").toString(), "party");
  // The emoji belongs to the same server as the channel, so it is not external.
  EXPECT_FALSE(pill.value("customEmoji").toObject().value("isExternal").toBool());
  // Only the emoji is deleted, not the reaction or the message, to see what becomes of a reaction
  // whose emoji is gone.
  ASSERT_TRUE(q.exec("DELETE FROM custom_emojis"));
  const QJsonObject listed = call("GET", "/channels/" + channelId + "/messages", {}, owner.token)
                                 .obj()
                                 .value("messages")
                                 .toArray()
                                 .last()
                                 .toObject();
  // The message is still listed, but its only reaction has disappeared rather than showing up
  // without a name.
  EXPECT_TRUE(listed.value("reactions").toArray().isEmpty());
}

TEST_F(ReactionsTest, ConversationReactionsReachTheMembers) {
  const User ann = registerUser("ann");
  const User bob = registerUser("bob");
  const HttpResult dm = call("POST", "/conversations/direct/" + bob.id, {}, ann.token);
  // Any success status will do, as this test does not care whether the conversation was created or
  // found.
  ASSERT_LT(dm.status, 300) << dm.raw.toStdString();
  const QString conversationId = dm.obj().value("id").toString();
  const QString id = call("POST", "/conversations/" + conversationId + "/messages", {{"content", "yo"}}, ann.token)
                         .obj()
                         .value("id")
                         .toString();
  const QString me = "/conversations/" + conversationId + "/messages/" + id + "/reactions/me";
  // Bob reacts to a message ann wrote, so membership is enough and authorship is not needed.
  ASSERT_EQ(call("PUT", me, thumbs(), bob.token).status, 200);
  const HttpResult again = call("PUT", me, thumbs(), ann.token);
  EXPECT_EQ(again.obj().value("reactions").toArray().first().toObject().value("count").toInt(), 2);
  // The answer is written from bob's view: ann's reaction remains, hence count 1, and his own mark
  // is gone.
  const HttpResult removed = call("DELETE", me, thumbs(), bob.token);
  const QJsonObject pill = removed.obj().value("reactions").toArray().first().toObject();
  EXPECT_EQ(pill.value("count").toInt(), 1);
  EXPECT_FALSE(pill.value("reactedByCurrentUser").toBool());
  // A direct conversation has no one who may clear; strangers see nothing.
  EXPECT_EQ(call("DELETE", me.chopped(3), {}, ann.token).status, 403);
  // Eve is outside the conversation and gets 404, where ann, a member without the right to clear,
  // gets 403.
  const User eve = registerUser("eve");
  EXPECT_EQ(call("PUT", me, thumbs(), eve.token).status, 404);
}

TEST_F(ReactionsTest, PinsNeedManageMessagesAndStopAtTheLimit) {
  const User owner = registerUser("owner");
  const User ann = registerUser("ann");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, ann);
  QStringList ids;
  // One message more than can be pinned: ids[0] to ids[49] fill the limit of 50 and ids[50] goes
  // over it.
  for (int i = 0; i < 51; ++i)
    ids << call("POST", "/channels/" + channelId + "/messages", {{"content", QString::number(i)}}, owner.token)
               .obj()
               .value("id")
               .toString();
  const QString pin0 = "/channels/" + channelId + "/messages/" + ids[0] + "/pin";
  // Refused before anything is pinned, so this attempt takes no place in the count.
  EXPECT_EQ(call("PUT", pin0, {}, ann.token).status, 403);
  const HttpResult pinned = call("PUT", pin0, {}, owner.token);
  ASSERT_EQ(pinned.status, 200) << pinned.raw.toStdString();
  EXPECT_FALSE(pinned.obj().value("pinnedAt").isNull());
  // Together with ids[0], pinned above, these 49 make exactly 50; the last of them must still
  // succeed.
  for (int i = 1; i < 50; ++i)
    ASSERT_EQ(call("PUT", "/channels/" + channelId + "/messages/" + ids[i] + "/pin", {}, owner.token).status, 200);
  const HttpResult full = call("PUT", "/channels/" + channelId + "/messages/" + ids[50] + "/pin", {}, owner.token);
  EXPECT_EQ(full.status, 400);
  // The code tells the full list apart from other requests answered with 400.
  EXPECT_EQ(full.code(), "messages.pin_limit_reached");
  // Ann may read the pins although she may not set them, and the refused 51st is not among them.
  const HttpResult list = call("GET", "/channels/" + channelId + "/pins", {}, ann.token);
  EXPECT_EQ(list.arr().size(), 50);
  const HttpResult unpinned = call("DELETE", pin0, {}, owner.token);
  // Unpinning answers with the message itself, its pinnedAt now null.
  EXPECT_TRUE(unpinned.obj().value("pinnedAt").isNull());
  EXPECT_EQ(call("GET", "/channels/" + channelId + "/pins", {}, ann.token).arr().size(), 49);
}

TEST_F(ReactionsTest, SearchPagesThroughMatchesOfViewableChannelsOnly) {
  const User owner = registerUser("owner");
  const User ann = registerUser("ann");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, ann);
  const QString hidden =
      call("POST", "/servers/" + serverId + "/channels", {{"name", "staff"}, {"type", "text"}}, owner.token)
          .obj()
          .value("id")
          .toString();
  // An empty id would make the later requests for this channel miss it and blur the result.
  // Despite the variable's name, ann can view the channel until the overwrite near the end.
  ASSERT_FALSE(hidden.isEmpty());
  QStringList matching;
  for (int i = 0; i < 7; ++i) {
    // Odd numbers are ann's, so messages 1, 3 and 5 are hers and 0, 2, 4 and 6 the owner's; the
    // author filter below relies on this.
    const User& author = i % 2 ? ann : owner;
    // A mention stands between the two searched words, so the search must find them although they
    // are not adjacent.
    matching << call("POST", "/channels/" + channelId + "/messages",
                     {{"content", QStringLiteral("the purple <@%1> elephant %2").arg(owner.id).arg(i)}}, author.token)
                    .obj()
                    .value("id")
                    .toString();
    // A message without the words follows each match, so a page that counted messages instead of
    // matches would come out short.
    call("POST", "/channels/" + channelId + "/messages", {{"content", "nothing here"}}, owner.token);
  }
  // This also matches the words but lies in another channel, so it must stay out of the results
  // for the first one.
  call("POST", "/channels/" + hidden + "/messages", {{"content", "purple elephant secret"}}, owner.token);
  // A deleted match is not found.
  call("DELETE", "/channels/" + channelId + "/messages/" + matching[0], {}, owner.token);

  // The second word is cut short on purpose: "eleph" has to match the beginning of "elephant".
  const QString path = "/channels/" + channelId + "/messages/search?q=purple%20eleph&limit=4";
  const HttpResult p1 = call("GET", path, {}, ann.token);
  ASSERT_EQ(p1.status, 200) << p1.raw.toStdString();
  // Six matches remain after the deletion, 1 to 6. The newest four fill the first page.
  EXPECT_EQ(ids_of(p1.obj().value("messages").toArray()),
            (QStringList{matching[6], matching[5], matching[4], matching[3]}));
  // The cursor is the oldest match already returned, and the next page starts strictly after it,
  // so matching[3] is not repeated.
  const QString cursor = p1.obj().value("beforeMessageId").toString();
  EXPECT_EQ(cursor, matching[3]);
  const HttpResult p2 = call("GET", path + "&beforeMessageId=" + cursor, {}, ann.token);
  EXPECT_EQ(ids_of(p2.obj().value("messages").toArray()), (QStringList{matching[2], matching[1]}));
  // Two matches are left for a page of four, and a null cursor marks the end.
  EXPECT_TRUE(p2.obj().value("beforeMessageId").isNull());
  // The filter applies before the page is cut: all three of ann's messages fit on one page,
  // although they are spread over both pages above.
  const HttpResult byAnn = call("GET", path + "&authorId=" + ann.id, {}, ann.token);
  EXPECT_EQ(ids_of(byAnn.obj().value("messages").toArray()), (QStringList{matching[5], matching[3], matching[1]}));
  // Query syntax is words, never operators.
  EXPECT_EQ(call("GET",
                 "/channels/" + channelId +
                     "/messages/search?q=" + QString::fromLatin1(QUrl::toPercentEncoding("purple\" OR *")),
                 {}, ann.token)
                .status,
            200);
  // The query decodes to "pu" between two spaces and is refused as too short, with a code of its
  // own.
  const HttpResult shortQ = call("GET", "/channels/" + channelId + "/messages/search?q=%20pu%20", {}, ann.token);
  EXPECT_EQ(shortQ.code(), "messages.search_query_too_short");

  // A channel the member may not view, by an overwrite, answers nothing; nor without history.
  const QString hiddenSearch = "/channels/" + hidden + "/messages/search?q=purple";
  // Ann finds the message while she can still view the channel, so the refusal that follows is due
  // to the overwrite alone.
  EXPECT_EQ(call("GET", hiddenSearch, {}, ann.token).obj().value("messages").toArray().size(), 1);
  denyToEveryone(serverId, hidden, "ViewChannel");
  const HttpResult refused = call("GET", hiddenSearch, {}, ann.token);
  EXPECT_EQ(refused.status, 404);
  // The raw answer is searched, so the hidden text must not appear in an error message either.
  EXPECT_FALSE(refused.raw.contains("secret"));
  // The overwrite for everyone does not bind the owner, who still finds the message.
  EXPECT_EQ(call("GET", hiddenSearch, {}, owner.token).obj().value("messages").toArray().size(), 1);
  denyToEveryone(serverId, channelId, "ReadMessageHistory");
  // Ann can still view this channel, so the missing history right gives 403 and not the 404 of a
  // channel hidden from her.
  EXPECT_EQ(call("GET", path, {}, ann.token).status, 403);
}
