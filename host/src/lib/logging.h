#pragma once

#include <QLoggingCategory>

// The host's diagnostic log. Warnings are off unless enabled with
// QT_LOGGING_RULES="parlint.host.warning=true": no sink is installed by default.
Q_DECLARE_LOGGING_CATEGORY(parlint_host_log)

namespace parlint {

// Start-up trace for bench/host-startup: with PARLINT_STARTUP_TRACE naming a file, each call
// appends "<wall-clock ms since the epoch> <step>" to it. Off (and free) when unset.
void trace_startup(const char* step);

}  // namespace parlint
