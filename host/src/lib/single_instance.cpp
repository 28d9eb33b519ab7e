/*
 * Lets one process own a local socket name and take over the arguments of later launches. A
 * process can try forward and, if nobody confirms, call listen to become the receiver itself. The
 * message is one line holding a JSON array of the arguments, and the answer is the line "ok".
 */
#include "single_instance.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace parlint {
namespace {
constexpr qint64 max_message = 64 * 1024;
}

// Bad JSON or anything but an array gives an empty list, and items that are not strings are
// skipped: ["a", 1, "b"] gives a and b.
QStringList decode_launch_message(const QByteArray& line) {
  const QJsonDocument doc = QJsonDocument::fromJson(line);
  QStringList arguments;
  if (doc.isArray())
    for (const QJsonValue& v : doc.array())
      if (v.isString()) arguments << v.toString();
  return arguments;
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
  // Has to be set before listen creates the socket, or it has no effect on it.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept_connection);
}

QString SingleInstance::default_name() {
  // Keyed by the data directory too: two profiles are two applications.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // The hash turns a path of any length into 16 hex digits that fit in a file name.
  const QByteArray key = QCryptographicHash::hash(data.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return QDir(dir).filePath(QStringLiteral("parlint-%1-%2.sock").arg(::getuid()).arg(QString::fromLatin1(key)));
}

// Blocks the caller. timeout_ms applies to each wait on its own, so the total can be longer.
bool SingleInstance::forward(const QStringList& arguments, int timeout_ms) const {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(timeout_ms)) return false;
  // Compact matters: indented JSON contains line breaks, and the receiver reads just one line.
  QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
  message.append('\n');
  socket.write(message);
  if (!socket.waitForBytesWritten(timeout_ms)) return false;
  // The answer tells us the arguments were taken, not just buffered by a dying process.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeout_ms)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen() {
  // Listening would silently replace a live socket, so ask first whether anyone answers.
  QLocalSocket probe;
  probe.connectToServer(name_);
  // False means either that another instance answered within 500 ms or, below, that listening
  // itself failed.
  if (probe.waitForConnected(500)) return false;
  // Whatever is left at the name belongs to an instance that is gone.
  QLocalServer::removeServer(name_);
  return server_.listen(name_);
}

void SingleInstance::accept_connection() {
  // One signal may stand for several waiting connections, so all are taken.
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    QPointer<QLocalSocket> guard(socket);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
      if (!guard) return;
      // A line can arrive in pieces, so an incomplete one stays buffered until the next readyRead.
      // More than 65536 bytes without a line end drops the connection.
      if (!guard->canReadLine()) {
        if (guard->bytesAvailable() > max_message) guard->abort();
        return;
      }
      const QStringList arguments = decode_launch_message(guard->readLine());
      // The answer goes out before launched is emitted, because the sender is blocked in forward
      // and slots may take their time.
      guard->write("ok\n");
      guard->flush();
      guard->disconnectFromServer();
      emit launched(arguments);
    });
  }
}

}  // namespace parlint
