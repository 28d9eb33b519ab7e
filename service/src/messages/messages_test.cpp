/*
 * Drives the message routes over HTTP, and over a hub connection where live pushes matter, against
 * the service that the fixture runs. A test registers its users, gets a server and a channel from
 * makeServer and then acts with one user's token or another's, so it checks the answers a client
 * would get. Several tests walk a table of cases that share one database, so the order of the
 * cases can matter. Row counts and later reads show what was stored and what was not.
 */
#include "test_support.h"

using MessagesTest = ServiceFixture;

namespace {
// The order is kept, so comparing the result also checks the sequence of the messages.
QStringList contents(const QJsonArray& messages) {
  QStringList out;
  for (const QJsonValue& m : messages) out << m.toObject().value("content").toString();
  return out;
}
}  // namespace

TEST_F(MessagesTest, HistoryPagesBackwardsAndContextSurroundsTheTarget) {
  const User u = registerUser("writer");
  const auto [serverId, channelId] = makeServer(u);
  // The list counts from 0 and the contents from 1, so ids[i] belongs to the message with the text
  // i + 1: ids[99] is message "100" and ids[69] is message "70".
  QStringList ids;
  for (int i = 1; i <= 120; ++i)
    ids << call("POST", "/channels/" + channelId + "/messages", {{"content", QString::number(i)}}, u.token)
               .obj()
               .value("id")
               .toString();
  // A deleted message is skipped by every page.
  ASSERT_EQ(call("DELETE", "/channels/" + channelId + "/messages/" + ids[99], {}, u.token).status, 204);

  const QString base = "/channels/" + channelId + "/messages";
  // Without a limit the newest 50 live messages come back, oldest first. From 70 to 120 there are
  // 51 numbers, and without the deleted 100 exactly 50 remain.
  const HttpResult p1 = call("GET", base, {}, u.token);
  ASSERT_EQ(p1.status, 200);
  const QStringList first = contents(p1.obj().value("messages").toArray());
  EXPECT_EQ(first.size(), 50);
  EXPECT_EQ(first.first(), "70");
  EXPECT_EQ(first.last(), "120");
  EXPECT_FALSE(first.contains("100"));
  EXPECT_TRUE(p1.obj().value("hasMore").toBool());
  EXPECT_EQ(p1.obj().value("oldestId").toString(), ids[69]);
  // Posted faster than the clock ticks, yet each creation time follows the one before: clients
  // place a late arrival by its time.
  QString previous;
  // The times are compared as text, which relies on a format that sorts like the clock. The null
  // string that the loop starts with sorts before any non-empty text.
  for (const QJsonValue& m : p1.obj().value("messages").toArray()) {
    const QString at = m.toObject().value("createdAt").toString();
    EXPECT_LT(previous, at);
    previous = at;
  }

  // The message named by before is not part of the page: the 60 messages ahead of 70 are 10 to 69.
  // Messages 1 to 9 are still left, hence hasMore.
  const HttpResult p2 = call("GET", base + "?limit=60&before=" + ids[69], {}, u.token);
  const QStringList second = contents(p2.obj().value("messages").toArray());
  EXPECT_EQ(second.size(), 60);
  EXPECT_EQ(second.first(), "10");
  EXPECT_TRUE(p2.obj().value("hasMore").toBool());
  // Nine messages come before message 10, fewer than the limit of 100, so the history ends with
  // this page.
  const HttpResult p3 = call("GET", base + "?limit=100&before=" + ids[9], {}, u.token);
  EXPECT_EQ(contents(p3.obj().value("messages").toArray()).size(), 9);
  EXPECT_FALSE(p3.obj().value("hasMore").toBool());

  // ids[59] is message 60. Three messages before it, the target itself and two after it make six,
  // in the order of the history.
  const HttpResult ctx = call("GET", base + "/" + ids[59] + "/context?before=3&after=2", {}, u.token);
  ASSERT_EQ(ctx.status, 200) << ctx.raw.toStdString();
  EXPECT_EQ(contents(ctx.obj().value("messages").toArray()), (QStringList{"57", "58", "59", "60", "61", "62"}));
  EXPECT_TRUE(ctx.obj().value("hasOlder").toBool());
  EXPECT_EQ(ctx.obj().value("messageId").toString(), ids[59]);
  // Message 2 has a single predecessor, so asking for five yields one, and after=0 adds nothing
  // behind the target.
  const HttpResult edge = call("GET", base + "/" + ids[1] + "/context?before=5&after=0", {}, u.token);
  EXPECT_EQ(contents(edge.obj().value("messages").toArray()), (QStringList{"1", "2"}));
  EXPECT_FALSE(edge.obj().value("hasOlder").toBool());
}

// A send answers (and pushes) the new message from what it just stored; it must read as the history shows it.
TEST_F(MessagesTest, ASentMessageReadsAsTheHistoryShowsIt) {
  const User u = registerUser("writer");
  const auto [serverId, channelId] = makeServer(u);
  // Written straight to the table, so the comparison below covers a display name that differs from
  // the username and an avatar address.
  QSqlQuery(service_->app().db)
      .exec("UPDATE users SET display_name = 'The Writer', avatar_url = 'https://example.test/w.png' WHERE id = '" +
            u.id + "'");
  const QString base = "/channels/" + channelId + "/messages";
  const QString target = call("POST", base, {{"content", "first"}}, u.token).obj().value("id").toString();
  const QJsonObject preview{{"url", "https://example.test/page"}, {"title", "A page"}};
  // The bodies differ in what the send must do with them: trim the text, store a preview, drop a
  // preview because of suppressLinkPreview, resolve a reply target, and keep text outside ASCII,
  // including a character that takes two UTF-16 units.
  const QJsonObject sends[] = {
      {{"content", "  plain  "}},
      {{"content", "with a preview"}, {"linkPreview", preview}},
      {{"content", "a preview held back"}, {"linkPreview", preview}, {"suppressLinkPreview", true}},
      {{"content", "a reply"}, {"replyToMessageId", target}},
      {{"content", QString::fromUtf8("n\u00e4he \U0001F600")}},
  };
  for (const QJsonObject& body : sends) {
    const HttpResult sent = call("POST", base, body, u.token);
    ASSERT_EQ(sent.status, 201) << sent.raw.toStdString();
    const QString id = sent.obj().value("id").toString();
    // With before=0 and after=0 the context holds the target alone, now read back from the
    // database.
    const HttpResult shown = call("GET", base + "/" + id + "/context?before=0&after=0", {}, u.token);
    ASSERT_EQ(shown.obj().value("messages").toArray().size(), 1) << shown.raw.toStdString();
    // Whole objects are compared, so a field that is present in one answer and absent from the
    // other fails the test too. The request body is printed to tell which send it was.
    EXPECT_EQ(sent.obj(), shown.obj().value("messages").toArray()[0].toObject())
        << QJsonDocument(body).toJson().toStdString();
  }
}

// The requests go through raw, which takes the body as bytes, so broken JSON can be sent as well.
// Its paths spell out the /api prefix that the paths given to call leave out.
TEST_F(MessagesTest, BadInputGetsAClearErrorAndStoresNothing) {
  const User u = registerUser("careful");
  const auto [serverId, channelId] = makeServer(u);
  const QString path = "/api/channels/" + channelId + "/messages";
  // Has the form of an id but belongs to nothing, so the lookups must answer 404 and not complain
  // about the format.
  const QString unknown = "00000000-0000-4000-8000-000000000000";
  const int before = count("SELECT COUNT(*) FROM messages");
  // An empty code means that the code is not compared, as for the path that holds no id. The
  // content of 4001 characters is one past the limit and fails as content, whereas the body of 2
  // MiB is refused for its size with 413.
  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    QByteArray body;
    int status;
    const char* code;
  } cases[] = {
      {"malformed json", "POST", path, "{\"content\": ", 400, "request.invalid_json"},
      {"array body", "POST", path, "[1,2]", 400, "request.invalid_json"},
      {"content of wrong type", "POST", path, "{\"content\": 5}", 400, "request.validation_failed"},
      {"empty content", "POST", path, "{\"content\": \"   \"}", 400, "messages.content_required"},
      {"too long content", "POST", path, "{\"content\": \"" + QByteArray(4001, 'x') + "\"}", 400,
       "messages.content_invalid"},
      {"oversized body", "POST", path, "{\"content\": \"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}", 413,
       "request.body_too_large"},
      {"reply to unknown", "POST", path, "{\"content\": \"hi\", \"replyToMessageId\": \"" + unknown.toLatin1() + "\"}",
       404, "messages.reply_target_not_found"},
      {"attachments of wrong type", "POST", path, "{\"content\": \"hi\", \"attachments\": \"nope\"}", 400,
       "request.validation_failed"},
      {"preview with a script url", "POST", path,
       "{\"content\": \"hi\", \"linkPreview\": {\"url\": \"javascript:alert(1)\"}}", 400, "request.validation_failed"},
      {"unknown channel", "POST", "/api/channels/" + unknown + "/messages", "{\"content\": \"hi\"}", 404,
       "messages.channel_not_found"},
      {"not an id", "GET", "/api/channels/..%2F..%2Fetc/messages", "", 404, ""},
      {"unknown before", "GET", path + "?before=" + unknown, "", 404, "messages.message_not_found"},
      {"limit not a number", "GET", path + "?limit=ten", "", 400, "request.validation_failed"},
      {"unknown message edit", "PATCH", path + "/" + unknown, "{\"content\": \"x\"}", 404,
       "messages.message_not_found"},
      {"read state of unknown message", "PUT", "/api/channels/" + channelId + "/read-state",
       "{\"lastReadMessageId\": \"" + unknown.toLatin1() + "\"}", 404, "messages.message_not_found"},
      {"unknown server", "GET", "/api/servers/" + unknown, "", 404, "moderation.server_not_found"},
      {"empty server name", "POST", "/api/servers", "{\"name\": \"\"}", 400, "moderation.server_name_required"},
      {"bad member cursor", "GET", "/api/servers/" + serverId + "/members/directory?cursor=%%%", "", 400,
       "moderation.member_list_cursor_invalid"},
  };
  for (const auto& c : cases) {
    const HttpResult r = raw(c.method, c.path, c.body, u.token);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw.left(300).toStdString();
    if (*c.code) { EXPECT_EQ(r.code(), c.code) << c.name; }
    // Whatever the status, the answer must carry a text that can be shown to the user.
    EXPECT_FALSE(r.obj().value("message").toString().isEmpty()) << c.name;
  }
  // Compared with the count taken before the loop, so a refused send that still left a row behind
  // would show.
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), before);
  // The one server comes from makeServer; the attempt with an empty name must not have added a
  // second.
  EXPECT_EQ(count("SELECT COUNT(*) FROM servers"), 1);
}

TEST_F(MessagesTest, MentionsAndRepliesNotifyAndReadStatesCount) {
  const User alice = registerUser("alice");
  const User bob = registerUser("bob");
  const auto [serverId, channelId] = makeServer(alice);
  addMember(serverId, bob);
  const QString base = "/channels/" + channelId + "/messages";
  // Bob writes first for two reasons: Alice needs a message of his to reply to, and sending it
  // moves his read mark, so that just Alice's two messages are unread for him later.
  const QString bobs = call("POST", base, {{"content", "hello"}}, bob.token).obj().value("id").toString();
  const HttpResult reply =
      call("POST", base, {{"content", "hi <@" + bob.id + ">"}, {"replyToMessageId", bobs}}, alice.token);
  ASSERT_EQ(reply.status, 201);
  EXPECT_EQ(reply.obj().value("replyTo").toObject().value("authorId").toString(), bob.id);
  call("POST", base, {{"content", "and again <@" + bob.id + "> and me <@" + alice.id + ">"}}, alice.token);

  // One mention with a reply counts once; the author never notifies themself.
  const QJsonArray list = call("GET", "/notifications", {}, bob.token).obj().value("notifications").toArray();
  // Two messages by Alice give two notifications. The first message is a reply to Bob and also
  // tags him; the tag takes precedence, so it yields one user_tagged entry and no reply entry.
  EXPECT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toObject().value("type").toString(), "user_tagged");
  EXPECT_EQ(list[0].toObject().value("actor").toObject().value("id").toString(), alice.id);
  EXPECT_EQ(call("GET", "/notifications", {}, alice.token).obj().value("notifications").toArray().size(), 0);
  EXPECT_EQ(call("GET", "/notifications/unread-count", {}, bob.token).obj().value("unreadCount").toInt(), 2);
  const QJsonArray tags =
      call("GET", "/notifications/channel-tag-counts", {}, bob.token).obj().value("channelTagCounts").toArray();
  // Both tags were made in the same channel, so there is one entry with a count of 2.
  ASSERT_EQ(tags.size(), 1);
  EXPECT_EQ(tags[0].toObject().value("count").toInt(), 2);

  EXPECT_EQ(call("GET", "/channels/" + channelId + "/read-state", {}, bob.token).obj().value("unreadCount").toInt(), 2);
  // The read mark moves to Alice's first message, which leaves her second one unread: the count
  // falls from 2 to 1.
  const HttpResult put = call("PUT", "/channels/" + channelId + "/read-state",
                              {{"lastReadMessageId", reply.obj().value("id")}}, bob.token);
  EXPECT_EQ(put.obj().value("unreadCount").toInt(), 1);
  // Notifications are marked as read by their own route, apart from the read state above.
  // Afterwards the channel has no entry among the tag counts, rather than an entry of zero.
  EXPECT_EQ(
      call("POST", "/notifications/read", {{"channelId", channelId}}, bob.token).obj().value("unreadCount").toInt(), 0);
  EXPECT_EQ(
      call("GET", "/notifications/channel-tag-counts", {}, bob.token).obj().value("channelTagCounts").toArray().size(),
      0);
}

TEST_F(MessagesTest, SlashCommandsAreCheckedThenPostAsTheCaller) {
  const User u = registerUser("gamer");
  const auto [serverId, channelId] = makeServer(u);
  // Commands are chosen by id while the typed text repeats the name, so the ids are looked up by
  // name in the server's own list.
  QHash<QString, QString> ids;
  for (const QJsonValue& c : call("GET", "/servers/" + serverId + "/commands", {}, u.token).arr())
    ids.insert(c.toObject().value("name").toString(), c.toObject().value("id").toString());
  ASSERT_TRUE(ids.contains("roll") && ids.contains("me"));
  const QString path = "/channels/" + channelId + "/interactions/commands";
  // The id, the leading slash, the name and the argument are checked apart from each other:
  // "/shrug" sent with the id of roll is a name mismatch, "roll 20" lacks the slash, and "twenty"
  // or a missing argument fails validation. Accepted commands answer 200 and have an empty code.
  struct Case {
    QString commandId;
    QString rawInput;
    int status;
    const char* code;
  } cases[] = {
      {ids["roll"], "/roll 20", 200, ""},
      {ids["shrug"], "/shrug oh well", 200, ""},
      {ids["me"], "/me waves_at you", 200, ""},
      {ids["roll"], "/roll twenty", 400, "messages.command_validation_failed"},
      {ids["roll"], "/shrug", 400, "messages.command_name_mismatch"},
      {ids["roll"], "roll 20", 400, "messages.command_format_invalid"},
      {ids["me"], "/me", 400, "messages.command_validation_failed"},
      {"00000000-0000-4000-8000-000000000000", "/roll", 404, "messages.command_target_not_found"},
      {"", "/roll", 400, "messages.command_selection_required"},
  };
  for (const auto& c : cases) {
    const HttpResult r = call("POST", path, {{"commandId", c.commandId}, {"rawInput", c.rawInput}}, u.token);
    EXPECT_EQ(r.status, c.status) << c.rawInput.toStdString() << " " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.code) << c.rawInput.toStdString();
  }
  const QJsonArray messages =
      call("GET", "/channels/" + channelId + "/messages", {}, u.token).obj().value("messages").toArray();
  // Plain text, as the client draws it: no markup around the action.
  QStringList contents;
  for (const QJsonValue& m : messages) {
    contents << m.toObject().value("content").toString();
    EXPECT_EQ(m.toObject().value("authorId").toString(), u.id);
  }
  // Sorting frees the checks below from the posting order, as the texts begin with g, o and r.
  // Three messages after nine cases also show that the six refused commands posted nothing.
  contents.sort();
  ASSERT_EQ(contents.size(), 3);
  EXPECT_EQ(contents[0], "gamer waves_at you");  // the display name defaults to the username
  EXPECT_EQ(contents[1], QString::fromUtf8("oh well \u00AF\\_(\u30C4)_/\u00AF"));
  // The number rolled is left out of the comparison; the text on both sides of it is fixed.
  EXPECT_TRUE(contents[2].startsWith("rolled ") && contents[2].endsWith(" on a d20")) << contents[2].toStdString();
}

TEST_F(MessagesTest, OnlyTheAuthorEditsAndEveryViewerSeesItLive) {
  const User author = registerUser("author");
  const User viewer = registerUser("viewer");
  const auto [serverId, channelId] = makeServer(author);
  addMember(serverId, viewer);
  const QString base = "/channels/" + channelId + "/messages";
  const QString id = call("POST", base, {{"content", "first"}}, author.token).obj().value("id").toString();
  // The viewer has to be connected and in the server's group before the edit, or there would be no
  // push to look at.
  auto hub = connectHub(viewer.token);
  ASSERT_FALSE(hub->invoke("JoinServer", {serverId}).contains("error"));

  // Two refused edits come before the accepted one and must push nothing: the first MessageUpdated
  // event is the one examined below, and it has to hold the second text.
  EXPECT_EQ(call("PATCH", base + "/" + id, {{"content", "taken over"}}, viewer.token).code(),
            "messages.operation_forbidden");
  EXPECT_EQ(call("PATCH", base + "/" + id, {{"content", "  "}}, author.token).code(), "messages.content_required");
  // The spaces around the text are trimmed, while the mention keeps its raw mark in the stored
  // content.
  const HttpResult edited =
      call("PATCH", base + "/" + id, {{"content", "  second <@" + viewer.id + ">  "}}, author.token);
  ASSERT_EQ(edited.status, 200) << edited.raw.toStdString();
  EXPECT_EQ(edited.obj().value("content").toString(), "second <@" + viewer.id + ">");
  EXPECT_FALSE(edited.obj().value("editedAt").toString().isEmpty());

  // A push arrives on the hub connection apart from the HTTP answer, so the test waits for it
  // instead of looking at once.
  ASSERT_TRUE(wait_until([&] { return !hub->events("MessageUpdated").isEmpty(); }));
  const QJsonObject live = hub->events("MessageUpdated")[0].value("arguments").toArray()[0].toObject();
  EXPECT_EQ(live.value("content").toString(), "second <@" + viewer.id + ">");
  EXPECT_FALSE(live.value("editedAt").toString().isEmpty());

  ASSERT_EQ(call("DELETE", base + "/" + id, {}, author.token).status, 204);
  ASSERT_TRUE(wait_until([&] { return !hub->events("MessageDeleted").isEmpty(); }));
  // Once deleted, a message answers like an unknown one, even to its author.
  EXPECT_EQ(call("PATCH", base + "/" + id, {{"content", "too late"}}, author.token).code(),
            "messages.message_not_found");
}

TEST_F(MessagesTest, DeletingIsForTheAuthorAndThoseWhoManageMessages) {
  const User owner = registerUser("owner");
  const User moderator = registerUser("moderator");
  const User plain = registerUser("plain");
  const auto [serverId, channelId] = makeServer(owner);
  addMember(serverId, moderator);
  addMember(serverId, plain);
  // The role is created with an empty body, then named and given ManageMessages by a PATCH, and at
  // last handed to the moderator. The PUT sends the list of role ids for that member.
  const QString roleId = call("POST", "/servers/" + serverId + "/roles", {}, owner.token).obj().value("id").toString();
  ASSERT_EQ(call("PATCH", "/servers/" + serverId + "/roles/" + roleId,
                 {{"name", "mods"}, {"permissions", QJsonArray{"ManageMessages"}}}, owner.token)
                .status,
            200);
  ASSERT_EQ(call("PUT", "/servers/" + serverId + "/members/" + moderator.id + "/roles",
                 {{"roleIds", QJsonArray{roleId}}}, owner.token)
                .status,
            204);
  const QString base = "/channels/" + channelId + "/messages/";
  // C++17 does not let a lambda capture a structured binding directly, hence the named copy of
  // channelId.
  const auto post = [&, channelId = channelId](const User& u) {
    return call("POST", "/channels/" + channelId + "/messages", {{"content", "by " + u.id}}, u.token)
        .obj()
        .value("id")
        .toString();
  };
  struct Case {
    const char* name;
    const User& author;
    const User& deleter;
    int status;
  } cases[] = {
      {"the author", plain, plain, 204},
      {"another plain member", moderator, plain, 403},
      {"a member who manages messages", plain, moderator, 204},
      {"the owner", plain, owner, 204},
  };
  // A fresh message is posted for each case, so a delete that succeeded earlier cannot turn a
  // later answer into a 404.
  for (const Case& c : cases) {
    const QString id = post(c.author);
    EXPECT_EQ(call("DELETE", base + id, {}, c.deleter.token).status, c.status) << c.name;
  }
}

TEST_F(MessagesTest, ReportsAreStoredOncePerReporterAndAnswerNothing) {
  const User author = registerUser("author");
  const User reporter = registerUser("reporter");
  const User outsider = registerUser("outsider");
  const auto [serverId, channelId] = makeServer(author);
  addMember(serverId, reporter);
  const QString base = "/channels/" + channelId + "/messages/";
  const QString id = call("POST", "/channels/" + channelId + "/messages", {{"content", "rude"}}, author.token)
                         .obj()
                         .value("id")
                         .toString();
  const QString path = base + id + "/report";
  // The order matters: the first four cases must store nothing, and the blank reason must succeed
  // before the same reporter's second try can meet the 409. A reason of 501 characters is one past
  // the limit.
  struct Case {
    const char* name;
    const User& by;
    QJsonObject body;
    int status;
    const char* code;
  } cases[] = {
      {"own message", author, {{"reason", "mine"}}, 400, "messages.self_report_forbidden"},
      {"reason of wrong type", reporter, {{"reason", 5}}, 400, "request.validation_failed"},
      {"reason too long", reporter, {{"reason", QString(501, 'x')}}, 400, "messages.report_reason_too_long"},
      {"not a member", outsider, {}, 404, "messages.channel_not_found"},
      {"blank reason", reporter, {{"reason", "   "}}, 204, ""},
      {"again", reporter, {{"reason", "still rude"}}, 409, "messages.report_already_exists"},
  };
  for (const Case& c : cases) {
    const HttpResult r = call("POST", path, c.body, c.by.token);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.raw.toStdString();
    if (*c.code) { EXPECT_EQ(r.code(), c.code) << c.name; }
    if (r.status == 204) { EXPECT_TRUE(r.raw.isEmpty()) << c.name; }
  }
  // The blank reason was stored as NULL, and the refused second report did not replace it with
  // "still rude".
  EXPECT_EQ(count("SELECT COUNT(*) FROM message_reports WHERE reason IS NULL AND reporter_id = '" + reporter.id + "'"),
            1);
  // Counted without a filter, so a row left by the author's or the outsider's attempt would show
  // as well.
  EXPECT_EQ(count("SELECT COUNT(*) FROM message_reports"), 1);
  EXPECT_EQ(call("POST", base + "00000000-0000-4000-8000-000000000000/report", {}, reporter.token).code(),
            "messages.message_not_found");
}
