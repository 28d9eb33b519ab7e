#pragma once

#include "dispatcher.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>

namespace parlint {

// Platform operations the main window's page may call, as "service:operation".
// "service:*" grants every operation of a service.
const QSet<QString>& main_window_permissions();
bool is_operation_allowed(const QString& operation, const QSet<QString>& allowed = main_window_permissions());

// Platform services the page calls directly. Every call passes the allowlist first;
// an operation outside it is refused by name, whether or not a handler exists.
class PlatformOperations {
 public:
  using Handler = std::function<CommandOutcome(const QJsonObject& args)>;

  explicit PlatformOperations(QSet<QString> allowed = main_window_permissions());

  void add(const QString& operation, Handler handler);
  // For operations that may wait on another process: the bridge runs them on the worker pool.
  void add_background(const QString& operation, Handler handler);
  bool runs_in_background(const QString& operation) const { return background_.contains(operation); }
  CommandOutcome call(const QString& operation, const QJsonValue& args) const;

 private:
  QSet<QString> allowed_;
  QHash<QString, Handler> handlers_;
  QSet<QString> background_;
};

}  // namespace parlint
