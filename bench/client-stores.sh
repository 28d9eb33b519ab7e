#!/usr/bin/env bash
# 10,000 NewMessage events through the real hub handler into the stores: time per event and heap growth.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node --expose-gc bench/client-stores.mjs "$@"
