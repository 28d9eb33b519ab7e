#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace parlint {

// The arguments of a later launch from one message line (a JSON array of strings); anything
// else in the line is dropped.
QStringList decode_launch_message(const QByteArray& line);

// One process per user and profile: a later launch hands its arguments to the
// running one over a local socket and ends.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString name, QObject* parent = nullptr);

  // Socket name for this user and data directory (call after the application name is set).
  static QString default_name();

  // True when a running instance took the arguments.
  bool forward(const QStringList& arguments, int timeout_ms = 3000) const;
  // Starts listening for later launches; false when the name cannot be taken.
  bool listen();

 signals:
  void launched(const QStringList& arguments);

 private:
  void accept_connection();

  QString name_;
  QLocalServer server_;
};

}  // namespace parlint
