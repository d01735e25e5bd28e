#!/bin/sh
# Runs every libFuzzer target built in the given folder for FUZZ_SECONDS (60 by default)
# and prints how many inputs each one ran; fails when a target finds a fault. Each target
# starts from fuzz/seeds/<target> and keeps what it finds in <folder>/corpus/<target>.
set -eu
dir=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
status=0
found=0
for target in "$dir"/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="$(dirname "$0")/seeds/$name"
  [ -d "$seeds" ] || seeds=
  log="$dir/$name.log"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/$name-" "$corpus" $seeds >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "$name: ${runs:-?} executions in ${seconds} s, clean"
  else
    echo "$name: FAILED, see $log" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
done
if [ "$found" -eq 0 ]; then
  echo "no fuzz targets in $dir" >&2
  exit 1
fi
exit $status
