#pragma once

#include "csp.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace parlint {

// Everything fixed at build time that the host runs with.
struct AppConfig {
  ServiceOrigins origins;
  bool development = false;
  QString content_security_policy;
  QUrl start_url;              // the page the main window opens
  QStringList embedded_files;  // absolute paths of the embedded client
  QUrl updater_endpoint;
  QString updater_public_key;
};

// Throws std::exception with a readable message when a build setting is unusable.
AppConfig build_configuration();
// Builds it on a thread with an 8 MiB stack; nullopt and `error` set on failure.
std::optional<AppConfig> build_configuration_on_thread(QString& error);

// `existing` with `add` appended unless each flag is already there.
QString merge_chromium_flags(const QString& existing, const QString& add);

// Must run before the application object exists.
void prepare_process();

// The whole life of the host process; returns its exit status.
int run_host(int argc, char** argv);

}  // namespace parlint
