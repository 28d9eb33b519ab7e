/*
 * Lets tests drive a running service from outside, over HTTP and the hub WebSocket, while reaching
 * into its database where the API would be a detour. SetUp starts the service, and the HTTP
 * helpers funnel through send, which turns each reply into an HttpResult. Hub tests first
 * negotiate over HTTP, then hand the connection token to HubClient, which gathers incoming records
 * in one list that its queries search. Waiting is done by running nested event loops, so a blocked
 * helper still lets sockets and timers make progress. The HTTP and database helpers need a
 * successful start, since they use the base address and service it sets.
 */
#pragma once
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/app.h"

// Runs the event loop until `done` holds or a generous safety limit passes; returns whether it held.
inline bool wait_until(const std::function<bool()>& done, int limitMs = 15'000) {
  // The condition is evaluated before the loop starts, on each poll and once more for the result,
  // so it must tolerate repeated calls.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  // With the loop as context object, a timer still pending when this function returns is dropped
  // rather than firing on a destroyed loop.
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  if (!done()) loop.exec();
  return done();
}

// A hub client speaking the JSON hub protocol as the web client does: negotiate, connect, handshake.
class HubClient {
 public:
  // Handlers are connected before the socket opens, so no early message or disconnect is missed.
  // Both waits also end on a disconnect, so a refused client can be examined through closed()
  // instead of using up the limit.
  HubClient(const QString& base, const QString& token, const QString& connectionToken) {
    QObject::connect(&ws_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      // One frame may carry several records, each ended by 0x1e: a frame of two records splits
      // into two parts, and the empty piece after the last separator is skipped.
      for (const QString& record : text.split(QChar(0x1e), Qt::SkipEmptyParts))
        records_.append(QJsonDocument::fromJson(record.toUtf8()).object());
    });
    QObject::connect(&ws_, &QWebSocket::disconnected, [this] { closed_ = true; });
    QString url = base;
    url.replace("http://", "ws://");
    ws_.open(QUrl(url + "/hubs/chat?id=" + connectionToken + "&access_token=" + token));
    wait_until([this] { return ws_.state() == QAbstractSocket::ConnectedState || closed_; });
    // The handshake must be the first record sent. Its answer is stored as an empty object, whose
    // missing type reads as 0, so invoke and events pass over it.
    send(QJsonObject{{"protocol", "json"}, {"version", 1}});
    wait_until([this] { return !records_.isEmpty() || closed_; });  // the handshake answer {}
  }
  void send(const QJsonObject& record) {
    ws_.sendTextMessage(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)) + QChar(0x1e));
  }
  // Invokes a method and waits for its completion; returns the completion record.
  QJsonObject invoke(const QString& target, const QJsonArray& args) {
    // Ids run "1", "2", "3" per client, which ties a completion to its own call even though older
    // completions stay in the list.
    const QString id = QString::number(++invocations_);
    send(QJsonObject{{"type", 1}, {"invocationId", id}, {"target", target}, {"arguments", args}});
    QJsonObject completion;
    wait_until([&] {
      for (const QJsonObject& r : records_)
        if (r.value("type").toInt() == 3 && r.value("invocationId").toString() == id) completion = r;
      // An empty result means the connection closed or the limit passed before the completion
      // arrived.
      return !completion.isEmpty() || closed_;
    });
    return completion;
  }
  // Events received so far with this target.
  QList<QJsonObject> events(const QString& target) const {
    QList<QJsonObject> out;
    // Nothing removes records, so repeated calls return earlier events again, in arrival order.
    for (const QJsonObject& r : records_)
      if (r.value("type").toInt() == 1 && r.value("target").toString() == target) out.append(r);
    return out;
  }
  const QList<QJsonObject>& records() const { return records_; }
  bool closed() const { return closed_; }

 private:
  QWebSocket ws_;
  QList<QJsonObject> records_;
  bool closed_ = false;
  int invocations_ = 0;
};

// A body that isn't JSON leaves the document null, so obj(), arr() and code() give empty values
// while raw keeps the bytes. Status stays 0 when no HTTP response arrived.
struct HttpResult {
  int status = 0;
  QByteArray raw;
  QJsonDocument doc;
  QList<QNetworkReply::RawHeaderPair> headers;
  QJsonObject obj() const { return doc.object(); }
  QJsonArray arr() const { return doc.array(); }
  QString code() const { return doc.object().value("code").toString(); }
  QByteArray header(const QByteArray& name) const {
    // Header names are matched without regard to case; the first match wins, and an absent header
    // gives an empty array.
    for (const auto& h : headers)
      if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
  }
};

// A real service on a free loopback port with its own data directory, spoken to over HTTP.
class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  // Can be called again within a test to restart with other settings; the data directory is kept,
  // so stored data carries over.
  void start(Settings s = {}) {
    // The old service is destroyed before the new one is built, so two never share the data
    // directory.
    service_.reset();
    // Port 0 lets the system pick a free port, which is why the base address is built only after
    // the start.
    s.port = 0;
    s.dataDir = dir_.path();
    s.fastPasswordHashing = true;
    if (s.webRoot.isEmpty()) s.webRoot = webRoot_;
    settings_ = s;
    service_ = std::make_unique<Service>(s);
    QString error;
    ASSERT_TRUE(service_->start(&error)) << error.toStdString();
    base_ = QStringLiteral("http://127.0.0.1:%1").arg(service_->port());
  }

  HttpResult raw(const QByteArray& method, const QString& path, const QByteArray& body, const QString& token = {},
                 const QList<QPair<QByteArray, QByteArray>>& extraHeaders = {}) {
    QNetworkRequest req(QUrl(base_ + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    // Extra headers are set last and replace earlier ones of the same name; uploadToSession relies
    // on this to swap the JSON content type for its multipart one.
    for (const auto& h : extraHeaders) req.setRawHeader(h.first, h.second);
    return send(req, method, body);
  }

  HttpResult send(const QNetworkRequest& req, const QByteArray& method, const QByteArray& body) {
    QNetworkReply* reply = nam_.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // On a timeout the reply is read as it stands, giving status 0 if no response headers had
    // come.
    QTimer::singleShot(15'000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    r.doc = QJsonDocument::fromJson(r.raw);
    r.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return r;
  }

  HttpResult call(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                  const QString& token = {}) {
    // An empty object sends no body at all rather than "{}".
    return raw(method, "/api" + path,
               body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact), token);
  }

  struct User {
    QString id;
    QString token;
    QString refresh;
  };

  User registerUser(const QString& username, const QString& password = "correct horse") {
    const HttpResult r = call("POST", "/auth/register",
                              {{"username", username},
                               {"email", username + "@example.test"},
                               {"password", password},
                               {"acceptedLegalDocuments", requiredDocuments()}});
    EXPECT_EQ(r.status, 201) << r.raw.toStdString();
    return {r.obj().value("user").toObject().value("id").toString(), r.obj().value("accessToken").toString(),
            r.obj().value("refreshToken").toString()};
  }

  QJsonArray requiredDocuments() {
    QJsonArray out;
    // Slugs and versions come from the running service's catalog, so registration accepts whatever
    // it currently requires.
    for (const QJsonValue& d : call("GET", "/legal/catalog").obj().value("documents").toArray())
      if (d.toObject().value("requiredForRegistration").toBool())
        out.append(QJsonObject{{"slug", d.toObject().value("slug")}, {"version", d.toObject().value("version")}});
    return out;
  }

  // A server owned by `owner` and its first text channel.
  std::pair<QString, QString> makeServer(const User& owner, const QString& name = "Test server") {
    const QString serverId = call("POST", "/servers", {{"name", name}}, owner.token).obj().value("id").toString();
    for (const QJsonValue& c : call("GET", "/servers/" + serverId + "/channels", {}, owner.token).arr())
      if (c.toObject().value("type").toString() == "text") return {serverId, c.toObject().value("id").toString()};
    // Without a text channel the second value is empty.
    return {serverId, {}};
  }

  // Membership without invites: tests add members straight into storage.
  void addMember(const QString& serverId, const User& u) {
    QSqlQuery q(service_->app().db);
    q.prepare("INSERT INTO members (server_id, user_id, joined_at) VALUES (?, ?, '2026-01-01T00:00:00.000Z')");
    q.addBindValue(serverId);
    q.addBindValue(u.id);
    ASSERT_TRUE(q.exec());
  }

  // Negotiates with the token: the connection token a hub connection opens with.
  QString negotiate(const QString& token) {
    const HttpResult n = raw("POST", "/hubs/chat/negotiate?negotiateVersion=1", {}, token);
    EXPECT_EQ(n.status, 200) << n.raw.toStdString();
    return n.obj().value("connectionToken").toString();
  }

  // Negotiates with the token and opens a hub connection.
  std::unique_ptr<HubClient> connectHub(const QString& token) {
    return std::make_unique<HubClient>(base_, token, negotiate(token));
  }

  // The channel's one overwrite: the server's everyone role is denied `permissions` (stored form, comma-separated).
  void denyToEveryone(const QString& serverId, const QString& channelId, const QString& permissions) {
    QSqlQuery everyone(service_->app().db);
    // The default role's id is generated per server, so it is looked up first.
    everyone.prepare("SELECT id FROM roles WHERE server_id = ? AND is_default = 1");
    everyone.addBindValue(serverId);
    ASSERT_TRUE(everyone.exec() && everyone.next());
    QSqlQuery q(service_->app().db);
    // Clears the whole table, which frees the fixed id 'ow' for reuse; a second call therefore
    // replaces the earlier overwrite even if that was for another channel.
    q.exec("DELETE FROM permission_overwrites");
    q.prepare(
        "INSERT INTO permission_overwrites (id, server_id, scope_type, scope_id, target_type, target_id, "
        "deny_permissions) VALUES ('ow', ?, 'channel', ?, 'role', ?, ?)");
    q.addBindValue(serverId);
    q.addBindValue(channelId);
    q.addBindValue(everyone.value(0).toString());
    q.addBindValue(permissions);
    ASSERT_TRUE(q.exec());
  }

  // Posts `data` as the file of an upload session's form, as the host does; returns the form post's status.
  int uploadToSession(const QJsonObject& session, const QByteArray& data, const QByteArray& type) {
    const QByteArray boundary = "----parlint-fixture-boundary";
    QByteArray body;
    const QJsonObject fields = session.value("fields").toObject();
    // The session's fields go before the file part, each as its own form part with an empty line
    // between header and value.
    for (auto it = fields.begin(); it != fields.end(); ++it)
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + it.key().toUtf8() + "\"\r\n\r\n" +
              it.value().toString().toUtf8() + "\r\n";
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\nContent-Type: " + type + "\r\n\r\n" +
            data + "\r\n--" + boundary + "--\r\n";
    // Only the path of the upload URL is used, so the post goes to this fixture's service whatever
    // host the URL names, and without a bearer token.
    return raw("POST", QUrl(session.value("uploadUrl").toString()).path(), body, {},
               {{"Content-Type", "multipart/form-data; boundary=" + boundary}})
        .status;
  }

  int count(const QString& sql) {
    QSqlQuery q(service_->app().db);
    q.exec(sql);
    // A failed query or one without rows gives -1, which keeps it distinct from a real count of 0.
    return q.next() ? q.value(0).toInt() : -1;
  }

  // Members are destroyed in reverse order, so the directory is removed only after the service
  // using it is gone.
  QTemporaryDir dir_;
  // Used by start only when the given settings name no web root.
  QString webRoot_;
  Settings settings_;
  std::unique_ptr<Service> service_;
  QString base_;
  QNetworkAccessManager nam_;
};
