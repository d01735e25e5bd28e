#!/usr/bin/env bash
# Whole-process timings, side by side on generated texts: on the maximal base of the
# benchmarks, quaridex-base against grep and against SQLite FTS5; on the whole text of the
# set benchmark (822,552 occurrences, built with build --volumes), against FTS5 and Xapian.
#
#   bench/compare.sh BUILD_DIR [RUNS]
#
# BUILD_DIR holds quaridex-base, textbase_bench and the helpers static_start, process_cpu
# and xapian_peer (make bench builds them in build/bench; xapian_peer where libxapian-dev is
# installed, which make bench sees to).
#
# Every answer is checked against the peer's before anything is timed: the same rows (one
# line number an occurrence; for FTS5's line rows on one base, the lines of ours), the same
# counts, the same cells, the same words. A comparison
# whose answers differ is timed all the same but shown as MISMATCH, never as a goal met.
# Each comparison runs RUNS pairs (11 unless told), ours then the peer's, alternately, so
# that a machine's drift lands on both sides; it shows each side's median, the median of the
# per-pair ratios and, in brackets, the middle half of those ratios (their quartiles).
# Every output goes to a real file.
set -euo pipefail
export LC_ALL=C

build_dir=${1:?usage: bench/compare.sh BUILD_DIR [RUNS]}
runs=${2:-11}
tool="$build_dir/quaridex-base"
generator="$build_dir/textbase_bench"
floor="$build_dir/static_start"
meter="$build_dir/process_cpu"
peer="$build_dir/xapian_peer"
for program in "$tool" "$generator" "$floor" "$meter"; do
  [ -x "$program" ] || { echo "compare.sh: $program is missing; run make bench first" >&2; exit 2; }
done
[ -x "$peer" ] || {
  echo "compare.sh: $peer is missing; make bench builds it once libxapian-dev is installed" >&2
  exit 2
}
command -v sqlite3 >/dev/null || { echo "compare.sh: sqlite3 is missing (apt-get install sqlite3)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quaridex-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The two frequent words: ranks 1 and 3 of the generator's vocabulary; AND and NOT look for
# the second within this many lines of the first, as quaridex-base does unless told.
word1=the
word2=and
window=2
text="$work/text.txt"
base="$work/MAXIMAL"
db="$work/fts.db"
out="$work/out.txt"
answer="$work/answer"

"$generator" --write-text "$text"
"$tool" build "$text" "$base"

# The FTS5 table and its index. The build row times it with SQLite's default settings (a
# rollback journal, synchronous=FULL), because quaridex-base build is durable too: it syncs
# its new files, its journal and the folder around the rename. The database the query rows
# run on is made without journal or syncs; how it was written does not change how it reads.
# Its two views of the index: one row an occurrence (instance), one a word with its count
# (row).
cat >"$work/create-durable.sql" <<EOF
CREATE TABLE lines(body TEXT);
.mode ascii
.separator "\037" "\n"
.import $text lines
CREATE VIRTUAL TABLE fts USING fts5(body, content='lines', content_rowid='rowid');
INSERT INTO fts(fts) VALUES('rebuild');
EOF
cat >"$work/vocabulary.sql" <<EOF
CREATE VIRTUAL TABLE occurrences USING fts5vocab(fts, instance);
CREATE VIRTUAL TABLE terms USING fts5vocab(fts, row);
EOF
{
  echo "PRAGMA journal_mode=OFF;"
  echo "PRAGMA synchronous=OFF;"
  cat "$work/create-durable.sql" "$work/vocabulary.sql"
} >"$work/create-fast.sql"
sqlite3 "$db" <"$work/create-fast.sql" >/dev/null

# Each occurrence of word 1 with (AND) or without (NOT) a line of word 2 within the window:
# one row an occurrence, as ours. The second word's lines go into an indexed table first,
# which was SQLite's fastest form. Over a set the window stays in its volume: VOLUMES is the
# temporary table of the first and last line of each.
fts_second="CREATE TEMP TABLE second AS SELECT rowid AS n FROM fts WHERE fts MATCH '$word2';
CREATE INDEX temp.second_n ON second(n);"
fts_join() {  # EXISTS or "NOT EXISTS", then one "FIRST LAST" a volume on standard input
  echo "CREATE TEMP TABLE volumes(first INTEGER PRIMARY KEY, last INTEGER);"
  awk '{ printf "INSERT INTO volumes VALUES(%d, %d);\n", $1, $2 }'
  cat <<EOF
$fts_second
SELECT a.doc FROM occurrences a, volumes v WHERE a.term = '$word1'
  AND v.first = (SELECT max(first) FROM volumes WHERE first <= a.doc)
  AND $1 (SELECT 1 FROM second WHERE n BETWEEN max(a.doc - $window, v.first) AND min(a.doc + $window, v.last));
EOF
}
# One base is one volume, and FTS5 is faster without the table of volumes. Its occurrence
# rows come from the instance vocabulary, which costs FTS5 more than its own MATCH; that
# gives a line a row, and is timed too, checked against the lines of our rows.
fts_one_join() {  # EXISTS or "NOT EXISTS"
  cat <<EOF
$fts_second
SELECT a.doc FROM occurrences a WHERE a.term = '$word1'
  AND $1 (SELECT 1 FROM second WHERE n BETWEEN a.doc - $window AND a.doc + $window);
EOF
}
fts_line_join() {  # EXISTS or "NOT EXISTS"
  cat <<EOF
$fts_second
SELECT a.rowid FROM fts a WHERE a.fts MATCH '$word1'
  AND $1 (SELECT 1 FROM second WHERE n BETWEEN a.rowid - $window AND a.rowid + $window);
EOF
}
lines=$(wc -l <"$text")
fts_one_join EXISTS >"$work/and.sql"
fts_one_join "NOT EXISTS" >"$work/not.sql"
fts_line_join EXISTS >"$work/and-lines.sql"
fts_line_join "NOT EXISTS" >"$work/not-lines.sql"

# Pairs of wall times in microseconds, one "OURS THEIRS" line a pair: COMMAND_A... ::
# COMMAND_B..., each run once a pair, A first. A program that finds its output is /dev/null
# may stop at the first match (GNU grep does), which would time less than the work.
pair_us() {
  local a=() b=() seen=0 argument i start middle end
  for argument; do
    if [ $seen = 0 ] && [ "$argument" = "::" ]; then
      seen=1
    elif [ $seen = 0 ]; then
      a+=("$argument")
    else
      b+=("$argument")
    fi
  done
  for ((i = 0; i < runs; i++)); do
    start=${EPOCHREALTIME/./}
    "${a[@]}" >"$out" 2>&1 || true
    middle=${EPOCHREALTIME/./}
    "${b[@]}" >"$out" 2>&1 || true
    end=${EPOCHREALTIME/./}
    echo "$((middle - start)) $((end - middle))"
  done
}

# Pairs of CPU times (user and system) in microseconds, each side the mean of a batch of
# runs, the batches alternating.
cpu_batch=20
pair_cpu() { "$meter" "$out" "$cpu_batch" "$runs" "$@"; }

# The answers of each comparison, checked before the timings: "same" or "MISMATCH".
declare -A verdict
mismatches=0
same_answer() {  # key, label, their name, our answer file, theirs
  if cmp -s "$4" "$5"; then
    verdict[$1]=same
    printf '%-30s %-28s same answer (%d lines)\n' "$2" "$3" "$(wc -l <"$4")"
  else
    verdict[$1]=MISMATCH
    mismatches=$((mismatches + 1))
    printf '%-30s %-28s MISMATCH: %d lines against our %d, first difference:\n' "$2" "$3" "$(wc -l <"$5")" "$(wc -l <"$4")"
    diff "$4" "$5" | sed -n '1,3p' | sed 's/^/    /'
  fi
}

# One comparison from its pairs on standard input: label, their name, goal ratio ("-" for
# none), the key of its answer check ("-" for none).
row() {
  local check=-
  [ "$4" = - ] || check=${verdict[$4]:-unchecked}
  awk -v l="$1" -v n="$2" -v goal="$3" -v check="$check" '
    # The value at fraction p of x[1..n] in order, between two ranks the nearer one; the
    # quartiles take the outer one (low: below, high: above), so a few pairs widen the
    # spread rather than hide it.
    function at(x, n, p, side,   i, j, t, y, k) {
      for (i = 1; i <= n; i++) y[i] = x[i]
      for (i = 2; i <= n; i++)
        for (j = i; j > 1 && y[j - 1] > y[j]; j--) { t = y[j]; y[j] = y[j - 1]; y[j - 1] = t }
      k = p * (n - 1)
      if (side < 0) return y[1 + int(k)]
      if (side > 0) return y[1 + (k > int(k) ? int(k) + 1 : int(k))]
      return y[1 + int(k + 0.5)]
    }
    { a[NR] = $1; b[NR] = $2; r[NR] = $1 / ($2 > 0 ? $2 : 1) }
    END {
      ratio = at(r, NR, 0.5, 0)
      if (check == "MISMATCH" || check == "unchecked") result = "  " check
      else if (goal == "-") result = ""
      else result = sprintf("  goal <= %-4s %s", goal, ratio <= goal + 0 ? "met" : "MISSED")
      printf "%-30s %8.2f ms  %-28s %8.2f ms  ratio %5.2f (%.2f-%.2f)%s\n", l, at(a, NR, 0.5, 0) / 1000,
        n, at(b, NR, 0.5, 0) / 1000, ratio, at(r, NR, 0.25, -1), at(r, NR, 0.75, 1), result
    }'
}

# Our rows as one line number an occurrence: the line through the text of one base, or
# through the set of a set ("set_line"); --json rows are the plain output's rows.
our_lines_of_rows() { "$tool" find "$1" "$2" --json | sed -n "s/.*\"$3\":\([0-9]*\).*/\1/p"; }
fts_words_sql="SELECT upper(substr(term, 1, 14)) AS w, sum(cnt) AS c FROM terms GROUP BY w ORDER BY c DESC, w;"
our_words() { "$tool" words "$1" --by-count --json | sed -n 's/^{"word":"\([^"]*\)","count":\([0-9]*\).*/\1 \2/p'; }
fts_words() { sqlite3 -separator ' ' "$1" "$fts_words_sql"; }
our_total_lines() { "$tool" plot "$1" "$word1" --json | tail -n 1 | sed 's/.*"lines":\([0-9]*\).*/\1/'; }

echo "machine: $(nproc) cores; text: $lines lines, $(wc -c <"$text") bytes; $runs pairs each, alternating;" \
  "ratio: median of the pairs' (their quartiles)"
echo "quaridex-base words: $("$tool" words "$base" | wc -l) entries; $word1: $("$tool" find "$base" "$word1" --count) rows;" \
  "$word1 | $word2: $("$tool" find "$base" "$word1 | $word2" --count) rows"
echo

# One base's answers. grep -n -o gives a line an occurrence, "LINE:WORD".
our_lines_of_rows "$base" "$word1" line >"$answer.ours"
grep -n -w -i -o "$word1" "$text" | cut -d: -f1 >"$answer.peer"
same_answer find "find $word1" "grep -n -w -i -o" "$answer.ours" "$answer.peer"
our_lines_of_rows "$base" "$word1 | $word2" line >"$answer.ours"
grep -E -n -w -i -o "$word1|$word2" "$text" | cut -d: -f1 >"$answer.peer"
same_answer or "find '$word1 | $word2'" "grep -E -n -w -i -o" "$answer.ours" "$answer.peer"
for join in and not; do
  if [ $join = and ]; then query="$word1 & $word2"; else query="$word1 ! $word2"; fi
  our_lines_of_rows "$base" "$query" line >"$answer.ours"
  sqlite3 "$db" ".read $work/$join.sql" >"$answer.peer"
  same_answer $join "find '$query'" "FTS5 join, occurrence rows" "$answer.ours" "$answer.peer"
  uniq "$answer.ours" >"$answer.ours-lines"
  sqlite3 "$db" ".read $work/$join-lines.sql" >"$answer.peer"
  same_answer $join-lines "find '$query', its lines" "FTS5 join, line rows" "$answer.ours-lines" "$answer.peer"
done
echo

# Builds write new bases each time: B1.., F1.. (each timing's pipeline counts from 1); the
# builds B0 and F0 are the ones whose answers are checked: the same lines, and the same words
# with the same counts.
builds=0
quaridex_build() { builds=$((builds + 1)); "$tool" build "$text" "$work/B$builds"; }
fts_build() { builds=$((builds + 1)); sqlite3 "$work/F$builds.db" <"$work/create-durable.sql" >/dev/null; }
"$tool" build "$text" "$work/B0" 2>"$out" || { cat "$out" >&2; exit 2; }
sqlite3 "$work/F0.db" <"$work/create-durable.sql" >/dev/null
sqlite3 "$work/F0.db" <"$work/vocabulary.sql"
{ echo "lines $(our_total_lines "$work/B0")"; our_words "$work/B0"; } >"$answer.ours"
{ echo "lines $(sqlite3 "$work/F0.db" 'SELECT count(*) FROM lines;')"; fts_words "$work/F0.db"; } >"$answer.peer"
same_answer build "build, both durable" "FTS5 built, words" "$answer.ours" "$answer.peer"
echo

pair_us "$tool" find "$base" "$word1" :: grep -n -w -i -o "$word1" "$text" |
  row "find $word1" "grep -n -w -i -o" 0.3 find
pair_us "$tool" find "$base" "$word1 | $word2" :: grep -E -n -w -i -o "$word1|$word2" "$text" |
  row "find '$word1 | $word2'" "grep -E -n -w -i -o" 0.3 or
for join in and not; do
  if [ $join = and ]; then query="$word1 & $word2"; else query="$word1 ! $word2"; fi
  pair_us "$tool" find "$base" "$query" :: sqlite3 "$db" ".read $work/$join.sql" |
    row "find '$query'" "FTS5 join, occurrence rows" 0.4 $join
  pair_us "$tool" find "$base" "$query" :: sqlite3 "$db" ".read $work/$join-lines.sql" |
    row "find '$query'" "FTS5 join, line rows" 0.4 $join-lines
done
pair_us quaridex_build :: fts_build | row "build, both durable" "FTS5, default sync" 0.2 build
echo

# The floor: what starting a static program costs at all, linked as quaridex-base is.
pair_us "$tool" find "$base" "$word1" :: "$floor" | row "wall of find $word1" "wall of a static start" - -
for query in "$word1" "$word1 & $word2" "$word1 | $word2" "$word1 ! $word2"; do
  pair_cpu "$tool" find "$base" "$query" :: "$floor" | row "CPU of find '$query'" "CPU of a static start" 2.5 -
done
echo

for query in "$word1" "$word1 & $word2" "$word1 | $word2" "$word1 ! $word2"; do
  /usr/bin/time -v -o "$work/time.txt" "$tool" find "$base" "$query" >"$out" 2>&1 || true
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  awk -v q="$query" -v k="$peak" 'BEGIN { printf "peak memory of find %-14s %8.2f MiB  goal < 8 MiB  %s\n",
    "\x27" q "\x27", k / 1024, (k < 8192 ? "met" : "MISSED") }'
done
echo

# The whole text of the set benchmark (concordance_bench's 822,552 occurrences), built with
# build --volumes, against SQLite FTS5 and Xapian over the same text, each giving our answer.
whole_text="$work/whole.txt"
set="$work/WHOLE"
whole_db="$work/whole-fts.db"
whole_xapian="$work/whole-xapian"
"$generator" --write-text "$whole_text" 822552
"$tool" build --volumes -q "$whole_text" "$set"
whole_lines=$(wc -l <"$whole_text")

# FTS5 over the whole text, one row a line (rowid = the line through the set).
sed "s|\.import .*|.import $whole_text lines|" "$work/create-durable.sql" >"$work/whole-durable.sql"
cat "$work/vocabulary.sql" >>"$work/whole-durable.sql"
{
  echo "PRAGMA journal_mode=OFF;"
  echo "PRAGMA synchronous=OFF;"
  cat "$work/whole-durable.sql"
} >"$work/whole-fast.sql"
sqlite3 "$whole_db" <"$work/whole-fast.sql" >/dev/null

# Xapian over the whole text: one document a line (docid = the line through the set), its
# words as terms with their positions, lower case. The commit syncs, as our build does.
"$peer" build "$whole_xapian" "$whole_text"

# Where each volume starts: NAME.volumes gives the source line, which is the line through
# the set here, since the generator's lines are never wrapped (a wrong one shows as MISMATCH).
volume_starts=$(awk '!/^#/ && NF >= 2 { print $NF }' "$set.volumes" | tr '\n' ' ')
awk -v lines="$whole_lines" '{ n = split($0, s, " ");
  for (i = 1; i <= n; i++) print s[i], (i < n ? s[i + 1] - 1 : lines) }' <<<"$volume_starts" >"$work/volumes.txt"
fts_join EXISTS <"$work/volumes.txt" >"$work/whole-and.sql"
fts_join "NOT EXISTS" <"$work/volumes.txt" >"$work/whole-not.sql"

cells=70
fts_count_sql="SELECT cnt FROM terms WHERE term = '$word1';"
fts_find_sql="SELECT doc FROM occurrences WHERE term = '$word1';"
fts_plot_sql="SELECT (doc - 1) * $cells / $whole_lines AS cell, count(*) FROM occurrences WHERE term = '$word1' GROUP BY cell;"

# The answers, each made one form: a line number for every row (find), the count of every
# cell (plot), "WORD COUNT" for every word (words --by-count). Xapian gives a word's rows in
# two forms, both timed: "LINE POSITION" an occurrence, reading the positions (where in the
# line, as our rows say), compared by their lines; and the line alone, from the postings.
our_cells() { "$tool" plot "$1" "$word1" --width "$cells" --json | head -n 1 | sed 's/.*"cells":\[\([^]]*\)\].*/\1/' | tr ',' '\n'; }
fts_cells() { sqlite3 -separator ' ' "$1" "$fts_plot_sql" | awk -v n="$cells" '{ c[$1] = $2 } END { for (i = 0; i < n; i++) print c[i] + 0 }'; }

echo "set of volumes: $(grep -vc '^#' "$set.volumes") volumes; text: $whole_lines lines, $(wc -c <"$whole_text") bytes"
"$tool" find "$set" "$word1" --count >"$answer.ours"
sqlite3 "$whole_db" "$fts_count_sql" >"$answer.fts"
"$peer" count "$whole_xapian" "$word1" >"$answer.xapian"
same_answer set-count-fts "find $word1 --count" "FTS5 vocabulary count" "$answer.ours" "$answer.fts"
same_answer set-count-xapian "find $word1 --count" "Xapian collection frequency" "$answer.ours" "$answer.xapian"
our_lines_of_rows "$set" "$word1" set_line >"$answer.ours"
sqlite3 "$whole_db" "$fts_find_sql" >"$answer.fts"
"$peer" rows "$whole_xapian" "$word1" | cut -d ' ' -f 1 >"$answer.xapian"
same_answer set-find-fts "find $word1" "FTS5 instance rows" "$answer.ours" "$answer.fts"
same_answer set-find-xapian "find $word1" "Xapian postings, positions" "$answer.ours" "$answer.xapian"
"$peer" postings "$whole_xapian" "$word1" >"$answer.xapian"
same_answer set-postings-xapian "find $word1" "Xapian postings alone" "$answer.ours" "$answer.xapian"
for join in and not; do
  if [ $join = and ]; then query="$word1 & $word2"; else query="$word1 ! $word2"; fi
  our_lines_of_rows "$set" "$query" set_line >"$answer.ours"
  sqlite3 "$whole_db" ".read $work/whole-$join.sql" >"$answer.fts"
  # shellcheck disable=SC2086 # one argument a volume
  "$peer" $join "$whole_xapian" "$word1" "$word2" "$window" $volume_starts >"$answer.xapian"
  same_answer set-$join-fts "find '$query'" "FTS5 join in each volume" "$answer.ours" "$answer.fts"
  same_answer set-$join-xapian "find '$query'" "Xapian postings joined" "$answer.ours" "$answer.xapian"
done
our_cells "$set" >"$answer.ours"
fts_cells "$whole_db" >"$answer.fts"
"$peer" plot "$whole_xapian" "$word1" "$cells" >"$answer.xapian"
same_answer set-plot-fts "plot $word1 --width $cells" "FTS5 cells" "$answer.ours" "$answer.fts"
same_answer set-plot-xapian "plot $word1 --width $cells" "Xapian cells" "$answer.ours" "$answer.xapian"
our_words "$set" >"$answer.ours"
fts_words "$whole_db" >"$answer.fts"
"$peer" words "$whole_xapian" >"$answer.xapian"
same_answer set-words-fts "words --by-count" "FTS5 vocabulary" "$answer.ours" "$answer.fts"
same_answer set-words-xapian "words --by-count" "Xapian term list" "$answer.ours" "$answer.xapian"
echo

# The set's builds likewise: S1.., W1.., X1.. timed, S0, W0 and X0 checked.
set_builds=0
quaridex_set_build() { set_builds=$((set_builds + 1)); "$tool" build --volumes -q "$whole_text" "$work/S$set_builds"; }
fts_set_build() { set_builds=$((set_builds + 1)); sqlite3 "$work/W$set_builds.db" <"$work/whole-durable.sql" >/dev/null; }
xapian_set_build() { set_builds=$((set_builds + 1)); "$peer" build "$work/X$set_builds" "$whole_text"; }
"$tool" build --volumes -q "$whole_text" "$work/S0"
sqlite3 "$work/W0.db" <"$work/whole-durable.sql" >/dev/null
"$peer" build "$work/X0" "$whole_text"
{ echo "lines $(our_total_lines "$work/S0")"; our_words "$work/S0"; } >"$answer.ours"
{ echo "lines $(sqlite3 "$work/W0.db" 'SELECT count(*) FROM lines;')"; fts_words "$work/W0.db"; } >"$answer.fts"
{ echo "lines $("$peer" lines "$work/X0")"; "$peer" words "$work/X0"; } >"$answer.xapian"
same_answer set-build-fts "build --volumes" "FTS5 built, words" "$answer.ours" "$answer.fts"
same_answer set-build-xapian "build --volumes" "Xapian built, words" "$answer.ours" "$answer.xapian"
echo

pair_us "$tool" find "$set" "$word1" --count :: sqlite3 "$whole_db" "$fts_count_sql" |
  row "set: find $word1 --count" "FTS5" 0.3 set-count-fts
pair_us "$tool" find "$set" "$word1" --count :: "$peer" count "$whole_xapian" "$word1" |
  row "set: find $word1 --count" "Xapian" 1 set-count-xapian
pair_us "$tool" find "$set" "$word1" :: sqlite3 "$whole_db" "$fts_find_sql" |
  row "set: find $word1" "FTS5" 0.3 set-find-fts
pair_us "$tool" find "$set" "$word1" :: "$peer" rows "$whole_xapian" "$word1" |
  row "set: find $word1" "Xapian, with positions" 1 set-find-xapian
pair_us "$tool" find "$set" "$word1" :: "$peer" postings "$whole_xapian" "$word1" |
  row "set: find $word1" "Xapian, postings alone" 1 set-postings-xapian
for join in and not; do
  if [ $join = and ]; then query="$word1 & $word2"; else query="$word1 ! $word2"; fi
  pair_us "$tool" find "$set" "$query" :: sqlite3 "$whole_db" ".read $work/whole-$join.sql" |
    row "set: find '$query'" "FTS5" 0.3 set-$join-fts
  # shellcheck disable=SC2086 # one argument a volume
  pair_us "$tool" find "$set" "$query" :: "$peer" $join "$whole_xapian" "$word1" "$word2" "$window" $volume_starts |
    row "set: find '$query'" "Xapian" 1 set-$join-xapian
done
pair_us "$tool" plot "$set" "$word1" --width "$cells" :: sqlite3 "$whole_db" "$fts_plot_sql" |
  row "set: plot $word1" "FTS5" 0.3 set-plot-fts
pair_us "$tool" plot "$set" "$word1" --width "$cells" :: "$peer" plot "$whole_xapian" "$word1" "$cells" |
  row "set: plot $word1" "Xapian" 1 set-plot-xapian
pair_us "$tool" words "$set" --by-count :: sqlite3 "$whole_db" "$fts_words_sql" |
  row "set: words --by-count" "FTS5" 0.3 set-words-fts
pair_us "$tool" words "$set" --by-count :: "$peer" words "$whole_xapian" |
  row "set: words --by-count" "Xapian" 1 set-words-xapian
pair_us quaridex_set_build :: fts_set_build | row "set: build --volumes" "FTS5, default sync" 0.3 set-build-fts
pair_us quaridex_set_build :: xapian_set_build | row "set: build --volumes" "Xapian, with positions" 1 set-build-xapian
if [ $mismatches -gt 0 ]; then
  echo "compare.sh: $mismatches answers of a peer differ from ours (MISMATCH above)" >&2
  exit 1
fi
