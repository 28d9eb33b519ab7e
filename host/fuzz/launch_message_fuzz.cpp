// A later launch's message on the single-instance channel, and the deep links in it.
#include "single_instance.h"

#include <parlint/services/deep_links.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QStringList arguments = parlint::decode_launch_message(line);
  const QStringList links = parlint::services::DeepLinks::links_in(arguments, QStringLiteral("parlint"));
  // Links are a subset of the arguments, each a link of our scheme.
  if (links.size() > arguments.size()) std::abort();
  for (const QString& link : links)
    if (!link.startsWith(QStringLiteral("parlint:"), Qt::CaseInsensitive)) std::abort();
  (void)parlint::services::DeepLinks::event_payload(links);
  return 0;
}
