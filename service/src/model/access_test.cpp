/*
 * Checks access control by calling the service's routes as different users and comparing status,
 * error code and the rows left in the database. Each test builds its own users and servers with
 * makeServer and addMember, and several walk a table of cases in order, so an earlier case can
 * change what a later one meets. The last two tests also write rows with raw SQL, both on the
 * service's connection and on a second one to the same file. They ask once before each change, so
 * that an answer is already kept, and again after it.
 */
#include <QSqlDatabase>
#include <QUuid>
#include <tuple>

#include "core/db.h"
#include "model/perms.h"
#include "test_support.h"

using AccessTest = ServiceFixture;

// The stranger has a valid token but belongs to no server. Every route must answer 404, not 403,
// since a 403 would confirm that the server or channel exists.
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
  // A deletion that only sets deleted_at, or an edit, would leave the total above unchanged, so
  // this looks at the message itself.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM messages WHERE content = 'private' AND deleted_at IS NULL AND edited_at IS NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM servers WHERE name = 'Test server'"), 1);
}

// A member already sees the server, so refusals here are 403, not the 404 a stranger gets. The
// case in which the member leaves has to stay last: after it the same token belongs to a
// non-member, and the other cases would no longer give 403.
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
  // makeServer leaves a server with two channels, so 2 means that the member's POST added none and
  // the DELETE removed none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM channels"), 2);
  // The owner holds every permission and sees them listed.
  const QJsonArray perms =
      call("GET", "/servers/" + serverId, {}, owner.token).obj().value("currentUserPermissions").toArray();
  EXPECT_TRUE(perms.contains(QJsonValue("Administrator")));

  // Deleting a server takes its structure and history along and leaves other servers alone.
  const auto [otherId, otherChannel] = makeServer(owner, "Other");
  // Gives the other server a message of its own, so that the count of 1 below proves it was spared
  // and not just that one server's rows went.
  call("POST", "/channels/" + otherChannel + "/messages", {{"content", "elsewhere"}}, owner.token);
  EXPECT_EQ(call("DELETE", "/servers/" + serverId, {}, owner.token).status, 204);
  EXPECT_EQ(call("GET", "/servers/" + serverId, {}, owner.token).status, 404);
  // What is left belongs to the second server: its two channels, its one message and the owner's
  // membership. The member had already left the first server in the loop above.
  EXPECT_EQ(count("SELECT COUNT(*) FROM channels"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM members"), 1);
}

// Goes from the milder rule to the stricter one. Without SendMessages the member still reads the
// channel, with status 200; without ViewChannel the channel answers 404 and drops out of the list.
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
  // The overwrite targets everyone, but channel_permissions gives an owner all permissions before
  // it reads any overwrite.
  EXPECT_EQ(call("POST", "/channels/" + channelId + "/messages", {{"content", "y"}}, owner.token).status, 201);
}

TEST_F(AccessTest, MemberDirectoryPagesThroughEveryMemberOnce) {
  const User owner = registerUser("owner");
  const auto [serverId, channelId] = makeServer(owner);
  // The names are registered out of alphabetical order, so the sorted list expected below cannot
  // come from the order of joining.
  for (const char* name : {"dora", "carl", "eve", "bea"}) addMember(serverId, registerUser(name));
  QStringList seen;
  QString cursor;
  int pages = 0;
  // The first request has no cursor; later ones pass on the nextCursor of the reply before. An
  // empty one ends the loop, and the limit of 10 stops it if the cursor never runs out. Five
  // members at two a page give 2, 2 and 1, hence three pages.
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

// The hub asks this for every member of every message; its kept answers must follow each change to the rows behind
// them, whoever writes them.
TEST_F(AccessTest, ViewAnswersFollowEveryChangeToTheRowsBehindThem) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  // Plain variables, not a structured binding: the lambdas below capture them.
  QString serverId, channelId;
  std::tie(serverId, channelId) = makeServer(owner);
  addMember(serverId, member);
  App& app = service_->app();
  // The category is passed empty, so only overwrites on the channel itself can count.
  // user_can_view_channel refreshes the kept answers on each call, which is what lets it notice a
  // change.
  const auto canView = [&] { return user_can_view_channel(app, serverId, channelId, QString(), member.id); };
  // Statements name the server as %1, the channel as %2 and the member as %3 (ids made by the service).
  const auto run = [&](const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    const QString text = QString(sql).replace("%1", serverId).replace("%2", channelId).replace("%3", member.id);
    EXPECT_TRUE(q.exec(text)) << text.toStdString();
  };
  // A second connection to the same file, as another process writes.
  const QString otherName = QUuid::createUuid().toString();
  {
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", otherName);
    other.setDatabaseName(dir_.path() + "/service.sqlite3");
    ASSERT_TRUE(other.open());
  }
  QSqlDatabase other = QSqlDatabase::database(otherName);
  const QString overwrite =
      "INSERT INTO permission_overwrites (id, server_id, scope_type, scope_id, target_type, target_id, "
      "deny_permissions) VALUES ('ow', '%1', 'channel', '%2', ";
  // Each change takes the view away; its undo gives it back.
  struct Case {
    const char* name;
    QString change;
    QString undo;
    bool elsewhere;
  } cases[] = {
      {"member removed", "DELETE FROM members WHERE server_id = '%1' AND user_id = '%3'",
       "INSERT INTO members (server_id, user_id, joined_at) VALUES ('%1', '%3', '2026-01-01T00:00:00.000Z')", false},
      {"everyone role loses the permission",
       "UPDATE roles SET permissions = 'SendMessages' WHERE server_id = '%1' AND is_default = 1",
       "UPDATE roles SET permissions = 'ViewChannel,SendMessages' WHERE server_id = '%1' AND is_default = 1", false},
      {"channel overwrite denies everyone",
       overwrite + "'role', (SELECT id FROM roles WHERE server_id = '%1' AND is_default = 1), 'ViewChannel')",
       "DELETE FROM permission_overwrites", false},
      {"member overwrite written by another process", overwrite + "'member', '%3', 'ViewChannel')",
       "DELETE FROM permission_overwrites", true},
      {"server deleted", "DELETE FROM servers WHERE id = '%1'", "", false},
  };
  for (const auto& c : cases) {
    // Does two jobs: it proves that the last undo worked, and it makes sure a true answer is kept
    // when the change is made. Without that, the check after the change would only test a fresh
    // computation.
    ASSERT_TRUE(canView()) << c.name;
    run(c.elsewhere ? other : app.db, c.change);
    EXPECT_FALSE(canView()) << c.name;
    // The deleted server has no undo and therefore comes last, since a case after it would fail
    // its first check.
    if (!c.undo.isEmpty()) run(c.elsewhere ? other : app.db, c.undo);
  }
  // Qt warns that a connection is still in use if removeDatabase is called while a QSqlDatabase
  // handle to it exists, so the handle is dropped first.
  other = QSqlDatabase();
  QSqlDatabase::removeDatabase(otherName);

  // What was read inside a transaction that is then rolled back is not kept.
  QString serverId2, channelId2;
  std::tie(serverId2, channelId2) = makeServer(owner, "Second");
  addMember(serverId2, member);
  const auto canView2 = [&] { return user_can_view_channel(app, serverId2, channelId2, QString(), member.id); };
  ASSERT_TRUE(canView2());
  ASSERT_TRUE(app.db.transaction());
  QSqlQuery(app.db).exec(
      QStringLiteral("DELETE FROM members WHERE server_id = '%1' AND user_id = '%2'").arg(serverId2, member.id));
  // The connection sees its own uncommitted delete, so the kept true answer must already give way
  // here.
  EXPECT_FALSE(canView2());
  app.db.rollback();
  // The rollback brought the member row back. A false answer kept from inside the transaction
  // would show up here.
  EXPECT_TRUE(canView2());
}

// A send reads the sender's rights in the channel, which are kept between requests: the next send must see every
// change to the rows behind them, whether made through the service or by another process.
TEST_F(AccessTest, SendersRightsFollowEveryChangeToTheRowsBehindThem) {
  const User owner = registerUser("owner");
  const User member = registerUser("member");
  App& app = service_->app();
  QDateTime now = QDateTime::fromString("2026-03-01T12:00:00.000Z", Qt::ISODateWithMs);
  // The lambda reads now by reference, so the test moves time by assigning to now.
  // member_timed_out compares against this clock.
  app.clock = [&now] { return now; };
  const QString otherName = QUuid::createUuid().toString();
  {
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", otherName);
    other.setDatabaseName(dir_.path() + "/service.sqlite3");
    ASSERT_TRUE(other.open());
  }
  struct Server {
    QString id, channel;
  };
  // Statements name the server as %1, its channel as %2, the member as %3 and the server's everyone role as %4.
  const auto run = [&](const QString& connection, const Server& s, const QString& sql) {
    // The connection is looked up by name for each statement, so no handle stays open that would
    // hinder removeDatabase at the end.
    QSqlQuery q(QSqlDatabase::database(connection));
    const QString text =
        QString(sql)
            .replace("%1", s.id)
            .replace("%2", s.channel)
            .replace("%3", member.id)
            .replace("%4", "(SELECT id FROM roles WHERE server_id = '" + s.id + "' AND is_default = 1)");
    EXPECT_TRUE(q.exec(text)) << text.toStdString();
  };
  // These helpers return a function to be run later, because the server of a case does not exist
  // yet when the table is built. The SQL is copied into it, as the argument may be a temporary
  // that is gone by then.
  const auto here = [&](const QString& sql) {
    return [&, sql](const Server& s) { run(app.db.connectionName(), s, sql); };
  };
  const auto elsewhere = [&](const QString& sql) { return [&, sql](const Server& s) { run(otherName, s, sql); }; };
  const auto byApi = [&](QByteArray method, QString path, QJsonObject body, const User& who) {
    return [=, this, &who](const Server& s) {
      const HttpResult r = call(method, QString(path).replace("%1", s.id).replace("%3", member.id), body, who.token);
      EXPECT_EQ(r.status, 204) << r.raw.toStdString();
    };
  };
  const QString denyOn =
      "INSERT INTO permission_overwrites (id, server_id, scope_type, scope_id, target_type, "
      "target_id, deny_permissions) VALUES ";
  // The first case leaves everyone with ViewChannel only and lets the member send through the
  // Writers role alone, so taking that role away leaves a visible channel and no right to send.
  struct Case {
    const char* name;
    // Row ids such as w%1 and o%1 carry the server id, because rows of earlier cases can still be
    // in the database and plain ids would clash.
    QStringList setup;  // before the send that must pass
    std::function<void(const Server&)> change;
    // 403 where the member still sees the channel but may not send, 404 where the change takes the
    // view or the membership away.
    int status;
    const char* code;
  } cases[] = {
      {"role removed",
       {"UPDATE roles SET permissions = 'ViewChannel' WHERE id = %4",
        "INSERT INTO roles (id, server_id, name, permissions, position) VALUES ('w%1', '%1', 'Writers', "
        "'SendMessages', 1)",
        "INSERT INTO member_roles (server_id, user_id, role_id) VALUES ('%1', '%3', 'w%1')"},
       here("DELETE FROM member_roles WHERE role_id = 'w%1'"),
       403,
       "messages.send_blocked"},
      {"overwrite added",
       {},
       here(denyOn + "('o%1', '%1', 'channel', '%2', 'role', %4, 'SendMessages')"),
       403,
       "messages.send_blocked"},
      {"overwrite added by another process",
       {},
       elsewhere(denyOn + "('o%1', '%1', 'channel', '%2', 'member', '%3', 'ViewChannel')"),
       404,
       "messages.channel_not_found"},
      {"channel moved into a category that denies sending",
       {"INSERT INTO categories (id, server_id, name) VALUES ('c%1', '%1', 'Quiet')",
        denyOn + "('o%1', '%1', 'category', 'c%1', 'role', %4, 'SendMessages')"},
       here("UPDATE channels SET category_id = 'c%1' WHERE id = '%2'"),
       403,
       "messages.send_blocked"},
      {"member muted",
       {},
       here("UPDATE members SET is_text_muted = 1 WHERE server_id = '%1' AND user_id = '%3'"),
       403,
       "messages.send_blocked"},
      {"member timed out",
       {},
       byApi("PUT", "/servers/%1/members/%3/timeout", {{"durationMinutes", 10}}, owner),
       403,
       "messages.send_blocked"},
      {"member left", {}, byApi("DELETE", "/servers/%1/membership", {}, member), 404, "messages.channel_not_found"},
      {"member banned", {}, byApi("PUT", "/servers/%1/members/%3/ban", {}, owner), 404, "messages.channel_not_found"},
      {"server deleted", {}, byApi("DELETE", "/servers/%1", {}, owner), 404, "messages.channel_not_found"},
  };
  const auto send = [&](const Server& s) {
    return call("POST", "/channels/" + s.channel + "/messages", {{"content", "hi"}}, member.token);
  };
  Server timedOut;
  for (const auto& c : cases) {
    const auto [serverId, channelId] = makeServer(owner, c.name);
    addMember(serverId, member);
    const Server s{serverId, channelId};
    for (const QString& sql : c.setup) run(app.db.connectionName(), s, sql);
    // This send loads the sender's rights and leaves them kept, so the second one tests whether
    // the change is noticed.
    ASSERT_EQ(send(s).status, 201) << c.name;
    c.change(s);
    const HttpResult r = send(s);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.raw.toStdString();
    EXPECT_EQ(r.code(), c.code) << c.name;
    if (QByteArray(c.name) == "member timed out") timedOut = s;
  }
  QSqlDatabase::removeDatabase(otherName);

  // A time-out ends on the service's clock with no row written.
  now = now.addSecs(10 * 60);
  // The request asked for 10 minutes at 12:00, and now has become exactly 12:10. member_timed_out
  // holds only while the end lies after the clock, so at that moment the member can send again.
  // The kept rights store the end time, not a yes or no, which is why no row has to change.
  EXPECT_EQ(send(timedOut).status, 201);
}
