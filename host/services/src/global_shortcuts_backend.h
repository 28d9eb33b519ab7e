#pragma once

#include "parlint/services/global_shortcuts.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

namespace parlint::services {

// One way of holding system-wide shortcuts. Reports presses and releases
// of the shortcut registered under an id.
class ShortcutBackend : public QObject {
  Q_OBJECT
 public:
  virtual QString name() const = 0;
  virtual Status grab(int id, const ParsedShortcut& combo) = 0;
  virtual void release(int id) = 0;
  virtual int suppressedRepeats() const { return 0; }
  std::function<void(int id, bool pressed)> onEvent;
};

// nullptr with `error` set when the display cannot be opened.
std::unique_ptr<ShortcutBackend> make_x11_shortcut_backend(const QByteArray& display, QString* error);
// nullptr with `error` set when the portal offers no global shortcuts.
std::unique_ptr<ShortcutBackend> make_portal_shortcut_backend(QDBusConnection bus, QString* error);

}  // namespace parlint::services
