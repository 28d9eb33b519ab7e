#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time over a copy of its checked-in corpus and prints,
# per target, the executions and the coverage reached (edges `cov`, features `ft`).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}
SECONDS_EACH=${PARLINT_FUZZ_SECONDS:-60}
list="$BUILD/fuzz-targets.txt"
[ -f "$list" ] || { echo "fuzz: no targets listed in $list" >&2; exit 1; }
status=0
summary=()
while read -r target corpus; do
  work=$(mktemp -d -t "parlint-$target.XXXXXX")
  cp -r "$corpus/." "$work/"
  echo "== fuzz: $target for ${SECONDS_EACH}s"
  exe=$(find "$BUILD" -type f -name "$target" -perm -u+x | head -n1)
  log="$work.log"
  if ! "$exe" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -artifact_prefix="$BUILD/$target-" "$work" >"$log" 2>&1; then
    status=1
    grep -E 'ERROR|SUMMARY|artifact' "$log" | head -n 20
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  cov=$(grep -E '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$log" | tail -n1 | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/cov \1, ft \2/')
  summary+=("$(printf '%-28s %12s executions, %s' "$target" "${execs:-?}" "${cov:-no coverage line}")")
  rm -rf "$work" "$log"
done <"$list"
echo "== fuzz summary (${SECONDS_EACH}s each)"
printf '%s\n' "${summary[@]}"
ls "$BUILD"/fuzz_*-crash-* 2>/dev/null && { echo "fuzz: crashes saved above; turn each into a test" >&2; status=1; }
exit $status
