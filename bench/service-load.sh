#!/usr/bin/env bash
# The stand-in service under steady load: hub connections in many servers, senders at a fixed rate.
# Loopback only, bounded in count and time; prints figures and the goals they are held against.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${PARLINT_SERVICE_BIN:-${BUILD:-build}/service/parlint-service}
[ -x "$BIN" ] || { echo "service-load: $BIN is missing; build first" >&2; exit 1; }
[ -d e2e/node_modules/@microsoft/signalr ] || { echo "service-load: run scripts/setup.sh first (e2e/node_modules)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "service-load: needs the sqlite3 command to place members" >&2; exit 1; }
PARLINT_SERVICE_BIN="$BIN" exec timeout -k 10 ${LOAD_TIMEOUT:-300} node bench/service-load.mjs "$@"
