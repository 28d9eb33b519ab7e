#!/usr/bin/env bash
# Message search over 100,000 stored messages: p50/p99 latency of a one-word and a three-word query. Prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${PARLINT_SERVICE_BIN:-${BUILD:-build}/service/parlint-service}
[ -x "$BIN" ] || { echo "service-search: $BIN is missing; build first" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "service-search: sqlite3 is missing (scripts/setup.sh)" >&2; exit 1; }
PARLINT_SERVICE_BIN="$BIN" exec e2e/node_modules/.bin/tsx bench/service-search.mjs "${@}"
