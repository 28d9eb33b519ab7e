#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time over a copy of its checked-in corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}
SECONDS_EACH=${PARLINT_FUZZ_SECONDS:-60}
list="$BUILD/fuzz-targets.txt"
[ -f "$list" ] || { echo "fuzz: no targets listed in $list" >&2; exit 1; }
status=0
while read -r target corpus; do
  work=$(mktemp -d -t "parlint-$target.XXXXXX")
  cp -r "$corpus/." "$work/"
  echo "== fuzz: $target for ${SECONDS_EACH}s"
  exe=$(find "$BUILD" -type f -name "$target" -perm -u+x | head -n1)
  if ! "$exe" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "$work" 2>&1 |
       grep -E 'stat::number_of_executed_units|cov: .*(DONE|INITED)|ERROR|SUMMARY' | tail -n 4; then
    status=1
  fi
  rm -rf "$work"
done <"$list"
ls "$BUILD"/fuzz_*-crash-* 2>/dev/null && { echo "fuzz: crashes saved above" >&2; status=1; }
exit $status
