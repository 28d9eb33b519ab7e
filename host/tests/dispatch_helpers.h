#pragma once
// Helpers shared by the dispatcher and command tests.
#include "dispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace parlint::test_support {

inline QJsonValue json(const char* text) {
  return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// Runs one call and waits (processing events) for its reply.
inline CommandOutcome call(CommandDispatcher& dispatcher, const QString& name, const QJsonValue& args) {
  std::optional<CommandOutcome> outcome;
  dispatcher.dispatch(name, args, [&](const CommandOutcome& o) { outcome = o; });
  QElapsedTimer timer;
  timer.start();
  while (!outcome && timer.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return outcome.value_or(CommandOutcome::failure(QStringLiteral("<no reply>")));
}

}  // namespace parlint::test_support
