#!/usr/bin/env bash
# Whole-process timings, side by side on one generated text (the maximal base of the
# benchmarks): quaridex-base against grep and against SQLite FTS5.
#
#   bench/compare.sh BUILD_DIR [RUNS]
#
# BUILD_DIR holds quaridex-base and textbase_bench (make bench builds them in build/bench).
# Each command runs RUNS times (11 unless told) and its median wall time is shown.
set -euo pipefail
export LC_ALL=C

build_dir=${1:?usage: bench/compare.sh BUILD_DIR [RUNS]}
runs=${2:-11}
tool="$build_dir/quaridex-base"
generator="$build_dir/textbase_bench"
for program in "$tool" "$generator"; do
  [ -x "$program" ] || { echo "compare.sh: $program is missing; run make bench first" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "compare.sh: sqlite3 is missing (apt-get install sqlite3)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quaridex-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The two frequent words: ranks 1 and 3 of the generator's vocabulary.
word1=the
word2=and
text="$work/text.txt"
base="$work/MAXIMAL"
db="$work/fts.db"

"$generator" --write-text "$text"
"$tool" build "$text" "$base"

cat >"$work/create.sql" <<EOF
PRAGMA journal_mode=OFF;
PRAGMA synchronous=OFF;
CREATE TABLE lines(body TEXT);
.mode ascii
.separator "\037" "\n"
.import $text lines
CREATE VIRTUAL TABLE fts USING fts5(body, content='lines', content_rowid='rowid');
INSERT INTO fts(fts) VALUES('rebuild');
EOF
sqlite3 "$db" <"$work/create.sql" >/dev/null

# The lines of word 1 with (AND) or without (NOT) a line of word 2 within 2 lines; the
# second word's lines go into an indexed table first, which was SQLite's fastest form.
fts_join() {
  local exists=$1
  cat <<EOF
CREATE TEMP TABLE second AS SELECT rowid AS n FROM fts WHERE fts MATCH '$word2';
CREATE INDEX temp.second_n ON second(n);
SELECT a.rowid FROM fts a WHERE a.fts MATCH '$word1'
  AND $exists (SELECT 1 FROM second WHERE n BETWEEN a.rowid - 2 AND a.rowid + 2);
EOF
}
fts_join EXISTS >"$work/and.sql"
fts_join "NOT EXISTS" >"$work/not.sql"

# Microseconds of wall time, the median of $runs runs of the command (output discarded).
median_us() {
  local times=() start end i
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/./}
    "$@" >/dev/null 2>&1 || true
    end=${EPOCHREALTIME/./}
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

builds=0
quaridex_build() { builds=$((builds + 1)); "$tool" build "$text" "$work/B$builds"; }
fts_build() { builds=$((builds + 1)); sqlite3 "$work/F$builds.db" <"$work/create.sql" >/dev/null; }

row() {  # label, ours (us), theirs (us), their name, target ratio
  awk -v l="$1" -v a="$2" -v b="$3" -v n="$4" -v t="$5" 'BEGIN {
    r = a / b; printf "%-34s %9.2f ms  %-22s %9.2f ms  ratio %5.2f  target <= %-5s %s\n",
      l, a / 1000, n, b / 1000, r, t, (r <= t ? "met" : "MISSED") }'
}

echo "text: $(wc -l <"$text") lines, $(wc -c <"$text") bytes; $runs runs each, medians"
echo "quaridex-base words: $("$tool" words "$base" | wc -l) entries; $word1: $("$tool" find "$base" "$word1" | wc -l) rows"
echo

find_us=$(median_us "$tool" find "$base" "$word1")
grep_us=$(median_us grep -n -w -i -o "$word1" "$text")
row "find $word1" "$find_us" "$grep_us" "grep -n -w -i -o" 1
and_us=$(median_us "$tool" find "$base" "$word1 & $word2")
fts_and_us=$(median_us sqlite3 "$db" ".read $work/and.sql")
row "find '$word1 & $word2'" "$and_us" "$fts_and_us" "FTS5 join" 0.5
not_us=$(median_us "$tool" find "$base" "$word1 ! $word2")
fts_not_us=$(median_us sqlite3 "$db" ".read $work/not.sql")
row "find '$word1 ! $word2'" "$not_us" "$fts_not_us" "FTS5 join" 0.5
build_us=$(median_us quaridex_build)
fts_build_us=$(median_us fts_build)
row "build" "$build_us" "$fts_build_us" "FTS5 table and index" 0.25
echo

for query in "$word1" "$word1 & $word2" "$word1 | $word2" "$word1 ! $word2"; do
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -v -o "$work/time.txt" "$tool" find "$base" "$query" >/dev/null 2>&1 || true
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  else
    peak=$(python3 -c 'import resource,subprocess,sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$tool" find "$base" "$query")
  fi
  awk -v q="$query" -v k="$peak" 'BEGIN { printf "peak memory of find %-14s %8.2f MiB  target < 8 MiB  %s\n",
    "\x27" q "\x27", k / 1024, (k < 8192 ? "met" : "MISSED") }'
done
