#!/usr/bin/env bash
# Idempotent set-up for a Debian 12 machine: system packages, then npm packages.
# Safe to run again; it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-httpserver-dev qt6-websockets-dev
  libqt6sql6-sqlite libgl-dev libsodium-dev libgtest-dev googletest libarchive-dev
  libsqlite3-dev sqlite3
  xvfb xauth xdotool x11-utils trayer openbox dbus dbus-x11
  libx11-dev xdg-utils openssl libsecret-1-dev gnome-keyring
  ccache clang clang-format libclang-rt-14-dev
  chromium minisign curl ca-certificates fonts-noto-core fonts-noto-color-emoji fonts-noto-cjk
  espeak-ng sox
  lld-14 wasi-libc libclang-rt-14-dev-wasm32
  nodejs npm
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# node/npm may come from outside Debian (already on PATH): skip the Debian ones then.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "setup: installing ${#missing[@]} system packages: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages: reinstall only when the lock file changed since the last install.
for dir in client e2e; do
  [ -f "$dir/package.json" ] || continue
  stamp="$dir/node_modules/.parlint-install-stamp"
  lock="$dir/package-lock.json"
  if [ ! -f "$stamp" ] || { [ -f "$lock" ] && [ "$lock" -nt "$stamp" ]; } || [ "$dir/package.json" -nt "$stamp" ]; then
    echo "setup: npm install in $dir"
    if [ -f "$lock" ]; then (cd "$dir" && npm ci --no-audit --no-fund); else (cd "$dir" && npm install --no-audit --no-fund); fi
    touch "$stamp"
  fi
done
echo "setup: done"
