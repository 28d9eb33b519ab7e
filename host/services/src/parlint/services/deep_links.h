#pragma once

#include "parlint/services/desktop_entry.h"
#include "parlint/services/result.h"

#include <QJsonArray>
#include <QObject>
#include <QStringList>

#include <optional>

namespace parlint::services {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";
inline constexpr const char* kDeepLinkScheme = "parlint";

// Links of the product scheme handed to the application.
class DeepLinks : public QObject {
  Q_OBJECT
 public:
  // `processArguments` as the process got them (program first).
  explicit DeepLinks(const QStringList& processArguments, QString scheme = QString::fromLatin1(kDeepLinkScheme),
                     QObject* parent = nullptr);

  // The links that started the application; nullopt when there were none.
  std::optional<QStringList> get_current() const;

  // The arguments (or bare URLs) another launch handed over through the
  // single-instance channel; emits `new_urls` when they hold links.
  void handle_arguments(const QStringList& arguments);

  // The arguments that are links of `scheme` (compared case-insensitively).
  static QStringList links_in(const QStringList& arguments, const QString& scheme);

  // Payload of the event `deep-link://new-url`.
  static QJsonArray event_payload(const QStringList& urls);

 signals:
  void new_urls(const QStringList& urls);

 private:
  QString scheme_;
  QStringList startLinks_;
};

// The desktop entry that launches `app` for links of `scheme`.
QString url_scheme_entry(const DesktopApp& app, const QString& scheme);

// Registers `scheme` with the desktop, writing only what is missing or stale: the desktop entry
// under $XDG_DATA_HOME/applications (then the optional `update-desktop-database` is run) and the
// entry as the scheme's default handler in $XDG_CONFIG_HOME/mimeapps.list. Only a file that
// cannot be written fails.
Status register_url_scheme(const DesktopApp& app, const QString& scheme, const CommandRunner& run);

}  // namespace parlint::services
