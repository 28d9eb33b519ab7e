#pragma once

#include "csp.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>

namespace parlint {

// Everything fixed at build time that the host runs with.
struct AppConfig {
  ServiceOrigins built_origins;  // from the build settings
  ServiceOrigins origins;        // what this run uses: the built ones, or a test run's in test builds
  bool development = false;
  QString built_content_security_policy;  // the policy written into the embedded page
  QString content_security_policy;        // the policy for `origins`
  QUrl start_url;                         // the page the main window opens
  QStringList embedded_files;             // absolute paths of the embedded client
  QUrl updater_endpoint;
  QString updater_public_key;
  std::chrono::milliseconds updater_stall_limit{60000};
};

// The service origins of this run: the built ones; in builds with PARLINT_TEST_OVERRIDES a test
// run may name its own with PARLINT_TEST_API_ORIGIN and PARLINT_TEST_WEB_ORIGIN (defaults to the
// API origin).
ServiceOrigins service_origins_for_run(const ServiceOrigins& built, const QProcessEnvironment& environment);

// The update key of this run: the built one; in builds with PARLINT_TEST_OVERRIDES a test run may
// name its own with PARLINT_TEST_UPDATER_PUBKEY.
QString updater_key_for_run(const QString& built, const QProcessEnvironment& environment);

// How long an update download may receive nothing: 60 s; in builds with PARLINT_TEST_OVERRIDES a
// test run may shorten it with PARLINT_TEST_UPDATER_STALL_MS (a positive whole number).
std::chrono::milliseconds updater_stall_limit_for_run(const QProcessEnvironment& environment);

// Throws std::exception with a readable message when a build setting is unusable.
AppConfig build_configuration(const QProcessEnvironment& environment);
// Builds it on a thread with an 8 MiB stack; nullopt and `error` set on failure.
std::optional<AppConfig> build_configuration_on_thread(QString& error);

// `existing` with `add` appended unless each flag is already there.
QString merge_chromium_flags(const QString& existing, const QString& add);

// Whether an OpenGL renderer name is a software rasteriser (no GPU behind it).
bool is_software_renderer(const QByteArray& renderer);

// Whether the device directory (/dev) shows a GPU: a DRM node or the proprietary driver's device.
bool has_gpu_device(const QString& device_root);

// Whether this machine's OpenGL is a software rasteriser. Needs the application object.
bool opengl_is_software();

// Engine and window drawing for a software OpenGL: both in plain software, not through the
// emulated OpenGL (a QT_QUICK_BACKEND the user set still wins). Before the first window.
void use_software_rendering();

// Must run before the application object exists.
void prepare_process();

// The whole life of the host process; returns its exit status.
int run_host(int argc, char** argv);

}  // namespace parlint
