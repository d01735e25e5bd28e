#!/bin/sh
# Runs every libFuzzer target built in the given folder for FUZZ_SECONDS (60 by default)
# and prints how many inputs each one ran and the coverage it reached; fails when a target
# finds a fault. Each target starts from fuzz/seeds/<target>, with fuzz/<target>.dict when
# there is one, and keeps what it finds in <folder>/corpus/<target>. An input that runs
# longer than FUZZ_TIMEOUT seconds (10 by default) counts as a hang.
set -eu
dir=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
timeout=${FUZZ_TIMEOUT:-10}
here=$(dirname "$0")
status=0
found=0
for target in "$dir"/*_fuzz; do
  [ -x "$target" ] || continue
  found=1
  name=$(basename "$target")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="$here/seeds/$name"
  [ -d "$seeds" ] || seeds=
  dict=
  [ -f "$here/$name.dict" ] && dict="-dict=$here/$name.dict"
  log="$dir/$name.log"
  if "$target" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 -artifact_prefix="$dir/$name-" \
      $dict "$corpus" $seeds >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    # The last status line: "#N ... cov: EDGES ft: FEATURES corp: UNITS/SIZE ...".
    cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/\1 edges, \2 features, \3 inputs kept/p' "$log" | tail -n 1)
    echo "$name: ${runs:-?} executions in ${seconds} s, coverage ${cov:-?}, clean"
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
