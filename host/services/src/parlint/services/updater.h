#pragma once

#include "parlint/services/result.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcUpdater)

namespace parlint::services {

// How the application updates itself. Built from the build's settings by
// `default_updater_config`; tests fill it by hand.
struct UpdaterConfig {
  QStringList endpoints;  // exactly one manifest address, without template variables
  QString publicKey;      // base64 text of the two-line minisign public-key file
  QString currentVersion;
  QString windowsInstallMode = QStringLiteral("passive");
  QStringList targets;  // `platforms` keys tried in order
  QString installDir;   // the application directory an install replaces
  QString executable;   // the program to launch after an install, relative to installDir
  std::chrono::milliseconds lookupTimeout{12000};
  // A download that receives no bytes for this long fails, so a stalled mirror cannot hang start-up.
  std::chrono::milliseconds stallTimeout{60000};
  // Ends this process and launches the new version; replaced in tests.
  std::function<void(const QString& program, const QStringList& arguments)> restart;
};

// {"linux-x86_64-tar", "linux-x86_64"} on this kind of build.
QStringList current_update_targets();

// The running application's configuration: manifest on the web origin,
// the application directory and executable of this process.
UpdaterConfig default_updater_config(const QString& webOrigin, const QString& publicKey, const QString& currentVersion);

struct AppUpdateInfo {
  QString version;
  QString currentVersion;
  std::optional<QString> notes;
  std::optional<QString> pubDate;
  QJsonObject toJson() const;  // version, currentVersion, notes, pubDate
};

struct AppUpdateProgressPayload {
  QString kind;  // started, progress, finished, error
  std::optional<QString> version;
  std::optional<quint64> contentLength;
  std::optional<quint64> chunkLength;
  std::optional<quint64> downloadedBytes;
  QJsonObject toJson() const;  // every field present, absent values null
};

inline constexpr const char* kUpdaterProgressEvent = "parlint://updater-progress";

// Called on the calling thread for every progress event, in order.
using UpdateProgressSink = std::function<void(const AppUpdateProgressPayload&)>;

// An RFC 3339 time rendered as "2025-11-20 9:05:00.0 +00:00:00"; nullopt when invalid.
std::optional<QString> render_pub_date(const QString& rfc3339);

// Reads a manifest body the way the update check does: the offered version when it holds a
// newer release for one of `targets`, nullopt when it offers nothing newer; a failure says why.
Result<std::optional<QString>> read_update_manifest(const QByteArray& body, const QString& currentVersion,
                                                    const QStringList& targets);

// Both block the calling thread (a worker of the pool) while they run their
// own event loop; each builds its own network client.
Result<std::optional<AppUpdateInfo>> check_for_app_update(const UpdaterConfig& config);
// On success the restart hook has been called and the caller must not answer.
Status install_app_update(const UpdaterConfig& config, const UpdateProgressSink& progress);

}  // namespace parlint::services
