// Update archives: every entry must stay inside the fresh tree, and a failed install leaves
// the installed tree as it was.
#include <parlint/services/app_install.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QTemporaryDir sandbox;
  if (!sandbox.isValid()) std::abort();
  const QString install = sandbox.filePath(QStringLiteral("app/current"));
  QDir().mkpath(install);
  QFile marker(install + QStringLiteral("/installed"));
  if (!marker.open(QIODevice::WriteOnly)) std::abort();
  marker.close();

  const QByteArray archive(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString error = parlint::services::install_release_archive(archive, install, QStringLiteral("bin/parlint"));
  if (!error.isEmpty() && !QFile::exists(install + QStringLiteral("/installed"))) std::abort();
  // Nothing may appear outside the application folder's parent.
  const QStringList outside = QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  if (outside != QStringList{QStringLiteral("app")}) std::abort();
  return 0;
}
