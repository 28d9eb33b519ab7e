/*
 * Keeps the live WebSocket connections of the chat hub and carries JSON records both ways. A
 * client may first negotiate a token, then its upgrade is checked, and on_new_socket registers the
 * connection under an id. Incoming text passes through on_text to handle_record, which expects a
 * handshake first and then runs hub methods; outgoing messages go through deliver, which queues
 * for slow readers. Membership is held twice, in each connection's groups and in groups_, and both
 * sides must change together. Connections leave the tables through drop, which also keeps the
 * online count right.
 */
#include "core/hub.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDebug>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>
#include <limits>

#include "core/app.h"
#include "core/crypto.h"
#include "core/http.h"
#include "core/hub_protocol.h"

namespace {
// Ends every record on the wire, so outgoing text must carry it for the client to see where a
// record stops.
constexpr char kSep = '\x1e';
constexpr qint64 kIdleLimitMs = 60'000;
// Frames handed to a socket in one go once it has written out everything it held.
constexpr qint64 kHandOverBytes = 4'096;

QString frame_of(const QJsonObject& message) {
  return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)) + QChar(kSep);
}

// The header wins when it starts with "bearer " in any letter case; 7 is the length of that
// prefix, so "Bearer abc" yields "abc". The query parameter serves browsers, whose WebSocket API
// cannot set headers.
QString token_of(const QUrl& url, const QByteArray& authHeader) {
  if (authHeader.size() > 7 && authHeader.left(7).toLower() == "bearer ")
    return QString::fromLatin1(authHeader.mid(7).trimmed());
  return QUrlQuery(url).queryItemValue("access_token", QUrl::FullyDecoded);
}
}  // namespace

// The prefixes keep the kinds apart in the one groups_ table, so a user and a server with the same
// id never share a group.
QString server_group(const QString& id) { return "server:" + id; }
QString channel_group(const QString& id) { return "channel:" + id; }
QString conversation_group(const QString& id) { return "conversation:" + id; }
QString user_group(const QString& id) { return "user:" + id; }

// State of one socket. groups mirrors this connection's entries in groups_, so drop can clean up
// without searching every group. ws becomes null once drop has given the socket away.
struct Hub::Conn {
  QString id;
  QString userId;
  QString family;  // refresh family of the access token the connection was opened with
  std::unique_ptr<QWebSocket> ws;
  HubRecordReader reader;
  bool handshaken = false;
  QSet<QString> groups;
  qint64 lastSeen = 0;
  // A socket keeps its last write-buffer chunk for good, resident as far as a backlog filled it: frames for a
  // client that reads slower than we send wait here (text shared between recipients) instead.
  std::deque<QString> outbox;
};

Hub::Hub(App& app) : app_(app) {
  pingTimer_.setInterval(15'000);
  connect(&pingTimer_, &QTimer::timeout, this, &Hub::ping_all);
  pingTimer_.start();
}

Hub::~Hub() {
  // Cuts the signals first, so a socket closing while the members are destroyed cannot call back
  // into a half-destroyed hub.
  for (auto& c : conns_) c->ws->disconnect(this);
}

void Hub::attach(QAbstractHttpServer& server) {
  connect(&server, &QAbstractHttpServer::newWebSocketConnection, this, [this, &server] { on_new_socket(server); });
}

QJsonObject Hub::negotiate(const QString& userId) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Entries past their 60 seconds are swept on each negotiation, so tokens that were never used do
  // not pile up.
  for (auto it = pending_.begin(); it != pending_.end();) it = it->expires < now ? pending_.erase(it) : std::next(it);
  const QString token = crypto::random_token(24);
  pending_.insert(token, {userId, now + 60'000});
  return QJsonObject{
      {"negotiateVersion", 1},
      {"connectionId", crypto::random_token(16)},
      {"connectionToken", token},
      {"availableTransports",
       QJsonArray{QJsonObject{{"transport", "WebSockets"}, {"transferFormats", QJsonArray{"Text", "Binary"}}}}}};
}

// A negotiated token must belong to the same user as the access token. It is only looked up here;
// on_new_socket removes it when the socket arrives.
bool Hub::accept_upgrade(const QHttpServerRequest& req) {
  const auto session = app_.live_session(token_of(req.url(), req.value("Authorization")));
  if (!session) return false;
  const QString userId = session->userId;
  const QString id = QUrlQuery(req.url()).queryItemValue("id", QUrl::FullyDecoded);
  if (id.isEmpty()) return true;  // clients that skip negotiation
  const auto it = pending_.constFind(id);
  return it != pending_.constEnd() && it->userId == userId;
}

void Hub::on_new_socket(QAbstractHttpServer& server) {
  while (server.hasPendingWebSocketConnections()) {
    auto ws = server.nextPendingWebSocketConnection();
    if (!ws) continue;
    const QUrl url = ws->requestUrl();
    if (url.path() != "/hubs/chat") {
      ws->close(QWebSocketProtocol::CloseCodePolicyViolated, "not a hub endpoint");
      continue;
    }
    // The session is looked up again because it may have ended since the upgrade was checked, and
    // its user and family are needed below.
    const auto session = app_.live_session(token_of(url, ws->request().rawHeader("Authorization")));
    if (!session) {
      ws->close(QWebSocketProtocol::CloseCodePolicyViolated, "unauthorized");
      continue;
    }
    QString id = QUrlQuery(url).queryItemValue("id", QUrl::FullyDecoded);
    pending_.remove(id);
    // An id already in use is replaced by a random one, since inserting it would overwrite the
    // other connection's entry.
    if (id.isEmpty() || conns_.contains(id)) id = crypto::random_token(24);
    auto c = std::make_shared<Conn>();
    c->id = id;
    c->userId = session->userId;
    c->family = session->family;
    const QString userId = session->userId;
    // Starts the idle clock now, so a client that never sends anything is still given the full
    // idle limit.
    c->lastSeen = QDateTime::currentMSecsSinceEpoch();
    c->ws = std::move(ws);
    QWebSocket* sock = c->ws.get();
    // Holds the id, not the connection, so a message that arrives after drop finds nothing and is
    // ignored.
    connect(sock, &QWebSocket::textMessageReceived, this, [this, id](const QString& text) {
      if (auto it = conns_.find(id); it != conns_.end()) on_text(**it, text);
    });
    connect(sock, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray& data) {
      if (auto it = conns_.find(id); it != conns_.end()) on_text(**it, QString::fromUtf8(data));
    });
    // A write that fails closes its socket at once, maybe while a fan-out walks the very group it is in: the
    // connection leaves the hub's tables on the next turn instead, and nothing writes to it meanwhile.
    const auto gone = [this, id] { drop(id); };
    connect(sock, &QWebSocket::disconnected, this, gone, Qt::QueuedConnection);
    // Runs on every write: the connection itself, not a lookup by id.
    connect(sock, &QWebSocket::bytesWritten, this, [weak = std::weak_ptr<Conn>(c)] {
      // The pointer is weak because the connection owns the socket and the socket holds this
      // lambda; a strong one would form a cycle. Waiting for an empty write buffer keeps the
      // backlog in the outbox.
      if (const auto conn = weak.lock(); conn && conn->ws && conn->ws->bytesToWrite() == 0)
        hand_over(*conn, kHandOverBytes);
    });
    conns_.insert(id, c);
    c->groups.insert(user_group(userId));
    groups_[user_group(userId)].insert(id);
    // Reports only the step from zero to one connection: a second device of the same user raises
    // the count to 2 without a call. It runs last, so the callback finds the connection fully
    // registered.
    if (onlineCount_[userId]++ == 0 && onPresenceEdge) onPresenceEdge(userId, true);
  }
}

void Hub::on_text(Conn& c, const QString& text) {
  c.lastSeen = QDateTime::currentMSecsSinceEpoch();
  std::vector<QByteArray> records;
  if (!c.reader.feed(text.toUtf8(), records)) {
    c.ws->close(QWebSocketProtocol::CloseCodeTooMuchData, "message too large");
    return;
  }
  // Copied because handling a record may drop the connection and free c. For the same reason the
  // table is asked before open(c) touches c in the loop.
  const QString id = c.id;
  for (const QByteArray& record : records) {
    handle_record(c, record);
    if (!conns_.contains(id) || !open(c)) return;  // closed while handling
  }
}

void Hub::send_raw(Conn& c, const QJsonObject& message) { deliver(c, frame_of(message)); }

bool Hub::open(const Conn& c) { return c.ws && c.ws->state() == QAbstractSocket::ConnectedState; }

// Writes directly only when nothing is waiting in the outbox or the socket; otherwise the text
// joins the end of the queue, which keeps messages in order. A socket that is not open loses the
// message silently.
void Hub::deliver(Conn& c, const QString& text) {
  if (!open(c)) return;
  if (c.outbox.empty() && c.ws->bytesToWrite() == 0) {
    c.ws->sendTextMessage(text);
    // Out now: left to the socket's own notifier it would wait until every request read in this turn of the
    // event loop has been handled, and each message's delivery would wait for the whole batch.
    c.ws->flush();
  } else
    c.outbox.push_back(text);
}

// The budget is tested before each frame, so the last one may overshoot it: with 4,096 and frames
// of 3,000 bytes, two go out. At least one frame is sent whatever its size, so a large one cannot
// block the queue.
void Hub::hand_over(Conn& c, qint64 budget) {
  qint64 handed = 0;
  while (!c.outbox.empty() && handed < budget && open(c)) {
    handed += c.ws->sendTextMessage(c.outbox.front());
    c.outbox.pop_front();
  }
}

void Hub::handle_record(Conn& c, const QByteArray& record) {
  const HubRecord msg = parse_hub_record(record);
  // The first record must be the handshake. Group messages and pings skip the connection until
  // then, so the error reply can go straight to the socket without overtaking queued text.
  if (!c.handshaken) {
    if (msg.protocol != "json") {
      c.ws->sendTextMessage(QStringLiteral("{\"error\":\"Only the json protocol is supported.\"}") + QChar(kSep));
      c.ws->close();
      return;
    }
    c.handshaken = true;
    deliver(c, QStringLiteral("{}") + QChar(kSep));
    return;
  }
  const int type = msg.type;
  if (type == 7) {
    c.ws->close();
    return;
  }
  // Pings need no answer, as on_text has already refreshed lastSeen.
  if (type != 1) return;  // pings and anything unknown
  const QString invocationId = msg.invocationId;
  const QString target = msg.target;
  const QString connId = c.id;
  // The join and leave callbacks look the connection up by id at each call, so a method that
  // outlives its connection cannot add a dead id to a group. Both update the two sides of the
  // membership.
  HubCall call{app_, *this, c.userId,
               [this, connId](const QString& g) {
                 if (auto it = conns_.find(connId); it != conns_.end()) {
                   (*it)->groups.insert(g);
                   groups_[g].insert(connId);
                 }
               },
               [this, connId](const QString& g) {
                 if (auto it = conns_.find(connId); it != conns_.end()) (*it)->groups.remove(g);
                 if (auto git = groups_.find(g); git != groups_.end()) {
                   git->remove(connId);
                   if (git->isEmpty()) groups_.erase(git);
                 }
               }};
  QJsonObject completion{{"type", 3}, {"invocationId", invocationId}};
  try {
    // ApiError needs its own handler ahead of std::exception, because its what() holds the code
    // while the client should get the message. Other exceptions are logged, and the client sees
    // only a general text.
    const QJsonValue result = invoke_hub_method(call, target, msg.arguments);
    completion.insert("result", result);
  } catch (const HubError& e) {
    completion.insert("error", QString::fromStdString(e.what()));
  } catch (const ApiError& e) { completion.insert("error", e.message); } catch (const std::exception& e) {
    qWarning() << "hub method failed:" << target << e.what();
    completion.insert("error", QStringLiteral("An unexpected error occurred invoking '%1' on the server.").arg(target));
  }
  // Looked up again because the method may have closed this very connection, leaving c dangling.
  // An empty invocation id means the caller wants no completion.
  auto it = conns_.find(connId);
  if (it != conns_.end() && !invocationId.isEmpty()) send_raw(**it, completion);
}

void Hub::send_to_group(const QString& group, const QString& target, const QJsonArray& args, const UserFilter& filter,
                        const QString& exceptUserId) {
  const auto git = groups_.constFind(group);
  if (git == groups_.constEnd()) return;
  const QByteArray payload =
      QJsonDocument(QJsonObject{{"type", 1}, {"target", target}, {"arguments", args}}).toJson(QJsonDocument::Compact) +
      kSep;
  const QString text = QString::fromUtf8(payload);
  // Remembers the filter's verdict per user for this one call: a user with three connections is
  // checked once. The text is likewise built once for all recipients.
  QHash<QString, bool> allowed;
  for (const QString& connId : *git) {
    const auto it = conns_.constFind(connId);
    if (it == conns_.constEnd() || !(*it)->handshaken) continue;
    const QString& uid = (*it)->userId;
    if (uid == exceptUserId) continue;
    if (filter) {
      auto a = allowed.find(uid);
      if (a == allowed.end()) a = allowed.insert(uid, filter(uid));
      if (!*a) continue;
    }
    deliver(**it, text);
  }
}

void Hub::send_to_group_each(const QString& group, const QString& target, const PerUserArgs& args,
                             const UserFilter& filter) {
  const auto git = groups_.constFind(group);
  if (git == groups_.constEnd()) return;
  // Arguments differ per user, so each user's text is built once and reused for their other
  // connections. A sent record ends in the separator and is thus never empty, which leaves empty
  // text free to mean filtered out.
  QHash<QString, QString> texts;  // user -> framed record, empty when filtered out
  for (const QString& connId : *git) {
    const auto it = conns_.constFind(connId);
    if (it == conns_.constEnd() || !(*it)->handshaken) continue;
    const QString& uid = (*it)->userId;
    auto t = texts.find(uid);
    if (t == texts.end()) {
      QString text;
      if (!filter || filter(uid))
        text = QString::fromUtf8(QJsonDocument(QJsonObject{{"type", 1}, {"target", target}, {"arguments", args(uid)}})
                                     .toJson(QJsonDocument::Compact) +
                                 kSep);
      t = texts.insert(uid, text);
    }
    if (!t->isEmpty()) deliver(**it, *t);
  }
}

void Hub::send_to_user(const QString& userId, const QString& target, const QJsonArray& args) {
  send_to_group(user_group(userId), target, args);
}

// Takes all of the user's connections out of the group while leaving them open. An emptied group
// is erased, as elsewhere, so groups_ holds no leftovers.
void Hub::remove_user_from_group(const QString& userId, const QString& group) {
  auto git = groups_.find(group);
  if (git == groups_.end()) return;
  for (auto it = git->begin(); it != git->end();) {
    auto c = conns_.constFind(*it);
    if (c != conns_.constEnd() && (*c)->userId == userId) {
      (*c)->groups.remove(group);
      it = git->erase(it);
    } else {
      ++it;
    }
  }
  if (git->isEmpty()) groups_.erase(git);
}

// May run twice for one connection, for instance directly from close_conn and again from the
// queued disconnected signal; the second call finds no entry and returns, so the online count
// falls only once.
void Hub::drop(const QString& connectionId) {
  auto it = conns_.find(connectionId);
  if (it == conns_.end()) return;
  // Keeps the connection alive after its table entry is erased, since its groups and user are
  // still needed.
  std::shared_ptr<Conn> c = *it;
  conns_.erase(it);
  for (const QString& g : c->groups) {
    auto git = groups_.find(g);
    if (git == groups_.end()) continue;
    git->remove(connectionId);
    if (git->isEmpty()) groups_.erase(git);
  }
  c->ws->disconnect(this);
  // Deleted later because this may run inside one of the socket's own signals. release() also
  // nulls ws, which open() and the write handler test for.
  c->ws.release()->deleteLater();
  // Mirrors the count in on_new_socket: with two connections the first drop gives 1 and stays
  // quiet, the second gives 0 and reports the user offline.
  if (--onlineCount_[c->userId] <= 0) {
    onlineCount_.remove(c->userId);
    if (onPresenceEdge) onPresenceEdge(c->userId, false);
  }
}

// With a tick every 15 seconds and a strict comparison, a client last heard at 0 survives the tick
// at 60 seconds and goes at 75. Idle ids are collected first because drop changes conns_ during
// the walk.
void Hub::ping_all() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  QStringList idle;
  for (auto& c : conns_) {
    if (now - c->lastSeen > kIdleLimitMs)
      idle << c->id;
    else if (c->handshaken)
      send_raw(*c, QJsonObject{{"type", 6}});
  }
  for (const QString& id : idle) {
    if (auto it = conns_.find(id); it != conns_.end()) (*it)->ws->abort();
    drop(id);
  }
}

void Hub::close_conn(const QString& id, const QJsonObject& closeMessage, const QString& reason) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  // A copy of the shared pointer, so the connection outlives its removal from the table.
  auto c = *it;
  hand_over(*c, std::numeric_limits<qint64>::max());  // what was sent before the close still arrives first
  if (c->handshaken && open(*c)) c->ws->sendTextMessage(frame_of(closeMessage));
  c->ws->flush();
  c->ws->close(QWebSocketProtocol::CloseCodeGoingAway, reason);
  // close() may report the disconnect at once, and dropping hands the socket to deleteLater.
  if (c->ws) c->ws->flush();
  drop(id);
}

void Hub::close_all(bool allowReconnect) {
  // The ids are copied because close_conn removes entries from conns_.
  const auto ids = conns_.keys();
  for (const QString& id : ids)
    close_conn(id, QJsonObject{{"type", 7}, {"allowReconnect", allowReconnect}}, "service stopping");
}

void Hub::close_session(const QString& family) {
  // Without this check, an empty family would close every connection that has none.
  if (family.isEmpty()) return;
  QStringList ids;
  for (const auto& c : conns_)
    if (c->family == family) ids << c->id;
  for (const QString& id : ids)
    close_conn(id, QJsonObject{{"type", 7}, {"error", "The session has ended."}}, "session ended");
}
