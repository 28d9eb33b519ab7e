#include "logging.h"

Q_LOGGING_CATEGORY(parlint_host_log, "parlint.host", QtCriticalMsg)
