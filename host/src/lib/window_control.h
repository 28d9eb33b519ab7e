#pragma once

#include <QWidget>
#include <functional>

namespace parlint {

// Unminimise, show, focus; each step is tried whatever happened before. A null window is a no-op.
void show_main_window(QWidget* window);

// Where a window goes when it should leave the screen. Without a tray host there is no way
// back from a hidden window, so it is minimised instead.
enum class AwayAction { Hide, Minimize };
AwayAction away_action(bool tray_available);
void send_window_away(QWidget* window, bool tray_available);

// Exact comparison with each argument; the program path is the first one.
bool wants_hidden_start(const QStringList& arguments);

// Whether a tray host is available right now; replaceable in tests.
using TrayAvailability = std::function<bool()>;
TrayAvailability system_tray_availability();

}  // namespace parlint
