/*
 * A small HTTP server and helpers for tests that need a real peer on the local machine. Each
 * connection carries one request: onData gathers bytes until head and body are complete, stores
 * the request, asks the handler for a response and closes after sending it. All of it runs on the
 * event loop, so a test has to keep that loop turning, which waitFor does. PrivateBus starts a
 * separate D-Bus daemon and ends it with the object.
 */
#include "http_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslServer>

namespace parlint::test {

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)), server_(std::make_unique<QTcpServer>()) {
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onConnection);
}

HttpServer::HttpServer(Handler handler, const QSslConfiguration& tls) : handler_(std::move(handler)) {
  // Set up through its own type, because setSslConfiguration belongs to QSslServer and not to
  // QTcpServer.
  auto server = std::make_unique<QSslServer>();
  server->setSslConfiguration(tls);
  server_ = std::move(server);
  scheme_ = QStringLiteral("https");
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onConnection);
}

QUrl HttpServer::url(const QString& path, const QString& host) const {
  return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme_, host).arg(server_->serverPort()).arg(path));
}

void HttpServer::onConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QTcpSocket* s = server_->nextPendingConnection()) {
    s->setParent(this);
    connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }
}

void HttpServer::onData(QTcpSocket* s) {
  QByteArray& buf = buffers_[s];
  buf += s->readAll();
  const qsizetype end = buf.indexOf("\r\n\r\n");
  if (end < 0) return;
  HttpRequest req;
  const QList<QByteArray> lines = buf.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  req.method = first.value(0);
  req.path = first.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  const qsizetype length = req.headers.value("content-length", "0").toLongLong();
  // Four bytes for the blank line, then the body. With the head ending at 34 and a length of 5,
  // nothing happens until 43 bytes are there.
  if (buf.size() < end + 4 + length) return;
  req.body = buf.mid(end + 4, length);
  // Ends the life of what buf refers to; buf must not be used below.
  buffers_.remove(s);
  requests << req;
  const HttpResponse res = handler_(req);
  // The connection stays open without an answer, as a stalled server would leave it.
  if (res.hold) return;
  QByteArray out = "HTTP/1.1 " + QByteArray::number(res.status) + " X\r\nConnection: close\r\n";
  for (const auto& [k, v] : res.headers) out += k + ": " + v + "\r\n";
  // Without a length, the closing of the connection marks the end of the body.
  if (res.contentLength && res.status != 204) out += "Content-Length: " + QByteArray::number(res.body.size()) + "\r\n";
  out += "\r\n";
  if (res.status != 204) out += res.body;
  s->write(out);
  s->disconnectFromHost();
}

PrivateBus::PrivateBus() : daemon_(std::make_unique<QProcess>()) {
  daemon_->start(QStringLiteral("dbus-daemon"), {"--session", "--print-address=1", "--nofork"});
  if (daemon_->waitForStarted() && waitFor([this] { return daemon_->canReadLine(); }))
    address = QString::fromUtf8(daemon_->readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
  daemon_->kill();
  daemon_->waitForFinished();
}

// The condition is tested before the deadline, so one that already holds succeeds even with a wait
// of 0 ms.
bool waitFor(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace parlint::test
