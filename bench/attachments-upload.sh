#!/usr/bin/env bash
# A 25 MiB attachment upload through the host's bridge and through the browser's form post,
# interleaved (host, browser, host, ...), against the real service: time and the host's peak
# memory over its idle memory, the memory taken in an extra untimed host upload each round.
# RUNS=5 by default. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${PARLINT_SERVICE_BIN:-${BUILD:-build}/service/parlint-service}
[ -x "$BIN" ] || { echo "attachments-upload: $BIN is missing; build the service first" >&2; exit 1; }
[ -x "${PARLINT_HOST_BIN:-${BUILD:-build}/host/parlint}" ] || { echo "attachments-upload: build the host first" >&2; exit 1; }
[ -d e2e/node_modules/@playwright/test ] || { echo "attachments-upload: run scripts/setup.sh first (e2e/node_modules)" >&2; exit 1; }
PARLINT_SERVICE_BIN="$BIN" exec e2e/node_modules/.bin/tsx bench/attachments-upload.mjs "${@}"
