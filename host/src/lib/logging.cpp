/*
 * Defines the host's log category, silent below critical by default, and appends timestamped
 * start-up steps to a file.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(parlint_host_log, "parlint.host", QtCriticalMsg)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace parlint {

void trace_startup(const char* step) {
  // Read once, at the first call; setting the variable later has no effect.
  static const char* const path = std::getenv("PARLINT_STARTUP_TRACE");
  if (path == nullptr || *path == '\0') return;
  const auto now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "a"), &std::fclose);
  if (file) std::fprintf(file.get(), "%.3f %s\n", static_cast<double>(now) / 1000.0, step);
}

}  // namespace parlint
