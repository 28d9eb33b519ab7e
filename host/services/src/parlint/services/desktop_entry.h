#pragma once

#include "parlint/services/result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace parlint::services {

// How the application presents itself to the desktop.
struct DesktopApp {
  QString id = QStringLiteral("com.dorn.parlint.beta");  // desktop file id without ".desktop"
  QString name = QStringLiteral("Parlint");
  QString executable;  // absolute path; see desktop_app_executable()
  QString icon;        // icon name or absolute path, optional
};

// The program the desktop should launch: the AppImage when running from one,
// else this process's executable.
QString desktop_app_executable();

// One Exec argument, quoted and escaped for a desktop entry's Exec key.
QString desktop_exec_argument(const QString& argument);

// $XDG_CONFIG_HOME / $XDG_DATA_HOME, or their defaults under $HOME.
QString xdg_config_home();
QString xdg_data_home();

// Writes `content` to `path` atomically, creating its folder.
bool write_text_file(const QString& path, const QString& content);

// Runs a desktop helper program; false when it is missing or fails.
using CommandRunner = std::function<bool(const QString& program, const QStringList& arguments)>;
CommandRunner system_command_runner();

}  // namespace parlint::services
