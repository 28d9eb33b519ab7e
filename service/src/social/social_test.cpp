/*
 * Runs the social endpoints end to end: requests go in over HTTP as registered users, and the
 * tests check the status, error code and JSON that come back. The fixture's helpers build the
 * starting state through the same endpoints, so a broken friend request or group call fails in the
 * setup. Each test registers its own users and then walks one story in order, where later steps
 * rely on what earlier ones left behind. Two checks count rows in the database directly, where an
 * answer over HTTP would not prove the point.
 */
#include "test_support.h"

namespace {

class SocialTest : public ServiceFixture {
 protected:
  // A accepted friendship between two users, through the endpoints.
  void befriend(const User& a, const User& b) {
    // The friendship id comes from a's answer but is accepted with b's token, because the sender
    // of a request may not accept it.
    const HttpResult r = call("POST", "/friends/requests", {{"targetUserId", b.id}}, a.token);
    ASSERT_EQ(r.status, 201) << r.raw.toStdString();
    const QString id = r.obj().value("friendshipId").toString();
    ASSERT_EQ(call("POST", "/friends/requests/" + id + "/accept", {}, b.token).status, 200);
  }
  // Takes both 200 and 201, since the same call opens a new conversation or hands back the
  // existing one. It uses EXPECT because the ASSERT macros need a function that returns void; on a
  // failure it goes on and returns whatever id the answer holds.
  QString direct(const User& from, const User& to) {
    const HttpResult r = call("POST", "/conversations/direct/" + to.id, {}, from.token);
    EXPECT_TRUE(r.status == 200 || r.status == 201) << r.raw.toStdString();
    return r.obj().value("id").toString();
  }
  // The caller whose token is sent becomes the owner and is not listed among the members. An empty
  // name is left out of the body rather than sent as a blank, which the rename endpoint refuses.
  QString group(const User& owner, const QList<User>& others, const QString& name = {}) {
    QJsonArray ids;
    for (const User& u : others) ids.append(u.id);
    QJsonObject body{{"memberUserIds", ids}};
    if (!name.isEmpty()) body.insert("name", name);
    const HttpResult r = call("POST", "/conversations/group", body, owner.token);
    EXPECT_EQ(r.status, 201) << r.raw.toStdString();
    return r.obj().value("id").toString();
  }
  // Returns the raw result without checking it, so that tests can use it for refused messages as
  // well as accepted ones.
  HttpResult say(const User& u, const QString& conversationId, const QString& text) {
    return call("POST", "/conversations/" + conversationId + "/messages", {{"content", text}}, u.token);
  }
  // Flattens the members to names in the order of the answer and marks an owner with a star, so a
  // group owned by bob reads "ann", "bob*", "cat". One comparison then covers membership, order
  // and ownership.
  QStringList memberNames(const QJsonObject& summary) {
    QStringList out;
    for (const QJsonValue& m : summary.value("members").toArray())
      out << m.toObject().value("username").toString() + (m.toObject().value("isOwner").toBool() ? "*" : "");
    return out;
  }
};

}  // namespace

// Who may do what: blocks, the privacy switch, friendship for groups, membership for reading.
TEST_F(SocialTest, BlockPrivacyAndMembershipRules) {
  // Ann is at the centre: bob and cat are her friends, eve will block her, and dan will close his
  // direct messages to people who are not his friends.
  const User ann = registerUser("ann"), bob = registerUser("bob"), cat = registerUser("cat"), dan = registerUser("dan"),
             eve = registerUser("eve");
  befriend(ann, bob);
  befriend(ann, cat);
  // This must come before the block, because afterwards neither opening the conversation nor
  // writing in it is allowed. The old conversation is what the two "cannot message" cases need.
  const QString annEve = direct(ann, eve);
  ASSERT_EQ(say(eve, annEve, "hello before the block").status, 201);
  ASSERT_EQ(call("POST", "/friends/blocks", {{"targetUserId", ann.id}}, eve.token).status, 201);
  ASSERT_EQ(call("PATCH", "/users/me", {{"allowDirectMessagesFromNonFriends", false}}, dan.token).status, 200);
  const QString annBob = direct(ann, bob);
  // Needs both friendships from above, since a group takes only friends of the one creating it.
  // Ann owns it, which the owner-only cases build on.
  const QString grp = group(ann, {bob, cat}, "Trio");
  // Left pending on purpose. The cases that accept, reject or withdraw it are all refused, so it
  // is still open when cat's second request has to meet 409.
  const QString catToDan =
      call("POST", "/friends/requests", {{"targetUserId", dan.id}}, cat.token).obj().value("friendshipId").toString();

  // One row is one request and its expected answer. The rows run in order against shared state, so
  // a new row must not undo what a later one needs. The users are held by reference and outlive
  // the array. Rows that expect success leave the code empty.
  struct Case {
    const char* rule;
    const User& who;
    QByteArray method;
    QString path;
    QJsonObject body;
    int status;
    QString code;
  } cases[] = {
      {"the blocked cannot befriend the blocker",
       ann,
       "POST",
       "/friends/requests",
       {{"targetUserId", eve.id}},
       403,
       "friends.request_blocked"},
      {"nor the blocker the blocked",
       eve,
       "POST",
       "/friends/requests",
       {{"targetUserId", ann.id}},
       403,
       "friends.request_blocked"},
      {"the blocked cannot open a direct conversation",
       ann,
       "POST",
       "/conversations/direct/" + eve.id,
       {},
       403,
       "messages.direct_message_blocked"},
      {"the blocked cannot message in an old one",
       ann,
       "POST",
       "/conversations/" + annEve + "/messages",
       {{"content", "hi"}},
       403,
       "messages.direct_message_blocked"},
      {"the blocker cannot either",
       eve,
       "POST",
       "/conversations/" + annEve + "/messages",
       {{"content", "hi"}},
       403,
       "messages.direct_message_blocked"},
      {"the blocked cannot add the blocker to a group",
       ann,
       "POST",
       "/conversations/group",
       {{"memberUserIds", QJsonArray{eve.id}}},
       403,
       "conversations.member_not_friend"},
      {"a non-friend meets the privacy switch",
       ann,
       "POST",
       "/conversations/direct/" + dan.id,
       {},
       403,
       "messages.direct_message_disabled"},
      {"the switch does not stop the one who set it", dan, "POST", "/conversations/direct/" + bob.id, {}, 201, {}},
      {"friends message each other",
       bob,
       "POST",
       "/conversations/" + annBob + "/messages",
       {{"content", "hey"}},
       201,
       {}},
      {"only friends join a group",
       ann,
       "POST",
       "/conversations/group",
       {{"memberUserIds", QJsonArray{dan.id}}},
       403,
       "conversations.member_not_friend"},
      {"only the owner adds people",
       bob,
       "POST",
       "/conversations/" + grp + "/members",
       {{"userIds", QJsonArray{ann.id}}},
       403,
       "conversations.owner_only"},
      {"only the owner renames",
       bob,
       "PATCH",
       "/conversations/" + grp,
       {{"name", "Mine"}},
       403,
       "conversations.owner_only"},
      {"the owner renames", ann, "PATCH", "/conversations/" + grp, {{"name", "Quartet"}}, 200, {}},
      {"a blank name is refused",
       ann,
       "PATCH",
       "/conversations/" + grp,
       {{"name", "   "}},
       400,
       "conversations.name_invalid"},
      {"members write in the group",
       cat,
       "POST",
       "/conversations/" + grp + "/messages",
       {{"content", "hi all"}},
       201,
       {}},
      {"outsiders do not see a conversation",
       dan,
       "GET",
       "/conversations/" + grp,
       {},
       404,
       "voice.conversation_not_found"},
      {"nor read its messages",
       dan,
       "GET",
       "/conversations/" + grp + "/messages",
       {},
       404,
       "voice.conversation_not_found"},
      {"nor write in it",
       dan,
       "POST",
       "/conversations/" + grp + "/messages",
       {{"content", "let me in"}},
       404,
       "voice.conversation_not_found"},
      {"only the addressee accepts",
       cat,
       "POST",
       "/friends/requests/" + catToDan + "/accept",
       {},
       403,
       "friends.operation_forbidden"},
      {"strangers do not see a request",
       bob,
       "POST",
       "/friends/requests/" + catToDan + "/reject",
       {},
       404,
       "friends.request_not_found"},
      {"only the sender withdraws",
       dan,
       "DELETE",
       "/friends/requests/" + catToDan,
       {},
       403,
       "friends.operation_forbidden"},
      {"a second request waits for the first",
       cat,
       "POST",
       "/friends/requests",
       {{"targetUserId", dan.id}},
       409,
       "friends.request_exists"},
      {"direct conversations cannot be left",
       ann,
       "DELETE",
       "/conversations/" + annBob + "/membership",
       {},
       400,
       "conversations.group_only"},
  };
  // EXPECT lets the remaining rows run after a failure, and the rule text names the row that
  // failed. The refused messages use the texts "hi" and "let me in", while accepted ones say "hey"
  // and "hi all", so the exact match in the count below finds only messages that should not exist.
  for (const Case& c : cases) {
    const HttpResult r = call(c.method, c.path, c.body, c.who.token);
    EXPECT_EQ(r.status, c.status) << c.rule << ": " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.code) << c.rule;
  }
  // Refused messages stored nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM conversation_messages WHERE content IN ('hi', 'let me in')"), 0);
}

TEST_F(SocialTest, BlockingEndsTheFriendshipAndUnblockingAllowsANewRequest) {
  const User ann = registerUser("ann"), bob = registerUser("bob");
  befriend(ann, bob);
  // Reads the state of the first hit only, which is enough because just two users exist and each
  // query fits one of them. "-" stands for an empty result, to keep it apart from a user whose
  // state is "none".
  auto searchState = [&](const User& who, const QString& q) {
    const QJsonArray r = call("GET", "/friends/search?q=" + q, {}, who.token).arr();
    return r.isEmpty() ? QString("-") : r.first().toObject().value("relationshipState").toString();
  };
  EXPECT_EQ(searchState(ann, "bo"), "friends");
  ASSERT_EQ(call("POST", "/friends/blocks", {{"targetUserId", bob.id}}, ann.token).status, 201);
  // The block shows on both sides under different keys: the blocker finds it in blockedUsers, the
  // blocked in blockedByUsers.
  const QJsonObject annView = call("GET", "/friends", {}, ann.token).obj();
  EXPECT_TRUE(annView.value("friends").toArray().isEmpty());
  EXPECT_EQ(annView.value("blockedUsers").toArray().size(), 1);
  EXPECT_EQ(call("GET", "/friends", {}, bob.token).obj().value("blockedByUsers").toArray().size(), 1);
  EXPECT_EQ(searchState(bob, "an"), "blocked");
  // Only the blocker lifts a block.
  EXPECT_EQ(call("DELETE", "/friends/blocks/" + ann.id, {}, bob.token).code(), "friends.block_not_found");
  // Succeeds only because bob's attempt just before left the block in place.
  ASSERT_EQ(call("DELETE", "/friends/blocks/" + bob.id, {}, ann.token).status, 204);
  // The state is "none" and not "friends": lifting a block does not bring the old friendship back.
  EXPECT_EQ(searchState(bob, "an"), "none");
  // Sent by bob, who was blocked, to show that nothing of the block still holds him back. Ann, as
  // the addressee, then sees it as "incoming".
  const HttpResult again = call("POST", "/friends/requests", {{"targetUserId", ann.id}}, bob.token);
  ASSERT_EQ(again.status, 201);
  EXPECT_EQ(searchState(ann, "bo"), "incoming");
  ASSERT_EQ(call("POST", "/friends/requests/" + again.obj().value("friendshipId").toString() + "/reject", {}, ann.token)
                .status,
            204);
  // Seen from the sender's side: a rejected request leaves its own state instead of falling back
  // to "none".
  EXPECT_EQ(searchState(bob, "an"), "rejected");
  // Search wildcards are plain text, and short queries are refused.
  EXPECT_EQ(searchState(ann, "%%"), "-");
  // One character is too short, while the two of "bo" and "an" were accepted above.
  EXPECT_EQ(call("GET", "/friends/search?q=b", {}, ann.token).code(), "friends.search_query_too_short");
}

TEST_F(SocialTest, GroupsGrowFromDirectConversationsAndPassOwnershipOnLeaving) {
  const User ann = registerUser("ann"), bob = registerUser("bob"), cat = registerUser("cat");
  befriend(ann, bob);
  // Ann and cat never become friends, so the group below shows that friendship with the person
  // adding is enough.
  befriend(bob, cat);
  const QString dm = direct(ann, bob);
  EXPECT_EQ(direct(bob, ann), dm);  // the existing one comes back
  // Bob adds his friend to the direct conversation: a new group owned by bob.
  const HttpResult grown = call("POST", "/conversations/" + dm + "/members",
                                {{"userIds", QJsonArray{cat.id}}, {"name", "Three"}}, bob.token);
  ASSERT_EQ(grown.status, 201) << grown.raw.toStdString();
  const QString grp = grown.obj().value("id").toString();
  // The direct conversation is not converted. The group gets its own id, and the old one still
  // answers as "direct" below.
  EXPECT_NE(grp, dm);
  EXPECT_EQ(grown.obj().value("type").toString(), "group");
  EXPECT_EQ(memberNames(grown.obj()), (QStringList{"ann", "bob*", "cat"}));
  EXPECT_EQ(call("GET", "/conversations/" + dm, {}, ann.token).obj().value("type").toString(), "direct");

  // The owner leaves while two members remain, so ownership has to pass on: bob now gets 404 like
  // an outsider, and ann carries the star.
  ASSERT_EQ(call("DELETE", "/conversations/" + grp + "/membership", {}, bob.token).status, 204);
  EXPECT_EQ(call("GET", "/conversations/" + grp, {}, bob.token).status, 404);
  EXPECT_EQ(memberNames(call("GET", "/conversations/" + grp, {}, ann.token).obj()), (QStringList{"ann*", "cat"}));
  // The new owner removes the last other member; leaving then ends the group.
  ASSERT_EQ(call("DELETE", "/conversations/" + grp + "/members/" + cat.id, {}, ann.token).status, 200);
  ASSERT_EQ(call("DELETE", "/conversations/" + grp + "/membership", {}, ann.token).status, 204);
  // Asked of the database, because a GET by ann would answer 404 as soon as she is no longer a
  // member, whether or not the row still exists.
  EXPECT_EQ(count("SELECT COUNT(*) FROM conversations WHERE id = '" + grp + "'"), 0);
}

TEST_F(SocialTest, MessagesRaiseUnreadNotificationsThatReadingClears) {
  const User ann = registerUser("ann"), bob = registerUser("bob");
  befriend(ann, bob);
  const QString dm = direct(ann, bob);
  for (const char* text : {"one", "two", "three"}) ASSERT_EQ(say(ann, dm, text).status, 201);
  // Counts only entries of this conversation, so notifications from elsewhere, such as the friend
  // request, cannot change the number. An entry without isRead would count as unread.
  auto unread = [&](const User& u) {
    int n = 0;
    for (const QJsonValue& v : call("GET", "/notifications", {}, u.token).obj().value("notifications").toArray())
      if (v.toObject().value("conversationId").toString() == dm && !v.toObject().value("isRead").toBool()) ++n;
    return n;
  };
  // Three messages give three separate notifications, not one per conversation, and the sender
  // gets none for her own.
  EXPECT_EQ(unread(bob), 3);
  EXPECT_EQ(unread(ann), 0);
  // One call with the conversation id clears all three at once.
  ASSERT_EQ(call("POST", "/notifications/read", {{"conversationId", dm}}, bob.token).status, 200);
  EXPECT_EQ(unread(bob), 0);
  // Two of the three stored messages fit the limit, so hasMore must be true.
  const QJsonObject page = call("GET", "/conversations/" + dm + "/messages?limit=2", {}, bob.token).obj();
  EXPECT_EQ(page.value("messages").toArray().size(), 2);
  EXPECT_TRUE(page.value("hasMore").toBool());
  // Which message comes first does not matter here: ann wrote all three, so any of them is her own
  // to report and someone else's for bob.
  const QString first = call("GET", "/conversations/" + dm + "/messages", {}, bob.token)
                            .obj()
                            .value("messages")
                            .toArray()
                            .first()
                            .toObject()
                            .value("id")
                            .toString();
  const QString path = "/conversations/" + dm + "/messages/" + first + "/report";
  // The reason is blank too, yet the answer must be the code for reporting oneself.
  EXPECT_EQ(call("POST", path, {{"reason", "  "}}, ann.token).code(), "messages.self_report_forbidden");
  EXPECT_EQ(call("POST", path, {{"reason", "  spam  "}}, bob.token).status, 204);
  // The same user reporting the same message again gets 409, even though this body carries no
  // reason at all.
  EXPECT_EQ(call("POST", path, {}, bob.token).status, 409);
}

// The three are all friends with each other, so between ann and bob exactly one mutual friend
// remains: cat.
TEST_F(SocialTest, ProfileShowsMutualServersAndFriendsAndNotesStayPrivate) {
  const User ann = registerUser("ann"), bob = registerUser("bob"), cat = registerUser("cat");
  befriend(ann, bob);
  befriend(ann, cat);
  befriend(bob, cat);
  const auto [serverId, channelId] = makeServer(ann, "Shared");
  addMember(serverId, bob);
  // Bob is not added here, so this server must stay out of the mutual list. That is why one server
  // is expected for bob and two on ann's own profile.
  makeServer(ann, "Only ann");
  const QJsonObject p = call("GET", "/users/" + bob.id + "/profile", {}, ann.token).obj();
  EXPECT_TRUE(p.value("isFriend").toBool());
  EXPECT_FALSE(p.value("friendsSince").toString().isEmpty());
  ASSERT_EQ(p.value("mutualServers").toArray().size(), 1);
  EXPECT_EQ(p.value("mutualServers").toArray().first().toObject().value("serverId").toString(), serverId);
  // Ann as the creator and bob as the added member make two.
  EXPECT_EQ(p.value("mutualServers").toArray().first().toObject().value("memberCount").toInt(), 2);
  ASSERT_EQ(p.value("mutualFriends").toArray().size(), 1);
  EXPECT_EQ(p.value("mutualFriends").toArray().first().toObject().value("username").toString(), "cat");
  // On one's own profile the mutual lists hold one's own servers and friends: "Shared" and "Only
  // ann", bob and cat.
  const QJsonObject self = call("GET", "/users/" + ann.id + "/profile", {}, ann.token).obj();
  EXPECT_TRUE(self.value("isCurrentUser").toBool());
  EXPECT_EQ(self.value("mutualServers").toArray().size(), 2);
  EXPECT_EQ(self.value("mutualFriends").toArray().size(), 2);

  // The path names only the person the note is about; the writer comes from the token. So cat,
  // asking on the same path, gets null and not ann's text.
  const QString note = "/users/" + bob.id + "/note";
  EXPECT_TRUE(call("GET", note, {}, ann.token).obj().value("content").isNull());
  EXPECT_EQ(call("PUT", note, {{"content", "  likes tea  "}}, ann.token).obj().value("content").toString(),
            "likes tea");
  EXPECT_EQ(call("GET", note, {}, ann.token).obj().value("content").toString(), "likes tea");
  EXPECT_TRUE(call("GET", note, {}, cat.token).obj().value("content").isNull());
  // 513 characters are refused, and the read after it proves that the refused write left the
  // earlier note untouched.
  EXPECT_EQ(call("PUT", note, {{"content", QString(513, 'x')}}, ann.token).status, 400);
  EXPECT_EQ(call("GET", note, {}, ann.token).obj().value("content").toString(), "likes tea");
  // A well-formed id that belongs to no user, so the 404 is about the missing person and not the
  // format.
  EXPECT_EQ(call("GET", "/users/00000000-0000-4000-8000-000000000000/note", {}, ann.token).status, 404);
}
