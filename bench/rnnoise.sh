#!/usr/bin/env bash
# Noise suppression (RUNS=5 rounds, host and Chromium taking turns): cost per frame and real-time factor of RNNoise in the host's engine and in
# Debian's Chromium side by side, noise reduction in speech-free parts of a speech + noise
# recording (espeak-ng, sox), and raw-frame fallback of the real-time pipeline, idle and with
# the main thread stalled 300 ms every second. Prints figures beside their goals.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "rnnoise: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done
BIN=${PARLINT_SERVICE_BIN:-${BUILD:-build}/service/parlint-service}
HOST=${PARLINT_HOST_BIN:-${BUILD:-build}/host/parlint}
[ -x "$BIN" ] || { echo "rnnoise: $BIN is missing; build first" >&2; exit 1; }
[ -x "$HOST" ] || { echo "rnnoise: $HOST is missing; build first" >&2; exit 1; }
[ -f dist/index.html ] || { echo "rnnoise: dist/ is missing; build the client first" >&2; exit 1; }
PARLINT_SERVICE_BIN="$BIN" PARLINT_HOST_BIN="$HOST" exec e2e/node_modules/.bin/tsx bench/rnnoise.mjs "$@"
