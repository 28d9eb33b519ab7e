#!/usr/bin/env bash
# Memory over time: the real host signed in to a server of 2,000 members and 10 channels, a
# message a second across the channels, a channel switch every 10 s; the host's PSS (process
# tree) every minute. MINUTES=30 by default.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${PARLINT_SERVICE_BIN:-${BUILD:-build}/service/parlint-service}
HOST=${PARLINT_HOST_BIN:-${BUILD:-build}/host/parlint}
[ -x "$BIN" ] || { echo "soak: $BIN is missing; build first" >&2; exit 1; }
[ -x "$HOST" ] || { echo "soak: $HOST is missing; build first" >&2; exit 1; }
[ -f dist/index.html ] || { echo "soak: dist/ is missing; build the client first" >&2; exit 1; }
PARLINT_SERVICE_BIN="$BIN" PARLINT_HOST_BIN="$HOST" exec e2e/node_modules/.bin/tsx bench/soak.mjs "$@"
