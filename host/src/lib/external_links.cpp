/*
 * Opens web addresses in the user's browser as a detached process. open_external_url checks and
 * normalises the text, then hands it to a launcher, which by default starts the argument list from
 * browser_command with the URL appended.
 */
#include "external_links.h"

#include <QProcess>
#include <QUrl>

namespace parlint {

QStringList browser_command() {
  // Whoever sets this process's environment could already pick the browser through
  // PATH or BROWSER; this only makes the choice explicit and shell-free.
  const QString custom = qEnvironmentVariable("PARLINT_BROWSER_COMMAND");
  QStringList argv = custom.trimmed().isEmpty() ? QStringList{} : QProcess::splitCommand(custom);
  // Also covers a value that splits into no words, so that argv.first() in the launcher has
  // something to return.
  if (argv.isEmpty()) argv = {QStringLiteral("xdg-open")};
  return argv;
}

BrowserLauncher default_browser_launcher() {
  // The command is read once, when the launcher is made; later changes to the environment do not
  // reach it.
  return [argv = browser_command()](const QString& url) {
    QStringList arguments = argv.mid(1);
    arguments << url;
    return QProcess::startDetached(argv.first(), arguments);
  };
}

CommandOutcome open_url_in_default_browser(const QString& url, const BrowserLauncher& launch) {
  if (!launch || !launch(url)) return CommandOutcome::failure(QStringLiteral("Varsayılan tarayıcı başlatılamadı."));
  return CommandOutcome::success();
}

CommandOutcome open_external_url(const QString& text, const BrowserLauncher& launch) {
  QUrl url(text, QUrl::TolerantMode);
  // A bare host name without a scheme parses as a relative path and is refused here.
  if (text.trimmed().isEmpty() || !url.isValid() || url.isRelative())
    return CommandOutcome::failure(QStringLiteral("Geçersiz bağlantı."));
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
    return CommandOutcome::failure(QStringLiteral("Yalnızca http veya https bağlantıları açılabilir."));
  // "http:foo" and "https:///x" have no host to go to.
  if (url.host().isEmpty()) return CommandOutcome::failure(QStringLiteral("Geçersiz bağlantı."));
  url.setScheme(scheme);
  url.setHost(url.host().toLower());
  if (url.path().isEmpty()) url.setPath(QStringLiteral("/"));
  return open_url_in_default_browser(url.toString(QUrl::FullyEncoded), launch);
}

}  // namespace parlint
