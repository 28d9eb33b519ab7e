#!/usr/bin/env bash
# Store cost per hub event at 1k, 10k and 100k messages in the channel, beside the same workload in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node --expose-gc bench/client-stores.mjs "$@"
