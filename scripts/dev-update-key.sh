#!/usr/bin/env bash
# The development update signing key: made once, kept outside the repository under the local
# data folder. Local builds (PARLINT_TEST_OVERRIDES=ON with no PARLINT_UPDATER_PUBKEY in the
# settings file) verify updates with its public half; scripts/publish-release.sh signs with it.
# Prints the folder that holds minisign.pub and minisign.key.
set -euo pipefail
dir="${PARLINT_DEV_KEY_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/parlint-dev/update-key}"
if [ ! -s "$dir/minisign.pub" ] || [ ! -s "$dir/minisign.key" ]; then
  command -v minisign >/dev/null || { echo "dev-update-key: minisign is missing (make setup installs it)" >&2; exit 1; }
  mkdir -p "$dir"
  chmod 700 "$dir"
  rm -f "$dir/minisign.pub" "$dir/minisign.key"
  # -W: no password, so that local builds can sign without asking.
  minisign -G -W -p "$dir/minisign.pub" -s "$dir/minisign.key" >/dev/null
  echo "dev-update-key: made a development update key in $dir" >&2
fi
echo "$dir"
