/*
 * Picks links of one URL scheme out of command-line arguments and registers the application as the
 * desktop's handler for that scheme. Links from the process's own start are filtered once in the
 * constructor and kept for get_current, while arguments passed in later go through the same filter
 * and leave as the new_urls signal. Registration writes a desktop entry, then edits the
 * default-handler list, and rewrites either file only when its text has to change.
 */
#include "parlint/services/deep_links.h"

#include <QFile>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcDeepLinks, "parlint.deeplinks")

namespace parlint::services {

// The first argument is the program path and is skipped. startLinks_ is computed from scheme_, so
// scheme_ must be declared before it in the class.
DeepLinks::DeepLinks(const QStringList& processArguments, QString scheme, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)), startLinks_(links_in(processArguments.mid(1), scheme_)) {}

std::optional<QStringList> DeepLinks::get_current() const {
  if (startLinks_.isEmpty()) return std::nullopt;
  return startLinks_;
}

void DeepLinks::handle_arguments(const QStringList& arguments) {
  const QStringList links = links_in(arguments, scheme_);
  if (!links.isEmpty()) emit new_urls(links);
}

QStringList DeepLinks::links_in(const QStringList& arguments, const QString& scheme) {
  QStringList out;
  for (const QString& a : arguments) {
    const QUrl url(a, QUrl::StrictMode);
    // The argument is passed on as it was written, not in QUrl's normalised form.
    if (url.isValid() && !url.isRelative() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0) out << a;
  }
  return out;
}

QJsonArray DeepLinks::event_payload(const QStringList& urls) { return QJsonArray::fromStringList(urls); }

namespace {

QString read_text_file(const QString& path) {
  QFile f(path);
  // A missing or unreadable file reads as empty text, which callers treat as nothing written yet.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// `mimeapps.list` with `file` as the default application of `mime`, every other line kept;
// an empty result means it already says so.
QString with_default_handler(const QString& list, const QString& mime, const QString& file) {
  static const QString section = QStringLiteral("[Default Applications]");
  const QString wanted = mime + u'=' + file + u';';
  QStringList lines = list.split(u'\n');
  // Text ending in a newline splits into one extra empty string; left in, it would add a blank
  // line on each rewrite.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  int start = -1;
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed() == section) start = i;
  if (start < 0) {
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
    lines << section << wanted;
    return lines.join(u'\n') + u'\n';
  }
  // Ends one past the section's last non-blank line. With the header at 3, entries at 4 and 5, a
  // blank at 6 and the next header at 7, the scan stops at 7 and steps back to 6, where a new line
  // is inserted.
  int end = start + 1;
  while (end < lines.size() && !lines[end].trimmed().startsWith(u'[')) ++end;
  while (end - 1 > start && lines[end - 1].trimmed().isEmpty()) --end;
  for (int i = start + 1; i < end; ++i) {
    const QString line = lines[i].trimmed();
    if (!line.startsWith(mime + u'=')) continue;
    // Ours already when it comes first; the others stay as fallbacks.
    const QStringList handlers = line.mid(mime.size() + 1).split(u';', Qt::SkipEmptyParts);
    if (!handlers.isEmpty() && handlers.first().trimmed() == file) return {};
    // Moves our file to the front and drops its later duplicates: b;file;c becomes file;b;c.
    QStringList rest{file};
    for (const QString& h : handlers)
      if (h.trimmed() != file) rest << h.trimmed();
    lines[i] = mime + u'=' + rest.join(u';') + u';';
    return lines.join(u'\n') + u'\n';
  }
  lines.insert(end, wanted);  // after the section's last line
  return lines.join(u'\n') + u'\n';
}

}  // namespace

QString url_scheme_entry(const DesktopApp& app, const QString& scheme) {
  const QString executable = app.executable.isEmpty() ? desktop_app_executable() : app.executable;
  // The %u is not a numbered marker, so arg() leaves it in place for the desktop to replace with
  // the opened link.
  QString entry = QStringLiteral(
                      "[Desktop Entry]\nType=Application\nVersion=1.0\nName=%1\nExec=%2 %u\nTerminal=false\n"
                      "Categories=Network;InstantMessaging;\nMimeType=x-scheme-handler/%3;\nStartupWMClass=%4\n")
                      .arg(app.name, desktop_exec_argument(executable), scheme, app.id);
  if (!app.icon.isEmpty()) entry += QStringLiteral("Icon=%1\n").arg(app.icon);
  return entry;
}

Status register_url_scheme(const DesktopApp& app, const QString& scheme, const CommandRunner& run) {
  const QString dir = xdg_data_home() + QStringLiteral("/applications");
  const QString file = app.id + QStringLiteral(".desktop");
  const QString path = dir + u'/' + file;
  const QString mime = QStringLiteral("x-scheme-handler/") + scheme;

  // Written only when missing or stale (another executable path, an older layout).
  const QString entry = url_scheme_entry(app, scheme);
  if (read_text_file(path) != entry) {
    if (!write_text_file(path, entry)) {
      qCWarning(lcDeepLinks).noquote() << "cannot write the desktop entry" << path;
      return Failure{QStringLiteral("Bağlantı şeması kaydedilemedi.")};
    }
    // Refreshing the database is optional: without a runner it is skipped, and a failure is only
    // logged.
    if (run && !run(QStringLiteral("update-desktop-database"), {dir}))
      qCInfo(lcDeepLinks).noquote() << "update-desktop-database unavailable for" << dir;
  }

  // The default handler, in the user's mimeapps.list as every desktop reads it.
  const QString list_path = xdg_config_home() + QStringLiteral("/mimeapps.list");
  // Runs even when the entry was current, because another application may have become the default
  // in the meantime.
  const QString list = with_default_handler(read_text_file(list_path), mime, file);
  if (!list.isEmpty() && !write_text_file(list_path, list)) {
    qCWarning(lcDeepLinks).noquote() << "cannot make" << file << "the handler of" << mime << "in" << list_path;
    return Failure{QStringLiteral("Bağlantı şeması kaydedilemedi.")};
  }
  return Done{};
}

}  // namespace parlint::services
