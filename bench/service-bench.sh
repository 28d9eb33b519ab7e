#!/usr/bin/env bash
# REST throughput on loopback and the fan-out time of one message to 200 hub clients. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${PARLINT_SERVICE_BIN:-${BUILD:-build}/service/parlint-service}
[ -x "$BIN" ] || { echo "service-bench: $BIN is missing; build first" >&2; exit 1; }
[ -d e2e/node_modules/@microsoft/signalr ] || { echo "service-bench: run scripts/setup.sh first (e2e/node_modules)" >&2; exit 1; }
PARLINT_SERVICE_BIN="$BIN" exec e2e/node_modules/.bin/tsx bench/service-bench.mjs "${@}"
