/*
 * Drives the notification routes and notify_user through the running service and checks what each
 * user sees of them. The paging test stores entries directly with notify_user, while the other two
 * let messages, friend requests and conversations produce them. Each test registers its own users
 * and reads the results back over HTTP with their tokens. Pushes to a connected hub client are
 * awaited with wait_until, because they arrive apart from the HTTP answers.
 */
#include "notifications/notifications.h"
#include "test_support.h"

using NotificationsTest = ServiceFixture;

namespace {
// Collects one key from each object, keeping list order. A missing or non-string value becomes an
// empty string, so the result is as long as the input.
QStringList field(const QJsonArray& list, const QString& key) {
  QStringList out;
  for (const QJsonValue& v : list) out << v.toObject().value(key).toString();
  return out;
}
}  // namespace

TEST_F(NotificationsTest, ListPagesNewestFirstWithoutGapsOrRepeats) {
  const User ann = registerUser("ann"), bob = registerUser("bob");
  // Seven in quick succession: several share a timestamp, so the cursor has to break ties.
  for (int i = 1; i <= 7; ++i)
    notify_user(service_->app(), {ann.id, "user_tagged", bob.id, {}, {}, {}, QString::number(i), "body"});
  // Bob's entry is the newest of all. If the list ignored the owner, "for bob" would turn up in
  // the titles collected for ann.
  notify_user(service_->app(), {bob.id, "user_tagged", ann.id, {}, {}, {}, "for bob", "body"});

  // Titles prove completeness and times prove order; they are gathered over all pages and judged
  // after the loop.
  QStringList seen, times;
  QString cursor;
  int pages = 0;
  // The counter rises after each pass, so seven entries at three per page give pages of 3, 3 and 1
  // and leave it at 3.
  for (bool more = true; more; ++pages) {
    const HttpResult r =
        call("GET", "/notifications?limit=3" + (cursor.isEmpty() ? QString() : "&before=" + cursor), {}, ann.token);
    ASSERT_EQ(r.status, 200) << r.raw.toStdString();
    const QJsonArray list = r.obj().value("notifications").toArray();
    seen << field(list, "title");
    times << field(list, "createdAt");
    more = r.obj().value("hasMore").toBool();
    cursor = r.obj().value("nextCursor").toString();
    // On the last page nextCursor is null, which toString turns into an empty string, so the flag
    // and the cursor must agree on every page.
    EXPECT_EQ(more, !cursor.isEmpty());
    // Ends the test if a cursor does not advance. A good run sees 0, 1 and 2 here; a fifth request
    // would see 4 and fail.
    ASSERT_LT(pages, 4);
  }
  EXPECT_EQ(pages, 3);
  // Entries of the same millisecond may come in either order, but each comes exactly once.
  QStringList newestFirst = times;
  // Times are compared as text, just as the test receives them, so this relies on a timestamp
  // format whose text order is its time order.
  std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
  EXPECT_EQ(times, newestFirst);
  // Sorting drops the page order but keeps duplicates, so a repeated entry gives eight titles and
  // a skipped one six; both fail the comparison.
  seen.sort();
  EXPECT_EQ(seen, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));

  // A cursor that is not one of the caller's notifications is refused, not read as "from the start".
  const QString bobs = call("GET", "/notifications", {}, bob.token).obj().value("notifications")[0]["id"].toString();
  // The first value is a real notification id with the wrong owner and the second matches no row.
  // Both must get the same answer.
  for (const QString& bad : {bobs, QStringLiteral("nonsense")})
    EXPECT_EQ(call("GET", "/notifications?before=" + bad, {}, ann.token).status, 400) << bad.toStdString();
}

TEST_F(NotificationsTest, MarkingReadTouchesOnlyTheCallersNotificationsAndCountsFollow) {
  const User ann = registerUser("ann"), bob = registerUser("bob");
  const auto [serverId, channelId] = makeServer(ann);
  addMember(serverId, bob);
  // The hub connects before the first message is sent, so that the pushes for both mentions can be
  // counted.
  auto annHub = connectHub(ann.token);
  // Two mentions of ann in the channel, one of bob.
  for (const QString& text : {"<@" + ann.id + "> one", "<@" + ann.id + "> two"})
    ASSERT_EQ(call("POST", "/channels/" + channelId + "/messages", {{"content", text}}, bob.token).status, 201);
  ASSERT_EQ(
      call("POST", "/channels/" + channelId + "/messages", {{"content", "<@" + bob.id + "> hi"}}, ann.token).status,
      201);
  // Exactly two are expected: the mention of bob goes to bob alone, although ann wrote it and is
  // connected.
  ASSERT_TRUE(wait_until([&] { return annHub->events("NotificationCreated").size() == 2; }));

  const QJsonArray annList = call("GET", "/notifications", {}, ann.token).obj().value("notifications").toArray();
  ASSERT_EQ(annList.size(), 2);
  EXPECT_EQ(annList[0]["channelId"].toString(), channelId);
  EXPECT_EQ(annList[0]["actor"]["id"].toString(), bob.id);
  // Either of the two entries would serve below, since both come from bob in the same channel.
  const QString annFirst = annList[0]["id"].toString();

  // Bob names ann's notification and marks all of his own: ann's stay unread.
  ASSERT_EQ(call("POST", "/notifications/read", {{"notificationIds", QJsonArray{annFirst}}}, bob.token).status, 200);
  ASSERT_EQ(call("POST", "/notifications/read", {{"markAll", true}}, bob.token).status, 200);
  // Bob's request naming ann's id was answered with 200 all the same: the update also matches on
  // the owner, so a foreign id changes no row and raises no error.
  EXPECT_EQ(call("GET", "/notifications/unread-count", {}, ann.token).obj().value("unreadCount").toInt(), 2);
  EXPECT_EQ(call("GET", "/notifications/unread-count", {}, bob.token).obj().value("unreadCount").toInt(), 0);
  const QJsonArray tags =
      call("GET", "/notifications/channel-tag-counts", {}, ann.token).obj().value("channelTagCounts").toArray();
  // Two unread mentions in one channel make one entry with count 2, not two entries.
  ASSERT_EQ(tags.size(), 1);
  EXPECT_EQ(tags[0]["count"].toInt(), 2);

  // Ann reads one; the answer, the counts and the hub agree.
  const HttpResult one = call("POST", "/notifications/read", {{"notificationIds", QJsonArray{annFirst}}}, ann.token);
  EXPECT_EQ(one.obj().value("unreadCount").toInt(), 1);
  // The two mentions pushed counts as well, so the last event is examined until it shows 1, rather
  // than the first one to arrive.
  ASSERT_TRUE(wait_until([&] {
    const auto counts = annHub->events("NotificationCountsUpdated");
    return !counts.isEmpty() && counts.last()["arguments"][0]["unreadCount"].toInt() == 1;
  }));
  // The channel's count falls from 2 to 1, which shows that only unread mentions are counted.
  EXPECT_EQ(call("GET", "/notifications/channel-tag-counts", {}, ann.token)
                .obj()
                .value("channelTagCounts")[0]["count"]
                .toInt(),
            1);
  ASSERT_EQ(call("POST", "/notifications/read", {{"markAll", true}}, ann.token).status, 200);
  EXPECT_EQ(call("GET", "/notifications/unread-count", {}, ann.token).obj().value("unreadCount").toInt(), 0);
  // A channel with nothing unread drops out of the list instead of staying with a count of 0.
  EXPECT_TRUE(call("GET", "/notifications/channel-tag-counts", {}, ann.token)
                  .obj()
                  .value("channelTagCounts")
                  .toArray()
                  .isEmpty());

  // An empty body selects nothing and is refused rather than taken as a request to mark
  // everything.
  EXPECT_EQ(call("POST", "/notifications/read", {}, ann.token).status, 400);
  // The array is not empty, so this passes the first check and is refused for its element, a
  // number where an id string is required.
  EXPECT_EQ(call("POST", "/notifications/read", {{"notificationIds", QJsonArray{7}}}, ann.token).status, 400);
}

TEST_F(NotificationsTest, EverySourceNotifiesTheOtherSideOnly) {
  const User ann = registerUser("ann"), bob = registerUser("bob"), cat = registerUser("cat");
  const auto [serverId, channelId] = makeServer(ann);
  addMember(serverId, bob);
  // Sorting makes the comparison independent of creation order, while duplicates stay, so the
  // expected lists below are exact in kind and number.
  auto types = [&](const User& u) {
    QStringList out = field(call("GET", "/notifications", {}, u.token).obj().value("notifications").toArray(), "type");
    out.sort();
    return out;
  };
  // Friend request and acceptance.
  const QString request =
      call("POST", "/friends/requests", {{"targetUserId", bob.id}}, ann.token).obj().value("friendshipId").toString();
  ASSERT_EQ(call("POST", "/friends/requests/" + request + "/accept", {}, bob.token).status, 200);
  // A mention, and a reply to it.
  const QString mention =
      call("POST", "/channels/" + channelId + "/messages", {{"content", "<@" + bob.id + "> look"}}, ann.token)
          .obj()
          .value("id")
          .toString();
  // The reply mentions nobody, so ann gets reply_received from it and no user_tagged.
  ASSERT_EQ(call("POST", "/channels/" + channelId + "/messages", {{"content", "seen"}, {"replyToMessageId", mention}},
                 bob.token)
                .status,
            201);
  // Conversation activity, a call ping, and being added to a group.
  const QString dm = call("POST", "/conversations/direct/" + bob.id, {}, ann.token).obj().value("id").toString();
  ASSERT_EQ(call("POST", "/conversations/" + dm + "/messages", {{"content", "hey"}}, ann.token).status, 201);
  ASSERT_EQ(call("POST", "/conversations/" + dm + "/voice/ping", {}, ann.token).status, 204);
  // Cat's acceptance gives ann her second friend_request_accepted, next to the one from bob.
  const QString request2 =
      call("POST", "/friends/requests", {{"targetUserId", cat.id}}, ann.token).obj().value("friendshipId").toString();
  ASSERT_EQ(call("POST", "/friends/requests/" + request2 + "/accept", {}, cat.token).status, 200);
  const QString grp =
      call("POST", "/conversations/group", {{"memberUserIds", QJsonArray{bob.id}}, {"name", "Crew"}}, ann.token)
          .obj()
          .value("id")
          .toString();
  // Bob is in the group from its creation and cat is added later. Only cat's way in yields
  // conversation_member_added; bob's list below has none.
  ASSERT_EQ(call("POST", "/conversations/" + grp + "/members", {{"userIds", QJsonArray{cat.id}}}, ann.token).status,
            200);

  // One entry each from the direct message, the ping, the friend request and the mention. Bob's
  // own acceptance and reply leave nothing here.
  EXPECT_EQ(types(bob), (QStringList{"conversation_message_received", "conversation_voice_ping",
                                     "friend_request_received", "user_tagged"}));
  // Ann sent the messages, requests and ping, yet her list holds only what bob and cat did in
  // answer.
  EXPECT_EQ(types(ann), (QStringList{"friend_request_accepted", "friend_request_accepted", "reply_received"}));
  EXPECT_EQ(types(cat), (QStringList{"conversation_member_added", "friend_request_received"}));
  const QJsonArray catList = call("GET", "/notifications", {}, cat.token).obj().value("notifications").toArray();
  // The list is newest first, so the group addition stands ahead of the earlier friend request.
  EXPECT_EQ(catList[0]["conversationId"].toString(), grp);
  EXPECT_EQ(catList[0]["conversationName"].toString(), "Crew");
}
