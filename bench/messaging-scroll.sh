#!/usr/bin/env bash
# Opening a text channel that holds 10,000 messages, and frame times while scrolling
# through all of them once loaded, in Chromium against the real service. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${PARLINT_SERVICE_BIN:-${BUILD:-build}/service/parlint-service}
[ -x "$BIN" ] || { echo "messaging-scroll: $BIN is missing; build the service first" >&2; exit 1; }
[ -d e2e/node_modules/@playwright/test ] || { echo "messaging-scroll: run scripts/setup.sh first (e2e/node_modules)" >&2; exit 1; }
[ -d client/node_modules/vite ] || { echo "messaging-scroll: run scripts/setup.sh first (client/node_modules)" >&2; exit 1; }
PARLINT_SERVICE_BIN="$BIN" exec e2e/node_modules/.bin/tsx bench/messaging-scroll.mjs "${@}"
