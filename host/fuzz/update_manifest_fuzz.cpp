// The update manifest body as the service (or anyone on the way) sends it.
#include <parlint/services/updater.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto read = parlint::services::read_update_manifest(
      body, QStringLiteral("0.1.2"), {QStringLiteral("linux-x86_64-tar"), QStringLiteral("linux-x86_64")});
  // A failure always says why.
  if (!read.ok() && read.error().isEmpty()) std::abort();
  return 0;
}
