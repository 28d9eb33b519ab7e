#!/usr/bin/env bash
# Host start-up (to first paint, and to a usable workspace with a saved session), its breakdown,
# and memory with a workspace of 2,000 members and a 10,000-message channel open, beside Debian's
# Chromium showing the same client. RUNS=5 IDLE_MS=3000 MEMBERS=2000 MESSAGES=10000 by default.
# PEER=off: the host alone. BASELINE=<host binary>: an earlier host build takes Chromium's place,
# interleaved, to measure a change. REQUESTS=1: every host run lists the page's requests.
# HOST_FLAGS="<engine flags>": the measured host runs with them and the baseline without.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${PARLINT_SERVICE_BIN:-${BUILD:-build}/service/parlint-service}
[ -x "$BIN" ] || { echo "host-startup: $BIN is missing; build first" >&2; exit 1; }
[ -f dist/index.html ] || { echo "host-startup: dist/ is missing; build the client first" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "host-startup: needs the sqlite3 command to seed the workspace" >&2; exit 1; }
PARLINT_SERVICE_BIN="$BIN" exec e2e/node_modules/.bin/tsx bench/host-startup.mjs "$@"
