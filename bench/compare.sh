#!/usr/bin/env bash
# Whole-process timings, side by side on one generated text (the maximal base of the
# benchmarks): quaridex-base against grep and against SQLite FTS5.
#
#   bench/compare.sh BUILD_DIR [RUNS]
#
# BUILD_DIR holds quaridex-base and textbase_bench (make bench builds them in build/bench).
# Every output goes to a file; each ratio is printed against its goal.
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
[ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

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

# The FTS5 table and its index. The build row times it with SQLite's default settings (a
# rollback journal, synchronous=FULL), because quaridex-base build is durable too: it syncs
# its new files, its journal and the folder around the rename. The database the query rows
# run on is made without journal or syncs; how it was written does not change how it reads.
cat >"$work/create-durable.sql" <<EOF
CREATE TABLE lines(body TEXT);
.mode ascii
.separator "\037" "\n"
.import $text lines
CREATE VIRTUAL TABLE fts USING fts5(body, content='lines', content_rowid='rowid');
INSERT INTO fts(fts) VALUES('rebuild');
EOF
{
  echo "PRAGMA journal_mode=OFF;"
  echo "PRAGMA synchronous=OFF;"
  cat "$work/create-durable.sql"
} >"$work/create-fast.sql"
sqlite3 "$db" <"$work/create-fast.sql" >/dev/null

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

out="$work/out.txt"

# Microseconds of wall time, the median of $runs runs of the command. Its output goes to a
# real file: a program that finds its output is /dev/null may stop at the first match
# (GNU grep does), which would time less than the work.
median_us() {
  local times=() start end i
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/./}
    "$@" >"$out" 2>&1 || true
    end=${EPOCHREALTIME/./}
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

# Microseconds of CPU time (user and system) the command's process takes, the mean of
# $cpu_runs runs, from the resource use of finished children; output to a real file too.
cpu_runs=$((runs * 20))
cpu_us() {
  python3 - "$cpu_runs" "$out" "$@" <<'PY'
import resource, subprocess, sys
runs, out, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
before = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(out, "wb") as sink:
    for _ in range(runs):
        sink.seek(0)
        sink.truncate()
        subprocess.run(command, stdout=sink, stderr=subprocess.STDOUT)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
print(round(used / runs * 1e6))
PY
}

builds=0
quaridex_build() { builds=$((builds + 1)); "$tool" build "$text" "$work/B$builds"; }
fts_build() { builds=$((builds + 1)); sqlite3 "$work/F$builds.db" <"$work/create-durable.sql" >/dev/null; }

row() {  # label, ours (us), theirs (us), their name, goal ratio
  awk -v l="$1" -v a="$2" -v b="$3" -v n="$4" -v t="$5" 'BEGIN {
    r = a / b; printf "%-28s %8.2f ms  %-26s %8.2f ms  ratio %5.2f  goal <= %-4s %s\n",
      l, a / 1000, n, b / 1000, r, t, (r <= t ? "met" : "MISSED") }'
}

echo "machine: $(nproc) cores; text: $(wc -l <"$text") lines, $(wc -c <"$text") bytes; $runs runs each, medians"
echo "quaridex-base words: $("$tool" words "$base" | wc -l) entries; $word1: $("$tool" find "$base" "$word1" | wc -l) rows;" \
  "$word1 | $word2: $("$tool" find "$base" "$word1 | $word2" | wc -l) rows"
echo

find_us=$(median_us "$tool" find "$base" "$word1")
grep_us=$(median_us grep -n -w -i -o "$word1" "$text")
row "find $word1" "$find_us" "$grep_us" "grep -n -w -i -o" 0.3
or_us=$(median_us "$tool" find "$base" "$word1 | $word2")
grep_or_us=$(median_us grep -E -n -w -i -o "$word1|$word2" "$text")
row "find '$word1 | $word2'" "$or_us" "$grep_or_us" "grep -E -n -w -i -o" 0.3
and_us=$(median_us "$tool" find "$base" "$word1 & $word2")
fts_and_us=$(median_us sqlite3 "$db" ".read $work/and.sql")
row "find '$word1 & $word2'" "$and_us" "$fts_and_us" "FTS5 join" 0.4
not_us=$(median_us "$tool" find "$base" "$word1 ! $word2")
fts_not_us=$(median_us sqlite3 "$db" ".read $work/not.sql")
row "find '$word1 ! $word2'" "$not_us" "$fts_not_us" "FTS5 join" 0.4
build_us=$(median_us quaridex_build)
fts_build_us=$(median_us fts_build)
row "build, both durable" "$build_us" "$fts_build_us" "FTS5, default sync" 0.2
echo

# The floor: what starting a process costs at all.
true_cpu=$(cpu_us /bin/true)
for query in "$word1" "$word1 & $word2" "$word1 | $word2" "$word1 ! $word2"; do
  row "CPU of find '$query'" "$(cpu_us "$tool" find "$base" "$query")" "$true_cpu" "CPU of /bin/true" 2.5
done
echo

for query in "$word1" "$word1 & $word2" "$word1 | $word2" "$word1 ! $word2"; do
  /usr/bin/time -v -o "$work/time.txt" "$tool" find "$base" "$query" >"$out" 2>&1 || true
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  awk -v q="$query" -v k="$peak" 'BEGIN { printf "peak memory of find %-14s %8.2f MiB  goal < 8 MiB  %s\n",
    "\x27" q "\x27", k / 1024, (k < 8192 ? "met" : "MISSED") }'
done
