#!/usr/bin/env bash
# Publishes the current build as a release of the local service, signed with the development
# update key (scripts/dev-update-key.sh), so that the app's update check offers it.
# Usage: scripts/publish-release.sh VERSION [NOTES]
# Writes <data-dir>/releases/VERSION/ (PARLINT_DATA_DIR, default as in scripts/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 VERSION [NOTES]" >&2; exit 2; }
version=$1
notes=${2:-"Local build $version"}
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+([-+][0-9A-Za-z.+-]+)?$ ]] || { echo "publish-release: $version is no semantic version" >&2; exit 2; }
BUILD=${BUILD:-build}
host_bin="$BUILD/host/parlint"
[ -x "$host_bin" ] || { echo "publish-release: $host_bin is missing; run 'make build' first" >&2; exit 1; }
key_dir=$(bash scripts/dev-update-key.sh)
DATA_DIR=${PARLINT_DATA_DIR:-$HOME/.local/share/parlint-service}

case "$(uname -m)" in
  x86_64) arch=x86_64 ;;
  aarch64 | arm64) arch=aarch64 ;;
  *) echo "publish-release: no release target for $(uname -m)" >&2; exit 1 ;;
esac
target="linux-$arch-tar"
archive="parlint-$version-linux-$arch.tar.gz"
out="$DATA_DIR/releases/$version"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The application directory holds the executable (the client is embedded in it).
mkdir -p "$stage/app" "$out"
cp "$host_bin" "$stage/app/parlint"
tar -czf "$stage/$archive" -C "$stage/app" .
minisign -S -s "$key_dir/minisign.key" -m "$stage/$archive" -x "$stage/$archive.minisig" >/dev/null
printf '{"notes": %s, "pub_date": "%s", "platforms": {"%s": "%s"}}\n' \
  "$(printf '%s' "$notes" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))')" \
  "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$target" "$archive" >"$stage/release.json"
mv -f "$stage/$archive" "$stage/$archive.minisig" "$stage/release.json" "$out/"
echo "publish-release: $out (signed with $key_dir/minisign.key)"
