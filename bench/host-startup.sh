#!/usr/bin/env bash
# Host start-up time and idle memory beside Chromium with the same client. RUNS=5 IDLE_MS=3000 by default.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/host-startup.mjs "$@"
