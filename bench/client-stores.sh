#!/usr/bin/env bash
# Store cost per hub event at 1k, 10k and 100k messages in the channel, beside the same workload in Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
# Sweeping runs in the collector's own pauses: the batch starts right after the setup's forced
# collection, and its concurrent sweep of a 100k-message heap on the second of two shared cores
# was what the read figure at 100k measured (the read path never touches the channel).
exec node --expose-gc --no-concurrent-sweeping bench/client-stores.mjs "$@"
