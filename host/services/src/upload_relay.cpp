#include "parlint/services/upload_relay.h"

#include "transfer_internal.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

namespace parlint::services {
namespace {

constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// What the relay holds of a file at most: the page's sending waits while the storage catches up.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// A connection that has not said what it wants by then is dropped, and so is one that keeps
// sending after its answer.
constexpr int kHeadTimeoutMs = 10000;
constexpr int kLingerMs = 5000;
const QByteArray kUploadPath = QByteArrayLiteral("/upload/");

struct Ticket {
  UploadForm form;
  qint64 size = 0;
  TransferHooks hooks;
  std::shared_ptr<internal::TrackedTransfer> tracked;
  QDeadlineTimer expires;
};

// Tickets are looked up by a digest of the token, so the lookup's timing says nothing about it.
QByteArray ticket_key(const QByteArray& token) { return QCryptographicHash::hash(token, QCryptographicHash::Sha256); }

QByteArray new_token() {
  std::array<quint32, 8> words{};  // 256 bits
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words))
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray reason_phrase(int status) {
  switch (status) {
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Bad Gateway";
  }
}

}  // namespace

class RelayServer {
 public:
  RelayServer(QString pageOrigin, TransferOptions options, std::chrono::milliseconds lifetime)
      : pageOrigin_(pageOrigin.toUtf8()), options_(options), lifetime_(lifetime), context_(new QObject) {
    thread_.setObjectName(QStringLiteral("upload relay"));
    context_->moveToThread(&thread_);
  }

  ~RelayServer() {
    if (thread_.isRunning()) {
      // Connections, their replies and the listener end on their own thread.
      QMetaObject::invokeMethod(
          context_, [this] { qDeleteAll(context_->findChildren<QObject*>(Qt::FindDirectChildrenOnly)); },
          Qt::BlockingQueuedConnection);
      thread_.quit();
      thread_.wait();
    }
    delete context_;
  }

  bool listen() {
    if (port_ != 0) return true;
    thread_.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        context_,
        [this, &port] {
          auto* server = new QTcpServer(context_);
          if (!server->listen(QHostAddress::LocalHost, 0)) {
            delete server;
            return;
          }
          QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [this, server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) accept(socket);
          });
          port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (port == 0) return false;
    host_ = "127.0.0.1:" + QByteArray::number(port);
    port_ = port;
    return true;
  }

  QString origin() const { return port_ == 0 ? QString() : QStringLiteral("http://127.0.0.1:%1").arg(port_.load()); }

  Result<QString> open_ticket(const UploadForm& form, qint64 size, const TransferHooks& hooks) {
    if (port_ == 0) return Failure{QStringLiteral("Dosya depolama servisine güvenli bağlantı kurulamadı.")};
    const QByteArray token = new_token();
    Ticket ticket{form, size, hooks, std::make_shared<internal::TrackedTransfer>(hooks), QDeadlineTimer(lifetime_)};
    std::lock_guard lock(mutex_);
    for (auto it = tickets_.begin(); it != tickets_.end();) it = it->expires.hasExpired() ? tickets_.erase(it) : ++it;
    tickets_.insert(ticket_key(token), std::move(ticket));
    return origin() + QString::fromLatin1(kUploadPath + token);
  }

  // The live ticket of `token`, removed: one request per ticket, whatever comes of it.
  std::optional<Ticket> take_ticket(const QByteArray& token) {
    std::lock_guard lock(mutex_);
    auto it = tickets_.find(ticket_key(token));
    if (it == tickets_.end()) return std::nullopt;
    Ticket ticket = std::move(*it);
    tickets_.erase(it);
    if (ticket.expires.hasExpired()) return std::nullopt;
    return ticket;
  }

  bool has_ticket(const QByteArray& token) {
    std::lock_guard lock(mutex_);
    auto it = tickets_.find(ticket_key(token));
    return it != tickets_.end() && !it->expires.hasExpired();
  }

  const QByteArray& page_origin() const { return pageOrigin_; }
  const QByteArray& host() const { return host_; }
  const TransferOptions& options() const { return options_; }

 private:
  void accept(QTcpSocket* socket);

  const QByteArray pageOrigin_;
  const TransferOptions options_;
  const std::chrono::milliseconds lifetime_;
  QThread thread_;
  QObject* context_;  // lives on the relay's thread; parent of the listener and the connections
  std::atomic<quint16> port_{0};
  QByteArray host_;  // written once before port_ is set
  std::mutex mutex_;
  QHash<QByteArray, Ticket> tickets_;
};

namespace {

// One request from the page: read its head, refuse it or stream its body into the form post,
// answer with the storage's outcome and close.
class RelayConnection : public QObject {
 public:
  RelayConnection(RelayServer& server, QTcpSocket* socket, QObject* parent)
      : QObject(parent), server_(server), socket_(socket) {
    socket_->setParent(this);
    socket_->setReadBufferSize(kReadBufferBytes);
    connect(socket_, &QTcpSocket::readyRead, this, &RelayConnection::read_head);
    connect(socket_, &QTcpSocket::disconnected, this, &RelayConnection::gone);
    connect(socket_, &QTcpSocket::bytesWritten, this, &RelayConnection::close_when_written);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
      socket_->abort();
      gone();
    });
    deadline_.start(kHeadTimeoutMs);
    read_head();
  }

  ~RelayConnection() override {
    // The form post reads from the socket: it ends first, quietly.
    if (reply_) {
      reply_->disconnect(this);
      reply_->abort();
    }
    client_.reset();
  }

 private:
  void read_head() {
    if (answered_) {
      socket_->readAll();  // what the page still sends after its answer is dropped
      return;
    }
    if (headDone_) return;
    while (socket_->canReadLine()) {
      const QByteArray line = socket_->readLine(kMaxHeadBytes + 1);
      headBytes_ += line.size();
      if (headBytes_ > kMaxHeadBytes) return refuse(431);
      if (line == "\r\n" || line == "\n") {
        headDone_ = true;
        deadline_.stop();
        return handle_request();
      }
      if (requestLine_.isEmpty()) {
        requestLine_ = line.trimmed();
        continue;
      }
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) return refuse(400);
      const QByteArray name = line.left(colon).trimmed().toLower();
      if (headers_.contains(name)) return refuse(400);  // one value each: no ambiguity about which counts
      headers_.insert(name, line.mid(colon + 1).trimmed());
    }
    if (socket_->bytesAvailable() > kMaxHeadBytes - headBytes_) refuse(431);
  }

  void handle_request() {
    const QList<QByteArray> parts = requestLine_.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) return refuse(400);
    const QByteArray& method = parts[0];
    const QByteArray& target = parts[1];
    sameOrigin_ = headers_.value("origin") == server_.page_origin();
    if (!sameOrigin_ || headers_.value("host") != server_.host() || !target.startsWith(kUploadPath)) return refuse(403);
    const QByteArray token = target.mid(kUploadPath.size());

    if (method == "OPTIONS") {
      if (!server_.has_ticket(token)) return refuse(403);
      QList<QPair<QByteArray, QByteArray>> extra{{"Access-Control-Allow-Methods", "POST"},
                                                 {"Access-Control-Allow-Headers", "content-type"}};
      if (headers_.value("access-control-request-private-network") == "true")
        extra.append(qMakePair(QByteArray("Access-Control-Allow-Private-Network"), QByteArray("true")));
      return answer(204, {}, extra);
    }
    if (method != "POST") return refuse(405);
    std::optional<Ticket> ticket = server_.take_ticket(token);
    if (!ticket) return refuse(403);
    bool lengthOk = false;
    const qint64 length = headers_.value("content-length").toLongLong(&lengthOk);
    if (headers_.contains("transfer-encoding") || !lengthOk || length < 0) return refuse(400);
    if (length > ticket->size) return refuse(413);
    if (length != ticket->size) return refuse(400);
    start_upload(std::move(*ticket));
  }

  void start_upload(Ticket ticket) {
    tracked_ = std::move(ticket.tracked);
    client_ = std::make_unique<TransferClient>(ticket.form.url, server_.options());
    reply_ = internal::post_form(*client_, ticket.form, socket_, ticket.size, ticket.hooks);
    connect(reply_, &QNetworkReply::finished, this, &RelayConnection::upload_finished);
    tracked_->attach(reply_);
  }

  void upload_finished() {
    // A form post whose body device failed can report its end twice; only the first counts.
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    const Status outcome = internal::upload_outcome(reply);
    reply->disconnect(this);
    reply->deleteLater();
    tracked_.reset();
    if (outcome.ok()) return answer(204, {});
    answer(502, outcome.error().toUtf8());
  }

  void refuse(int status) {
    headDone_ = true;
    deadline_.stop();
    answer(status, reason_phrase(status));
  }

  void answer(int status, const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& extra = {}) {
    if (answered_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    answered_ = true;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason_phrase(status) +
                     "\r\nConnection: close\r\nCache-Control: no-store\r\n";
    // Only the page's own origin may read what the relay says.
    if (sameOrigin_) out += "Access-Control-Allow-Origin: " + server_.page_origin() + "\r\nVary: Origin\r\n";
    for (const auto& [name, value] : extra) out += name + ": " + value + "\r\n";
    if (!body.isEmpty()) out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket_->write(out);
    deadline_.start(kLingerMs);
    read_head();
    close_when_written();
  }

  // Closes only the sending side once the answer is out, and drains what the page still sends:
  // closing with unread bytes would reset the connection and could cost the page its answer.
  void close_when_written() {
    if (!answered_ || socket_->bytesToWrite() > 0) return;
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
  }

  // The page closed its side: an upload still running has nobody left to tell.
  void gone() {
    if (reply_) reply_->abort();
    deleteLater();
  }

  RelayServer& server_;
  QTcpSocket* socket_;  // child
  QTimer deadline_;
  QByteArray requestLine_;
  QMap<QByteArray, QByteArray> headers_;
  qsizetype headBytes_ = 0;
  bool headDone_ = false;
  bool sameOrigin_ = false;
  bool answered_ = false;
  std::shared_ptr<internal::TrackedTransfer> tracked_;
  std::unique_ptr<TransferClient> client_;
  QPointer<QNetworkReply> reply_;
};

}  // namespace

void RelayServer::accept(QTcpSocket* socket) { new RelayConnection(*this, socket, context_); }

UploadRelay::UploadRelay(QString pageOrigin, TransferOptions options, std::chrono::milliseconds ticketLifetime)
    : server_(std::make_unique<RelayServer>(std::move(pageOrigin), options, ticketLifetime)) {}

UploadRelay::~UploadRelay() = default;

bool UploadRelay::listen() { return server_->listen(); }

QString UploadRelay::origin() const { return server_->origin(); }

Result<QString> UploadRelay::open_ticket(const UploadForm& form, qint64 size, const TransferHooks& hooks) {
  return server_->open_ticket(form, size, hooks);
}

}  // namespace parlint::services
