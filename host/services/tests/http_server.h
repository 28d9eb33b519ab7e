#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace parlint::test {

struct HttpRequest {
  QByteArray method;
  QByteArray path;
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
};

struct HttpResponse {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  bool contentLength = true;  // false: the body ends when the connection closes
  bool hold = false;          // never answer
};

// A small HTTP/1.1 server on 127.0.0.1 serving one request per connection.
class HttpServer : public QObject {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  explicit HttpServer(Handler handler);
  // Serves https with `tls` (certificate and key).
  HttpServer(Handler handler, const QSslConfiguration& tls);
  QUrl url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
  QList<HttpRequest> requests;

 private:
  void onConnection();
  void onData(QTcpSocket* socket);
  Handler handler_;
  std::unique_ptr<QTcpServer> server_;
  QString scheme_ = QStringLiteral("http");
  QMap<QTcpSocket*, QByteArray> buffers_;
};

// A private D-Bus bus daemon for the lifetime of the object.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  QString address;

 private:
  std::unique_ptr<QProcess> daemon_;
};

// Runs the event loop until `done` holds or the deadline passes.
bool waitFor(const std::function<bool()>& done, int ms = 10000);

}  // namespace parlint::test
