#!/usr/bin/env bash
# Runs every suite in turn and fails if any of them failed.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
status=0
run() { echo "== $*"; "$@" || { echo "!! failed: $*"; status=1; }; }
run ctest --test-dir "$BUILD" --output-on-failure
run bash -c 'cd client && npx vitest run'
run bash -c 'cd e2e && npx playwright test'
exit $status
