#pragma once

#include "parlint/services/result.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace parlint::services {

// A shortcut text: modifiers CommandOrControl, Alt, Shift (in this order),
// then one primary key, joined by "+", e.g. "CommandOrControl+Shift+K".
struct ParsedShortcut {
  bool control = false;  // CommandOrControl: Control on this desktop
  bool alt = false;
  bool shift = false;
  QString key;           // A-Z, 0-9, F1-F35, Space, Up, Down, Left, Right, Escape, Enter, Tab,
                         // Backspace, Delete, Home, End, PageUp, PageDown
  QString text() const;  // the canonical text
};

std::optional<ParsedShortcut> parse_shortcut(const QString& text);

enum class ShortcutState { Pressed, Released };
inline QString shortcut_state_name(ShortcutState s) {
  return s == ShortcutState::Pressed ? QStringLiteral("Pressed") : QStringLiteral("Released");
}

class ShortcutBackend;

// System-wide shortcuts: an X11 key grab, or the desktop portal on Wayland.
// Lives on the GUI thread; callbacks arrive there.
class GlobalShortcuts : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(const QString& shortcut, ShortcutState state)>;

  // Picks the backend of the running session.
  explicit GlobalShortcuts(QObject* parent = nullptr);
  // Uses the X server `display` (e.g. ":99") through its own connection.
  static std::unique_ptr<GlobalShortcuts> for_x11_display(const QString& display);
  // Uses the desktop portal reached over `bus`.
  static std::unique_ptr<GlobalShortcuts> for_portal(const QDBusConnection& bus);
  ~GlobalShortcuts() override;

  // Fails with a message when the text is not a shortcut, when the session
  // offers no global shortcuts, or when another application holds it.
  Status register_shortcut(const QString& shortcut, Callback callback);
  Status unregister_shortcut(const QString& shortcut);
  void unregister_all();
  bool is_registered(const QString& shortcut) const;

  QString backend_name() const;                                // "x11", "portal" or "none"
  QString unavailable_reason() const { return unavailable_; }  // for the log when "none"
  // Key repeats swallowed while a shortcut was held (diagnostics).
  int suppressed_repeats() const;

 private:
  explicit GlobalShortcuts(std::unique_ptr<ShortcutBackend> backend, QString unavailable, QObject* parent);
  void onBackendEvent(int id, bool pressed);

  std::unique_ptr<ShortcutBackend> backend_;
  QString unavailable_;  // why there is no backend
  struct Registration {
    int id;
    QString text;
    Callback callback;
    bool pressed = false;
  };
  QHash<QString, Registration> registrations_;  // by canonical text
  int nextId_ = 1;
};

}  // namespace parlint::services
