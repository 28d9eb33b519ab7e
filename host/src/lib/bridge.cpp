/*
 * Carries the page's calls to the host and their outcomes back, matched by call id. invoke hands
 * commands to the dispatcher, while call runs platform operations at once or in the background.
 * Both first go through parse_args, and answers leave through send.
 */
#include "bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

namespace parlint {

QString encode_json(const QJsonValue& value) {
  // QJsonDocument only takes arrays and objects; wrap and strip for scalars.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // Cuts off the array's brackets: 5 is written as "[5]" and returned as "5".
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

HostBridge::HostBridge(CommandDispatcher& commands, PlatformOperations& operations, QObject* parent)
    : QObject(parent), commands_(commands), operations_(operations) {}

void HostBridge::emit_event(const QString& name, const QJsonValue& payload) { emit event(name, encode_json(payload)); }

// On false the failure reply has already been sent, so the caller must simply return; sending
// again would answer one id twice.
bool HostBridge::parse_args(int call_id, const QString& what, const QString& args_json, QJsonValue& out) {
  if (origin_check_ && !origin_check_()) {
    send(call_id, CommandOutcome::failure(QStringLiteral("%1 refused: the page is not on the app origin").arg(what)));
    return false;
  }
  if (args_json.isEmpty()) {
    out = QJsonValue::Null;
    return true;
  }
  QJsonParseError error{};
  // The brackets let a bare scalar parse; the size check then rejects text such as "1,2", which
  // would become two elements.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + args_json.toUtf8() + "]", &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
    send(call_id, CommandOutcome::failure(QStringLiteral("invalid args for %1: not valid JSON").arg(what)));
    return false;
  }
  out = doc.array().first();
  return true;
}

void HostBridge::invoke(int call_id, const QString& command, const QString& args_json) {
  QJsonValue args;
  if (!parse_args(call_id, QStringLiteral("command `%1`").arg(command), args_json, args)) return;
  // The outcome may arrive after this bridge is destroyed; the QPointer is then null and the reply
  // is dropped.
  QPointer<HostBridge> self(this);
  commands_.dispatch(command, args, [self, call_id](const CommandOutcome& outcome) {
    if (self) self->send(call_id, outcome);
  });
}

void HostBridge::call(int call_id, const QString& operation, const QString& args_json) {
  QJsonValue args;
  if (!parse_args(call_id, operation, args_json, args)) return;
  if (operations_.runs_in_background(operation)) {
    QPointer<HostBridge> self(this);
    // operations_ is captured by reference, so it must outlive the background work.
    commands_.run_in_background(
        [&operations = operations_, operation, args] { return operations.call(operation, args); },
        [self, call_id](const CommandOutcome& outcome) {
          if (self) self->send(call_id, outcome);
        });
    return;
  }
  send(call_id, operations_.call(operation, args));
}

void HostBridge::send(int call_id, const CommandOutcome& outcome) {
  // The text is JSON on success but the bare message on failure; the ok flag tells the page which.
  emit reply(call_id, outcome.ok, outcome.ok ? encode_json(outcome.value) : outcome.error);
}

}  // namespace parlint
