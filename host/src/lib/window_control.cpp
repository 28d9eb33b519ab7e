/*
 * Brings a window back to the screen or sends it away, choosing between hiding and minimising by
 * tray availability, and looks for the start argument that asks for a hidden start.
 */
#include "window_control.h"

#include "identity.h"

#include <QStringList>
#include <QSystemTrayIcon>

namespace parlint {

void show_main_window(QWidget* window) {
  if (!window) return;
  // Only the minimised bit is cleared, so a window that was maximised comes back maximised.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

AwayAction away_action(bool tray_available) { return tray_available ? AwayAction::Hide : AwayAction::Minimize; }

void send_window_away(QWidget* window, bool tray_available) {
  if (!window) return;
  if (away_action(tray_available) == AwayAction::Hide)
    window->hide();
  else
    window->showMinimized();
}

bool wants_hidden_start(const QStringList& arguments) {
  for (const QString& argument : arguments)
    if (argument == hidden_argument) return true;
  return false;
}

TrayAvailability system_tray_availability() {
  return [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

}  // namespace parlint
