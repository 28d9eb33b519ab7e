#pragma once

#include <QLoggingCategory>

// The host's diagnostic log. Warnings are off unless enabled with
// QT_LOGGING_RULES="parlint.host.warning=true": no sink is installed by default.
Q_DECLARE_LOGGING_CATEGORY(parlint_host_log)
