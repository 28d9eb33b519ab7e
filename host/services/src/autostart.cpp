/*
 * Turns start at login on and off by writing or deleting one desktop entry in the user's autostart
 * directory. The file is the only record, so is_enabled reads it again on each call.
 */
#include "parlint/services/autostart.h"

#include <QFile>
#include <QFileInfo>

namespace parlint::services {

Autostart::Autostart(DesktopApp app, QStringList arguments) : app_(std::move(app)), arguments_(std::move(arguments)) {
  if (app_.executable.isEmpty()) app_.executable = desktop_app_executable();
}

QString Autostart::entry_path() const {
  return xdg_config_home() + QStringLiteral("/autostart/") + app_.id + QStringLiteral(".desktop");
}

Status Autostart::enable() const {
  // Each argument is quoted by itself before joining, so one that contains a space stays a single
  // argument.
  QStringList exec{desktop_exec_argument(app_.executable)};
  for (const QString& a : arguments_) exec << desktop_exec_argument(a);
  QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=%1\nExec=%2\nTerminal=false\n")
                      .arg(app_.name, exec.join(u' '));
  if (!app_.icon.isEmpty()) entry += QStringLiteral("Icon=%1\n").arg(app_.icon);
  entry += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
  if (!write_text_file(entry_path(), entry)) return Failure{QStringLiteral("Otomatik başlatma açılamadı.")};
  return Done{};
}

Status Autostart::disable() const {
  const QString path = entry_path();
  // A missing entry counts as already disabled, so calling this twice succeeds.
  if (QFileInfo::exists(path) && !QFile::remove(path))
    return Failure{QStringLiteral("Otomatik başlatma kapatılamadı.")};
  return Done{};
}

Result<bool> Autostart::is_enabled() const {
  QFile f(entry_path());
  if (!f.exists()) return false;
  if (!f.open(QIODevice::ReadOnly)) return Failure{QStringLiteral("Otomatik başlatma durumu okunamadı.")};
  // An entry the user switched off in the desktop's settings stays on disk.
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QByteArray line = raw.trimmed();
    // Either line is enough to switch the entry off; an entry with neither counts as enabled.
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

}  // namespace parlint::services
