#include "parlint/services/deep_links.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcDeepLinks, "parlint.deeplinks")

namespace parlint::services {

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
    if (url.isValid() && !url.isRelative() && url.scheme().compare(scheme, Qt::CaseInsensitive) == 0) out << a;
  }
  return out;
}

QJsonArray DeepLinks::event_payload(const QStringList& urls) { return QJsonArray::fromStringList(urls); }

Status register_url_scheme(const DesktopApp& app, const QString& scheme, const CommandRunner& run) {
  const QString dir = xdg_data_home() + QStringLiteral("/applications");
  const QString file = app.id + QStringLiteral(".desktop");
  const QString mime = QStringLiteral("x-scheme-handler/") + scheme;
  const QString executable = app.executable.isEmpty() ? desktop_app_executable() : app.executable;
  QString entry = QStringLiteral(
                      "[Desktop Entry]\nType=Application\nVersion=1.0\nName=%1\nExec=%2 %u\nTerminal=false\n"
                      "Categories=Network;InstantMessaging;\nMimeType=%3;\n")
                      .arg(app.name, desktop_exec_argument(executable), mime);
  if (!app.icon.isEmpty()) entry += QStringLiteral("Icon=%1\n").arg(app.icon);
  if (!write_text_file(dir + u'/' + file, entry)) {
    qCWarning(lcDeepLinks).noquote() << "cannot write the desktop entry" << dir + u'/' + file;
    return Failure{QStringLiteral("Bağlantı şeması kaydedilemedi.")};
  }
  if (run) {
    if (!run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), file, mime}))
      qCWarning(lcDeepLinks).noquote() << "xdg-mime could not make" << file << "the handler of" << mime;
    if (!run(QStringLiteral("update-desktop-database"), {dir}))
      qCInfo(lcDeepLinks).noquote() << "update-desktop-database unavailable for" << dir;
  }
  return Done{};
}

}  // namespace parlint::services
