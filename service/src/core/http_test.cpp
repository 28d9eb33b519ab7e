#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include "core/db.h"
#include "test_support.h"

class HttpTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(web_.isValid());
    // The served root is a subdirectory; a file beside it must stay unreachable.
    QDir(web_.path()).mkpath("site/assets");
    write("site/index.html", "<!doctype html><head><!--parlint:csp--><title>app</title></head>");
    write("site/assets/app.js", "console.log(1)");
    write("secret.txt", "top secret");
    webRoot_ = web_.path() + "/site";
    ServiceFixture::SetUp();
  }
  void write(const QString& name, const QByteArray& content) {
    QFile f(web_.path() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
  QTemporaryDir web_;
};

TEST_F(HttpTest, RoutingErrorsAndCorsAnswerInJson) {
  const User u = registerUser("router");
  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    QString token;
    int status;
    const char* code;
  } cases[] = {
      {"unknown endpoint", "GET", "/api/nope", u.token, 404, "request.route_not_found"},
      {"wrong verb", "PUT", "/api/servers", u.token, 405, "request.method_not_allowed"},
      {"no token", "GET", "/api/servers", {}, 401, "auth.authentication_required"},
      {"later feature", "GET", "/api/conversations/x/messages/y/context", u.token, 501, "request.not_implemented"},
      {"later feature needs sign-in first",
       "GET",
       "/api/conversations/x/messages/y/context",
       {},
       401,
       "auth.authentication_required"},
      {"hub without websocket", "GET", "/hubs/chat", {}, 400, "hub.websocket_required"},
      {"negotiate without token", "POST", "/hubs/chat/negotiate", {}, 401, "auth.authentication_required"},
  };
  for (const auto& c : cases) {
    const HttpResult r = raw(c.method, c.path, {}, c.token);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.code(), c.code) << c.name;
    EXPECT_TRUE(r.header("Content-Type").startsWith("application/json")) << c.name;
  }
  const HttpResult negotiate = raw("POST", "/hubs/chat/negotiate?negotiateVersion=1", {}, u.token);
  EXPECT_EQ(negotiate.obj().value("negotiateVersion").toInt(), 1);
  EXPECT_FALSE(negotiate.obj().value("connectionToken").toString().isEmpty());

  struct Origin {
    QByteArray origin;
    bool allowed;
  } origins[] = {{"app://parlint", true},
                 {"http://127.0.0.1:5173", true},
                 {"http://localhost:8787", true},
                 {"https://evil.example", false},
                 {"http://127.0.0.1.evil.example", false}};
  for (const auto& o : origins) {
    const HttpResult pre = raw("OPTIONS", "/api/servers", {}, {},
                               {{"Origin", o.origin},
                                {"Access-Control-Request-Method", "GET"},
                                {"Access-Control-Request-Headers", "authorization, content-type"}});
    EXPECT_EQ(pre.status, 204) << o.origin.constData();
    EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), o.allowed ? o.origin : QByteArray()) << o.origin.constData();
    const HttpResult get = raw("GET", "/api/legal/catalog", {}, {}, {{"Origin", o.origin}});
    EXPECT_EQ(get.header("Access-Control-Allow-Origin"), o.allowed ? o.origin : QByteArray()) << o.origin.constData();
  }
}

TEST_F(HttpTest, WebRootServesFilesWithSpaFallbackAndStaysInside) {
  struct Case {
    const char* path;
    int status;
    const char* contains;
  } cases[] = {
      {"/", 200, "<title>app</title>"},
      {"/assets/app.js", 200, "console.log"},
      {"/channels/some/deep/link", 200, "<title>app</title>"},
      {"/missing.js", 404, "request.route_not_found"},
      {"/../secret.txt", 404, "request.route_not_found"},
      {"/assets/%2e%2e/%2e%2e/secret.txt", 404, "request.route_not_found"},
      {"/assets/..%2F..%2Fsecret.txt", 404, "request.route_not_found"},
  };
  for (const auto& c : cases) {
    const HttpResult r = raw("GET", c.path, {});
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_TRUE(r.raw.contains(c.contains)) << c.path << ": " << r.raw.left(100).toStdString();
    EXPECT_FALSE(r.raw.contains("top secret")) << c.path;
  }
}

TEST_F(HttpTest, ReopeningTheDatabaseKeepsDataAndSchemaVersion) {
  const User u = registerUser("keeper");
  makeServer(u, "Kept");
  const int version = schema_version(service_->app().db);
  EXPECT_GE(version, 1);
  start(settings_);
  EXPECT_EQ(schema_version(service_->app().db), version);
  const QJsonArray servers = call("GET", "/servers", {}, u.token).arr();
  ASSERT_EQ(servers.size(), 1);
  EXPECT_EQ(servers[0].toObject().value("name").toString(), "Kept");
}

// Statements are kept and run again: the same text nested inside itself, a statement bound short of its values, and
// a kept one after a write must each behave as a freshly prepared one would.
TEST_F(HttpTest, KeptStatementsRunLikeFreshOnes) {
  const QSqlDatabase db = service_->app().db;
  QSqlQuery(db).exec("CREATE TABLE kept_rows (n INTEGER)");
  QSqlQuery(db).exec("INSERT INTO kept_rows VALUES (1), (2), (3)");
  const QString text = "SELECT n FROM kept_rows WHERE n >= ? ORDER BY n";
  QList<qint64> pairs;
  for (int round = 0; round < 2; ++round) {  // the second round runs the kept statements
    Sql outer(db, text);
    outer.bind(2).exec();
    while (outer.next()) {
      Sql inner(db, text);
      inner.bind(outer.i(0)).exec();
      while (inner.next()) pairs << outer.i(0) * 10 + inner.i(0);
    }
  }
  EXPECT_EQ(pairs, (QList<qint64>{22, 23, 33, 22, 23, 33}));
  {
    Sql shortOfValues(db, text);
    EXPECT_THROW(shortOfValues.exec(), ApiError);
  }
  Sql(db, "INSERT INTO kept_rows VALUES (?)").bind(4).exec();
  Sql(db, "INSERT INTO kept_rows VALUES (?)").bind(5).exec();
  Sql total(db, "SELECT COUNT(*), MAX(n) FROM kept_rows WHERE n >= ?");
  total.bind(1).exec();
  ASSERT_TRUE(total.next());
  EXPECT_EQ(total.i(0), 5);
  EXPECT_EQ(total.i(1), 5);
  // One statement bound and run again takes the new values, as a plain query does.
  total.bind(5).exec();
  ASSERT_TRUE(total.next());
  EXPECT_EQ(total.i(0), 1);
}

TEST_F(HttpTest, TheLogIsCopiedIntoTheDatabaseAndStartsAgainWhileWritesGoOn) {
  const QSqlDatabase db = service_->app().db;
  QSqlQuery(db).exec("CREATE TABLE log_rows (n INTEGER, filler BLOB)");
  const QString file = dir_.path() + "/service.sqlite3";
  // Each commit adds a page or two to the log; without a checkpoint that completes, the log would only grow.
  const QByteArray filler(3'000, 'x');
  constexpr int kCommits = 3'000;
  constexpr int kBeforeTheBound = 500;
  int written = 0;
  const auto commit = [&](int count) {
    for (const int end = written + count; written < end; ++written) {
      Tx tx(db);
      Sql(db, "INSERT INTO log_rows VALUES (?, ?)").bind(written, filler).exec();
      tx.commit();
    }
  };

  // Every few hundred pages the thread is asked to copy the log into the database (here ~1,500 pages in all,
  // short of the size at which the commits copy it themselves).
  const qint64 before = QFileInfo(file).size();
  commit(kBeforeTheBound);
  EXPECT_TRUE(wait_until([&] { return QFileInfo(file).size() > before + (1 << 20); }));
  // However far behind the thread falls, the commits finish the copy and the log starts again.
  commit(kCommits - kBeforeTheBound);
  EXPECT_LT(QFileInfo(file + "-wal").size(), 10 << 20);  // the log of all those commits would be over 20 MB
  EXPECT_GT(QFileInfo(file).size(), 8 << 20);            // most of it is in the database itself
  Sql count(db, "SELECT COUNT(*), SUM(n) FROM log_rows");
  count.exec();
  ASSERT_TRUE(count.next());
  EXPECT_EQ(count.i(0), kCommits);
  EXPECT_EQ(count.i(1), qint64{kCommits} * (kCommits - 1) / 2);
}

namespace {

// Writes raw bytes on its own connection and collects what comes back until the service closes it.
struct RawConnection {
  explicit RawConnection(quint16 port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    wait_until([this] { return socket.state() == QAbstractSocket::ConnectedState; });
  }
  // Sends in slices so the service reads while we write, as a real upload does; stops once refused.
  void send(const QByteArray& data) {
    for (qsizetype at = 0; at < data.size() && answer.isEmpty(); at += 64 * 1024) {
      socket.write(data.mid(at, 64 * 1024));
      wait_until([this] { return socket.bytesToWrite() == 0 || !answer.isEmpty(); });
    }
  }
  QJsonObject json() const { return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object(); }
  QTcpSocket socket;
  QByteArray answer;
};

}  // namespace

TEST_F(HttpTest, OversizedBodiesAreRefusedBeforeTheyAreBuffered) {
  const quint16 port = service_->port();
  const qint64 apiLimit = settings_.maxBodyBytes;
  // Declared sizes over the limit are refused from the head alone; the body never needs to arrive.
  for (const char* path : {"/api/auth/login", "/storage/upload"}) {
    RawConnection c(port);
    c.send(QByteArray("POST ") + path +
           " HTTP/1.1\r\nHost: x\r\nOrigin: http://127.0.0.1:1\r\nContent-Type: application/json\r\n"
           "Content-Length: 5000000000\r\n\r\n{");
    ASSERT_TRUE(wait_until([&] { return c.answer.contains("\r\n\r\n{"); })) << path;
    EXPECT_TRUE(c.answer.startsWith("HTTP/1.1 413")) << c.answer.toStdString();
    EXPECT_TRUE(c.answer.contains("Access-Control-Allow-Origin: http://127.0.0.1:1")) << path;
    EXPECT_EQ(c.json().value("code").toString(), "request.body_too_large") << path;
    EXPECT_GE(c.json().value("metadata").toObject().value("maxBytes").toInteger(), apiLimit) << path;
  }
  // A chunked body declares nothing: it is cut off once it has streamed past the limit.
  {
    RawConnection c(port);
    QByteArray chunked = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'a') + "\r\n";
    while (chunked.size() < 3 * apiLimit) chunked += chunk;
    c.send(chunked);  // never finished: without the cap the service would wait and keep buffering
    ASSERT_TRUE(wait_until([&] { return c.answer.contains("\r\n\r\n{"); }));
    EXPECT_TRUE(c.answer.startsWith("HTTP/1.1 413")) << c.answer.left(200).toStdString();
    EXPECT_EQ(c.json().value("code").toString(), "request.body_too_large");
  }
  // Requests within the limit still pass on one kept-alive connection.
  {
    RawConnection c(port);
    const QByteArray body = R"({"identifier":"nobody","password":"wrong password"})";
    const QByteArray request =
        "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    c.send(request);
    ASSERT_TRUE(wait_until([&] { return c.answer.contains("auth.invalid_credentials"); }));
    c.answer.clear();
    c.send(request);
    ASSERT_TRUE(wait_until([&] { return c.answer.contains("auth.invalid_credentials"); })) << c.answer.toStdString();
  }
}

TEST_F(HttpTest, TheWebClientCarriesTheHostsContentSecurityPolicy) {
  for (const char* path : {"/", "/channels/some/deep/link"}) {
    const HttpResult r = raw("GET", path, {});
    ASSERT_EQ(r.status, 200) << path;
    const QByteArray policy = r.header("Content-Security-Policy");
    EXPECT_TRUE(policy.contains("script-src 'self'")) << policy.toStdString();
    EXPECT_TRUE(policy.contains("frame-ancestors 'none'")) << policy.toStdString();
    EXPECT_TRUE(r.raw.contains("<meta http-equiv=\"Content-Security-Policy\"")) << r.raw.toStdString();
    EXPECT_FALSE(r.raw.contains("<!--parlint:csp-->"));
  }
  // Scripts and other files are not pages: they carry no policy of their own.
  EXPECT_TRUE(raw("GET", "/assets/app.js", {}).header("Content-Security-Policy").isEmpty());
}

TEST_F(HttpTest, NamesRefuseControlAndTextDirectionCharacters) {
  const User u = registerUser("namer");
  const auto [serverId, channelId] = makeServer(u);
  const QString category = call("POST", "/servers/" + serverId + "/channels/categories", {{"name", "Cat"}}, u.token)
                               .obj()
                               .value("id")
                               .toString();
  // Each way a name is set, with the field it goes in.
  struct Target {
    const char* method;
    QString path;
    const char* field;
    int okStatus;
  } targets[] = {
      {"PATCH", "/users/me", "displayName", 200},
      {"POST", "/servers", "name", 201},
      {"PATCH", "/servers/" + serverId, "name", 200},
      {"POST", "/servers/" + serverId + "/channels", "name", 201},
      {"PATCH", "/servers/" + serverId + "/channels/" + channelId, "name", 200},
      {"PATCH", "/servers/" + serverId + "/channels/categories/" + category, "name", 200},
  };
  const QString refused[] = {
      QStringLiteral("nul\u0000here"), "bell\u0007",     "tab\tname", "del\u007f", "c1\u0085mid", "\u202Egnp.exe",
      "iso\u2066late\u2069",           "line\u2028break"};
  const QString kept[] = {"Çağrı İşıklı", "Kanal 🎉", "👩‍💻 dev", "ありがとう"};
  for (const auto& t : targets) {
    for (const QString& name : refused) {
      const HttpResult r = call(t.method, t.path, {{t.field, name}}, u.token);
      EXPECT_EQ(r.status, 400) << t.path.toStdString() << " " << name.toStdString();
      EXPECT_EQ(r.code(), "request.validation_failed") << r.raw.toStdString();
    }
    for (const QString& name : kept) {
      const HttpResult r = call(t.method, t.path, {{t.field, name}}, u.token);
      EXPECT_EQ(r.status, t.okStatus) << t.path.toStdString() << " " << name.toStdString() << r.raw.toStdString();
    }
  }
  const HttpResult reg = call("POST", "/auth/register",
                              {{"username", "spoof"},
                               {"email", "spoof@example.test"},
                               {"password", "correct horse"},
                               {"displayName", "admin\u202E"},
                               {"acceptedLegalDocuments", requiredDocuments()}});
  EXPECT_EQ(reg.status, 400);
  EXPECT_EQ(reg.obj().value("metadata").toObject().value("field").toString(), "displayName");
}

TEST(TimeText, MatchesQtsOwnIsoForm) {
  for (const char* at : {"1970-01-01T00:00:00.000Z", "1970-01-01T00:00:00.001Z", "2024-02-29T23:59:59.999Z",
                         "2026-12-16T09:20:09.630Z", "0001-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z"}) {
    const QDateTime t = QDateTime::fromString(at, Qt::ISODateWithMs);
    ASSERT_TRUE(t.isValid()) << at;
    EXPECT_EQ(iso_utc(t.toMSecsSinceEpoch()), t.toUTC().toString(Qt::ISODateWithMs)) << at;
    EXPECT_EQ(iso_utc(t.toMSecsSinceEpoch()), QString(at));
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  EXPECT_EQ(iso_utc(now), QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODateWithMs));
}
