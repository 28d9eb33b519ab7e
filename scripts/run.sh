#!/usr/bin/env bash
# Starts the local stand-in service and the desktop app against it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
echo "run: the service is not built yet; starting the desktop app alone"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$BUILD/host/parlint" "$@"
