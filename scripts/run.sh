#!/usr/bin/env bash
# Starts the local stand-in service on the port of the configured API origin and the desktop app
# against it; stops the service when the app exits.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/settings.sh
BUILD=${BUILD:-build}
api_port=${PARLINT_API_ORIGIN##*:}
PORT=${PARLINT_SERVICE_PORT:-${api_port%/}}
DATA_DIR=${PARLINT_DATA_DIR:-$HOME/.local/share/parlint-service}
SERVICE_BIN="$BUILD/service/parlint-service"
HOST_BIN="$BUILD/host/parlint"

[ -x "$SERVICE_BIN" ] || { echo "run: $SERVICE_BIN is missing; run 'make build' first" >&2; exit 1; }

log=$(mktemp -t parlint-service.XXXXXX.log)
service_pid=""
cleanup() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

web_args=()
[ -f dist/index.html ] && web_args=(--web-root dist)
"$SERVICE_BIN" --port "$PORT" --data-dir "$DATA_DIR" --seed-demo "${web_args[@]}" >"$log" 2>&1 &
service_pid=$!

# Wait for the listening line (or for the service to give up).
for _ in $(seq 1 150); do
  grep -q '^listening on ' "$log" && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run: the service did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q '^listening on ' "$log" || { echo "run: the service did not report listening in time" >&2; cat "$log" >&2; exit 1; }

origin=$(sed -n 's/^listening on //p' "$log" | head -n1)
echo "run: service at $origin (data in $DATA_DIR)"
[ ${#web_args[@]} -gt 0 ] && echo "run: open $origin/ in a browser to use the client there too"
if [ -z "${PARLINT_SERVICE_LIVEKIT_API_SECRET:-}" ]; then
  echo "run: voice rooms need a LiveKit media server; without one, joining a voice channel fails with an error."
  echo "     Start one (for example: livekit-server --bind 127.0.0.1 --keys 'parlint-local: <a secret of 32+ characters>')"
  echo "     and run again with PARLINT_SERVICE_LIVEKIT_URL=ws://127.0.0.1:7880 PARLINT_SERVICE_LIVEKIT_API_KEY=parlint-local"
  echo "     PARLINT_SERVICE_LIVEKIT_API_SECRET=<the same secret> (or the service's --livekit-url/--livekit-api-key/--livekit-api-secret)."
else
  echo "run: voice rooms use the media server at ${PARLINT_SERVICE_LIVEKIT_URL:-ws://127.0.0.1:7880}"
fi
if grep -q '^demo account: ' "$log"; then
  echo "run: demo data created; these passwords are shown only this once:"
  sed -n 's/^demo account: \([^ ]*\) \(.*\)$/  username \1  password \2/p' "$log"
fi

if [ ! -x "$HOST_BIN" ]; then
  echo "run: $HOST_BIN is missing; the service keeps running until Ctrl+C"
  wait "$service_pid"
  exit $?
fi
# A service on another port than the built API origin's: a local build (PARLINT_TEST_OVERRIDES)
# can be pointed at it; a build without that switch would talk to the built origin.
if [ "$PORT" != "${api_port%/}" ]; then
  if [ "$PARLINT_TEST_OVERRIDES" = ON ]; then
    export PARLINT_TEST_API_ORIGIN="$origin" PARLINT_TEST_WEB_ORIGIN="$origin"
  else
    echo "run: the app is built for $PARLINT_API_ORIGIN but the service listens on $origin;" \
      "set PARLINT_API_ORIGIN and PARLINT_WEB_ORIGIN in $parlint_settings_file and rebuild" >&2
    exit 1
  fi
fi
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
status=0
"$HOST_BIN" "$@" || status=$?
exit $status
