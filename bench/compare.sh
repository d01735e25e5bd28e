#!/usr/bin/env bash
# Whole-process timings, side by side on generated texts: on the maximal base of the
# benchmarks, quaridex-base against grep and against SQLite FTS5; on the whole text of the
# set benchmark (822,552 occurrences, built with build --volumes), against FTS5 and Xapian,
# each peer's answer checked against ours (MISMATCH when it differs).
#
#   bench/compare.sh BUILD_DIR [RUNS]
#
# BUILD_DIR holds quaridex-base and textbase_bench (make bench builds them in build/bench).
# Every output goes to a file; each ratio is printed against its goal.
# Each command runs RUNS times (11 unless told) and its median wall time is shown.
# Xapian runs through xapian-delve and Debian's Python bindings (XAPIAN_PYTHON, by default
# /usr/bin/python3, which python3-xapian installs for).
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
xapian_python=${XAPIAN_PYTHON:-/usr/bin/python3}
{ command -v xapian-delve >/dev/null && "$xapian_python" -c 'import xapian' 2>/dev/null; } ||
  { echo "compare.sh: Xapian is missing (apt-get install xapian-tools python3-xapian)" >&2; exit 2; }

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

# FTS5 over the whole text, one row a line (rowid = the line through the set), and its two
# views of the index: one row an occurrence (instance) and one a word with its count (row).
sed "s|\.import .*|.import $whole_text lines|" "$work/create-durable.sql" >"$work/whole-durable.sql"
cat >>"$work/whole-durable.sql" <<EOF
CREATE VIRTUAL TABLE occurrences USING fts5vocab(fts, instance);
CREATE VIRTUAL TABLE terms USING fts5vocab(fts, row);
EOF
{
  echo "PRAGMA journal_mode=OFF;"
  echo "PRAGMA synchronous=OFF;"
  cat "$work/whole-durable.sql"
} >"$work/whole-fast.sql"
sqlite3 "$whole_db" <"$work/whole-fast.sql" >/dev/null

# Xapian over the whole text: one document a line (docid = the line through the set), its
# words as terms without positions, lower case (the answers fold them to our capitals and
# first 14 letters). The commit syncs, as our build does.
cat >"$work/xapian_peer.py" <<'PY'
import bisect, sys, xapian

def postings(db, term):
    return [(p.docid, p.wdf) for p in db.postlist(term)]

def main(what, folder, *args):
    if what == "build":
        db = xapian.WritableDatabase(folder, xapian.DB_CREATE_OR_OVERWRITE)
        terms = xapian.TermGenerator()
        with open(args[0], encoding="latin-1") as text:
            for line in text:
                doc = xapian.Document()
                terms.set_document(doc)
                terms.index_text_without_positions(line)
                db.add_document(doc)
        db.commit()
        return
    db = xapian.Database(folder)
    rows = []
    if what == "and":  # each occurrence of WORD1 with WORD2 within 2 lines of its volume
        word1, word2, starts = args[0], args[1], [int(s) for s in args[2:]]
        second = {doc for doc, _ in postings(db, word2)}
        for doc, wdf in postings(db, word1):
            v = bisect.bisect_right(starts, doc) - 1
            last = starts[v + 1] - 1 if v + 1 < len(starts) else db.get_lastdocid()
            if any(n in second for n in range(max(doc - 2, starts[v]), min(doc + 2, last) + 1)):
                rows.extend([str(doc)] * wdf)
    elif what == "plot":  # WORD's occurrences in CELLS cells of the lines, as plot spreads them
        word, cells, lines = args[0], int(args[1]), db.get_doccount()
        counts = [0] * cells
        for doc, wdf in postings(db, word):
            counts[(doc - 1) * cells // lines] += wdf
        rows = [str(c) for c in counts]
    elif what == "words":  # the words by their first 14 letters, most occurrences first
        counts = {}
        for t in db.allterms():
            w = t.term.decode("latin-1")[:14].upper()
            counts[w] = counts.get(w, 0) + db.get_collection_freq(t.term)
        rows = [f"{w} {c}" for w, c in sorted(counts.items(), key=lambda wc: (-wc[1], wc[0]))]
    elif what == "lines":
        rows = [str(db.get_doccount())]
    sys.stdout.write("".join(r + "\n" for r in rows))

main(*sys.argv[1:])
PY
xapian() { "$xapian_python" "$work/xapian_peer.py" "$@"; }
xapian build "$whole_xapian" "$whole_text"

# Where each volume starts: NAME.volumes gives the source line, which is the line through
# the set here, since the generator's lines are never wrapped (a wrong one shows as MISMATCH).
volume_starts=$(awk '!/^#/ && NF >= 2 { print $NF }' "$set.volumes" | tr '\n' ' ')
{
  echo "CREATE TEMP TABLE volumes(first INTEGER PRIMARY KEY, last INTEGER);"
  awk -v lines="$whole_lines" '{ n = split($0, s, " ");
    for (i = 1; i <= n; i++) printf "INSERT INTO volumes VALUES(%d, %d);\n", s[i], (i < n ? s[i + 1] - 1 : lines) }' \
    <<<"$volume_starts"
  cat <<EOF
CREATE TEMP TABLE second AS SELECT rowid AS n FROM fts WHERE fts MATCH '$word2';
CREATE INDEX temp.second_n ON second(n);
SELECT a.doc FROM occurrences a, volumes v WHERE a.term = '$word1'
  AND v.first = (SELECT max(first) FROM volumes WHERE first <= a.doc)
  AND EXISTS (SELECT 1 FROM second WHERE n BETWEEN max(a.doc - 2, v.first) AND min(a.doc + 2, v.last));
EOF
} >"$work/whole-and.sql"

cells=70
fts_find_sql="SELECT doc FROM occurrences WHERE term = '$word1';"
fts_plot_sql="SELECT (doc - 1) * $cells / $whole_lines AS cell, count(*) FROM occurrences WHERE term = '$word1' GROUP BY cell;"
fts_words_sql="SELECT upper(substr(term, 1, 14)) AS w, sum(cnt) AS c FROM terms GROUP BY w ORDER BY c DESC, w;"

# The answers, each made one form: a line number for every row (find), the count of every
# cell (plot), "WORD COUNT" for every word (words --by-count). Ours come from --json, whose
# rows are the plain output's rows; FTS5 and xapian-delve give an occurrence's or a line's
# number, expanded to one number per occurrence.
answer=$work/answer
our_rows() { "$tool" find "$set" "$1" --json | sed -n 's/.*"set_line":\([0-9]*\).*/\1/p'; }
our_cells() { "$tool" plot "$1" "$word1" --width "$cells" --json | head -n 1 | sed 's/.*"cells":\[\([^]]*\)\].*/\1/' | tr ',' '\n'; }
our_words() { "$tool" words "$1" --by-count --json | sed -n 's/^{"word":"\([^"]*\)","count":\([0-9]*\).*/\1 \2/p'; }
fts_cells() { sqlite3 -separator ' ' "$1" "$fts_plot_sql" | awk -v n="$cells" '{ c[$1] = $2 } END { for (i = 0; i < n; i++) print c[i] + 0 }'; }
fts_words() { sqlite3 -separator ' ' "$1" "$fts_words_sql"; }
delve_rows() { xapian-delve -v -1 -t "$1" "$whole_xapian" | awk 'NR > 1 { for (i = 0; i < $2; i++) print $1 }'; }

mismatches=0
same_answer() {  # label, their name, our answer file, theirs
  if cmp -s "$3" "$4"; then
    printf '%-28s %-26s same answer (%d lines)\n' "$1" "$2" "$(wc -l <"$3")"
  else
    mismatches=$((mismatches + 1))
    printf '%-28s %-26s MISMATCH: %d lines against our %d, first difference:\n' "$1" "$2" "$(wc -l <"$4")" "$(wc -l <"$3")"
    diff "$3" "$4" | sed -n '1,3p' | sed 's/^/    /'
  fi
}

echo "set of volumes: $(grep -vc '^#' "$set.volumes") volumes; text: $whole_lines lines, $(wc -c <"$whole_text") bytes"
our_rows "$word1" >"$answer.ours"
sqlite3 "$whole_db" "$fts_find_sql" >"$answer.fts"
delve_rows "$word1" >"$answer.xapian"
same_answer "find $word1" "FTS5 instance rows" "$answer.ours" "$answer.fts"
same_answer "find $word1" "xapian-delve posting list" "$answer.ours" "$answer.xapian"
our_rows "$word1 & $word2" >"$answer.ours"
sqlite3 "$whole_db" ".read $work/whole-and.sql" >"$answer.fts"
xapian and "$whole_xapian" "$word1" "$word2" $volume_starts >"$answer.xapian"
same_answer "find '$word1 & $word2'" "FTS5 join in each volume" "$answer.ours" "$answer.fts"
same_answer "find '$word1 & $word2'" "Xapian postings joined" "$answer.ours" "$answer.xapian"
our_cells "$set" >"$answer.ours"
fts_cells "$whole_db" >"$answer.fts"
xapian plot "$whole_xapian" "$word1" "$cells" >"$answer.xapian"
same_answer "plot $word1 --width $cells" "FTS5 cells" "$answer.ours" "$answer.fts"
same_answer "plot $word1 --width $cells" "Xapian cells" "$answer.ours" "$answer.xapian"
our_words "$set" >"$answer.ours"
fts_words "$whole_db" >"$answer.fts"
xapian words "$whole_xapian" >"$answer.xapian"
same_answer "words --by-count" "FTS5 vocabulary" "$answer.ours" "$answer.fts"
same_answer "words --by-count" "Xapian vocabulary" "$answer.ours" "$answer.xapian"
echo

# Each timing runs in a subshell ($(...)), so each counts its builds from 1: S1.., W1.., X1...
set_builds=0
quaridex_set_build() { set_builds=$((set_builds + 1)); "$tool" build --volumes -q "$whole_text" "$work/S$set_builds"; }
fts_set_build() { set_builds=$((set_builds + 1)); sqlite3 "$work/W$set_builds.db" <"$work/whole-durable.sql" >/dev/null; }
xapian_set_build() { set_builds=$((set_builds + 1)); xapian build "$work/X$set_builds" "$whole_text"; }

ours_find=$(median_us "$tool" find "$set" "$word1")
ours_and=$(median_us "$tool" find "$set" "$word1 & $word2")
ours_plot=$(median_us "$tool" plot "$set" "$word1" --width "$cells")
ours_words=$(median_us "$tool" words "$set" --by-count)
ours_build=$(median_us quaridex_set_build)
row "set: find $word1" "$ours_find" "$(median_us sqlite3 "$whole_db" "$fts_find_sql")" "FTS5" 0.3
row "set: find $word1" "$ours_find" "$(median_us xapian-delve -v -1 -t "$word1" "$whole_xapian")" "Xapian (xapian-delve)" 1
row "set: find '$word1 & $word2'" "$ours_and" "$(median_us sqlite3 "$whole_db" ".read $work/whole-and.sql")" "FTS5" 0.3
row "set: find '$word1 & $word2'" "$ours_and" \
  "$(median_us xapian and "$whole_xapian" "$word1" "$word2" $volume_starts)" "Xapian (Python)" 1
row "set: plot $word1" "$ours_plot" "$(median_us sqlite3 "$whole_db" "$fts_plot_sql")" "FTS5" 0.3
row "set: plot $word1" "$ours_plot" "$(median_us xapian plot "$whole_xapian" "$word1" "$cells")" "Xapian (Python)" 1
row "set: words --by-count" "$ours_words" "$(median_us sqlite3 "$whole_db" "$fts_words_sql")" "FTS5" 0.3
row "set: words --by-count" "$ours_words" "$(median_us xapian words "$whole_xapian")" "Xapian (Python)" 1
row "set: build --volumes" "$ours_build" "$(median_us fts_set_build)" "FTS5, default sync" 0.3
row "set: build --volumes" "$ours_build" "$(median_us xapian_set_build)" "Xapian (Python), synced" 1
echo

# The builds just timed give the same answer: the same lines, and the same words with the
# same counts.
our_lines() { "$tool" plot "$1" "$word1" --json | tail -n 1 | sed 's/.*"lines":\([0-9]*\).*/\1/'; }
{ echo "lines $(our_lines "$work/S1")"; our_words "$work/S1"; } >"$answer.ours"
{ echo "lines $(sqlite3 "$work/W1.db" 'SELECT count(*) FROM lines;')"; fts_words "$work/W1.db"; } >"$answer.fts"
{ echo "lines $(xapian lines "$work/X1")"; xapian words "$work/X1"; } >"$answer.xapian"
same_answer "build --volumes" "FTS5 built, words" "$answer.ours" "$answer.fts"
same_answer "build --volumes" "Xapian built, words" "$answer.ours" "$answer.xapian"
if [ $mismatches -gt 0 ]; then
  echo "compare.sh: $mismatches answers of a peer differ from ours (MISMATCH above)" >&2
  exit 1
fi
