#!/usr/bin/env bash
# Builds the client and prints the JavaScript loaded at start (gzip) and each chunk loaded on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd client && npm run --silent build) >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
exec node bench/bundle.mjs dist "$@"
