#include "core/body_guard.h"

#include <sys/socket.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Per-connection state, a child of the socket so it goes with it.
class Watch : public QObject {
 public:
  static constexpr char kName[] = "parlint-body-guard";
  Watch(QTcpSocket* socket, const BodyGuard::LimitFor& limitFor, const std::function<bool(const QByteArray&)>& cors)
      : QObject(socket), socket_(socket), limitFor_(limitFor), cors_(cors) {
    setObjectName(kName);
    // Connected before the server's own handler, so this runs first on every readyRead.
    connect(socket, &QTcpSocket::readyRead, this, &Watch::on_ready_read);
  }

  void reset() {
    inHead_ = true;
    head_.clear();
    bodySeen_ = 0;
  }

 private:
  void on_ready_read() {
    if (refused_) {
      socket_->readAll();  // drained so the server never sees it
      return;
    }
    // The server reads everything available right after this.
    const QByteArray data = socket_->peek(socket_->bytesAvailable());
    if (inHead_) {
      head_ += data;
      const qsizetype end = head_.indexOf("\r\n\r\n");
      if (end < 0) {
        if (head_.size() > BodyGuard::kMaxHeadBytes)
          refuse(431, "request.header_too_large", "The request head is too large.", {});
        return;
      }
      parse_head(head_.left(end));
      bodySeen_ = head_.size() - (end + 4);
      inHead_ = false;
      head_.clear();
      if (declared_ > limit_) return refuse_size();
    } else {
      bodySeen_ += data.size();
    }
    if (bodySeen_ > limit_) refuse_size();
  }

  void parse_head(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QString path = QUrl(QString::fromLatin1(requestLine.value(1))).path(QUrl::FullyDecoded);
    limit_ = limitFor_(path);
    declared_ = 0;
    origin_.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-length") {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        declared_ = ok && n >= 0 ? n : std::numeric_limits<qint64>::max();  // unreadable counts as too large
      } else if (name == "origin") {
        origin_ = value;
      }
    }
  }

  void refuse_size() {
    refuse(413, "request.body_too_large", "The request body is too large.", QJsonObject{{"maxBytes", limit_}});
  }

  void refuse(int status, const char* code, const char* message, const QJsonObject& metadata) {
    refused_ = true;
    socket_->readAll();
    QJsonObject body{{"code", code}, {"message", message}};
    if (!metadata.isEmpty()) body.insert("metadata", metadata);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) +
                     (status == 413 ? " Payload Too Large" : " Request Header Fields Too Large") +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) +
                     "\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\nVary: Origin\r\n";
    if (!origin_.isEmpty() && cors_(origin_))
      out += "Access-Control-Allow-Origin: " + origin_ + "\r\nAccess-Control-Allow-Credentials: true\r\n";
    socket_->write(out + "\r\n" + json);
    // Closing at once would reset the connection while the client still sends, losing the answer: finish
    // sending, end our side, read and drop what still comes, and give up after a few seconds.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
      if (socket_->bytesToWrite() == 0) ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    });
    QTimer::singleShot(5000, socket_, [s = socket_] { s->abort(); });
  }

  QTcpSocket* socket_;
  const BodyGuard::LimitFor& limitFor_;
  const std::function<bool(const QByteArray&)>& cors_;
  bool inHead_ = true;
  bool refused_ = false;
  QByteArray head_;
  QByteArray origin_;
  qint64 limit_ = 0;
  qint64 declared_ = 0;
  qint64 bodySeen_ = 0;
};

}  // namespace

BodyGuard::BodyGuard(LimitFor limitFor, std::function<bool(const QByteArray&)> corsOrigin, QObject* parent)
    : QTcpServer(parent), limitFor_(std::move(limitFor)), corsOrigin_(std::move(corsOrigin)) {}

void BodyGuard::incomingConnection(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  // Small answers and hub frames go out at once rather than waiting on the peer's delayed acknowledgement.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  new Watch(socket, limitFor_, corsOrigin_);
  addPendingConnection(socket);
}

void BodyGuard::request_done(QTcpSocket* socket) {
  if (auto* w = socket->findChild<QObject*>(Watch::kName, Qt::FindDirectChildrenOnly)) static_cast<Watch*>(w)->reset();
}

void BodyGuard::stop_watching(QTcpSocket* socket) {
  delete socket->findChild<QObject*>(Watch::kName, Qt::FindDirectChildrenOnly);
}
