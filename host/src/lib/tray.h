#pragma once

#include "dispatcher.h"
#include "window_control.h"

#include <QAction>
#include <QIcon>
#include <QJsonObject>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace parlint {

inline const QString tray_action_event = QStringLiteral("parlint://tray-action");
inline const QString tray_sync_failed = QStringLiteral("Tray menüsü güncellenemedi.");
inline const std::array<QString, 4> presence_values = {QStringLiteral("online"), QStringLiteral("idle"),
                                                       QStringLiteral("dnd"), QStringLiteral("offline")};

// Handles to the parts of the tray menu that change after start-up.
struct TrayMenuState {
  QPointer<QMenu> status_menu;
  QPointer<QAction> logout;
  std::array<QPointer<QAction>, 4> presence;  // online, idle, dnd, offline
};

// Record sent with `parlint://tray-action`; presence is null for "logout".
QJsonObject tray_action_payload(const QString& kind, const std::optional<QString>& presence);

// Exactly the item of `value` ends up checked; an unknown value is logged and taken as "online".
// Returns false at the first check mark that cannot be changed.
bool set_presence_marks(const TrayMenuState& state, const QString& value);

CommandOutcome sync_tray_menu_state(const std::optional<TrayMenuState>& state, bool is_authenticated,
                                    const QString& presence_preference);

using EventEmitter = std::function<void(const QString& name, const QJsonValue& payload)>;

// The tray icon with its menu. Handlers run on the main thread.
class Tray : public QObject {
  Q_OBJECT
 public:
  Tray(QPointer<QWidget> main_window, EventEmitter emit_event, const QIcon& icon, QObject* parent = nullptr);

  const TrayMenuState& state() const { return state_; }
  QMenu& menu() { return *menu_; }
  QSystemTrayIcon& icon() { return icon_; }
  QAction* item(const QString& id) const;

  void handle_menu_item(const QString& id);
  void handle_activation(QSystemTrayIcon::ActivationReason reason);

 private:
  QPointer<QWidget> main_window_;
  EventEmitter emit_event_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon icon_;
  TrayMenuState state_;
};

}  // namespace parlint
