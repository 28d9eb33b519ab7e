#pragma once

#include "dispatcher.h"
#include "permissions.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>

namespace parlint {

// Compact JSON text of any value, scalars included.
QString encode_json(const QJsonValue& value);

// The one object the page sees over the web channel. Calls carry an id that the
// reply repeats; events go to every listener of the page.
class HostBridge : public QObject {
  Q_OBJECT
 public:
  HostBridge(CommandDispatcher& commands, PlatformOperations& operations, QObject* parent = nullptr);

  // Calls are answered only while this says the page is on the app origin.
  void set_origin_check(std::function<bool()> check) { origin_check_ = std::move(check); }

  // Payload is encoded as given: every field present, absent values as null.
  void emit_event(const QString& name, const QJsonValue& payload);

  // The page listens to a signal named `event`; QObject's event handler stays reachable beside it.
  using QObject::event;

 public slots:
  void invoke(int call_id, const QString& command, const QString& args_json);
  void call(int call_id, const QString& operation, const QString& args_json);

 signals:
  void reply(int call_id, bool ok, const QString& text);
  void event(const QString& name, const QString& payload_json);

 private:
  bool parse_args(int call_id, const QString& what, const QString& args_json, QJsonValue& out);
  void send(int call_id, const CommandOutcome& outcome);

  CommandDispatcher& commands_;
  PlatformOperations& operations_;
  std::function<bool()> origin_check_;
};

}  // namespace parlint
