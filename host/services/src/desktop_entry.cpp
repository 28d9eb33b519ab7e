/*
 * Helpers for writing desktop entries: finding the executable to launch, escaping Exec arguments,
 * locating the XDG directories, writing files and running desktop tools.
 */
#include "parlint/services/desktop_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace parlint::services {

QString desktop_app_executable() {
  // Inside an AppImage the running binary lies in a temporary mount that vanishes on exit, so the
  // image's own path is used if it still exists.
  const QString appImage = qEnvironmentVariable("APPIMAGE");
  if (!appImage.isEmpty() && QFileInfo(appImage).isFile()) return appImage;
  return QCoreApplication::applicationFilePath();
}

QString desktop_exec_argument(const QString& argument) {
  // Quoting rules of the Exec key first, then the escapes of a string value.
  QString quoted = QStringLiteral("\"");
  for (QChar c : argument) {
    // a$b becomes a\$b here, and the second pass doubles the backslash to a\\$b. A percent sign is
    // doubled because Exec reads it as the start of a field code.
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  quoted += u'"';
  QString out;
  for (QChar c : quoted) {
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\t')
      out += QStringLiteral("\\t");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else
      out += c;
  }
  return out;
}

static QString xdgDir(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  // A relative value is ignored in favour of the fallback, as the XDG specification requires.
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  return QDir::homePath() + fallback;
}

QString xdg_config_home() { return xdgDir("XDG_CONFIG_HOME", QStringLiteral("/.config")); }
QString xdg_data_home() { return xdgDir("XDG_DATA_HOME", QStringLiteral("/.local/share")); }

bool write_text_file(const QString& path, const QString& content) {
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  // QSaveFile replaces the target only on commit, so a failed write keeps the old content.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray data = content.toUtf8();
  return f.write(data) == data.size() && f.commit();
}

CommandRunner system_command_runner() {
  return [](const QString& program, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return false;
    QProcess p;
    p.start(path, arguments);
    // Blocks the caller for up to ten seconds; it also returns false when the program could not
    // start.
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished(1000);
      return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };
}

}  // namespace parlint::services
