#pragma once
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// Listens for the HTTP server and sees every connection's bytes just before the server reads them, so a request
// whose declared Content-Length exceeds its path's limit is refused before any of its body is read, and a body
// that streams past the limit (chunked, or longer than declared) is cut off once it has. The server itself
// would buffer whole bodies first. Refused connections get a JSON error, stop being read and are closed.
class BodyGuard : public QTcpServer {
 public:
  using LimitFor = std::function<qint64(const QString& path)>;
  // `origins` says whether a refusal may carry CORS headers for the request's Origin.
  BodyGuard(LimitFor limitFor, std::function<bool(const QByteArray& origin)> corsOrigin, QObject* parent = nullptr);

  // The server dispatched a whole request on this connection: the next bytes start a new one.
  static void request_done(QTcpSocket* socket);
  // The connection became a WebSocket; its frames are the hub's business.
  static void stop_watching(QTcpSocket* socket);

  static constexpr qint64 kMaxHeadBytes = 64 * 1024;

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  LimitFor limitFor_;
  std::function<bool(const QByteArray&)> corsOrigin_;
};
