#include <QDir>
#include <QFile>

#include "core/db.h"
#include "test_support.h"

class HttpTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(web_.isValid());
    // The served root is a subdirectory; a file beside it must stay unreachable.
    QDir(web_.path()).mkpath("site/assets");
    write("site/index.html", "<!doctype html><title>app</title>");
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
      {"later feature", "GET", "/api/servers/x/bans", u.token, 501, "request.not_implemented"},
      {"later feature needs sign-in first", "GET", "/api/servers/x/bans", {}, 401, "auth.authentication_required"},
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
