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

// Registers `scheme` with the desktop: a desktop entry with the scheme's
// MIME type under $XDG_DATA_HOME/applications, made the default handler with
// xdg-mime, and the desktop database refreshed. The helpers are optional: a
// missing or failing helper is logged, only an unwritable entry fails.
Status register_url_scheme(const DesktopApp& app, const QString& scheme, const CommandRunner& run);

}  // namespace parlint::services
