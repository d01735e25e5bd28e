/*
 * Runs the collocates command on small and generated texts and compares what it prints with counts
 * made separately from the same text. Two reference counters stand behind the numbers: scan_cells
 * counts the tokens that have a word near them, for `--count nodes`, and PairScan counts pairs of
 * occurrences, for the default. Both walk the flat token list of tokens_of, and their cells go
 * through textbook_score or pair_score to give the expected score. Plain output is read back with
 * rows_of; JSON output is parsed line by line, with a summary object last. Other tests fix the
 * messages, exit statuses, headings, ties, minimums and the behaviour at stop words and volume
 * boundaries.
 */
#include "tools/commands/collocates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/output/rows.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {
namespace {

using testing::ScannedText;
using testing::ScopedTempDir;

using Outcome = testing::CommandOutcome;

Outcome run(testing::Command command, const std::vector<std::string>& arguments) {
  return testing::run_command(command, arguments);
}

// One row of the plain table in column order. `count` holds occurrences of the node or pairs,
// depending on --count, while `total` is the word's own frequency in the text.
struct Row {
  std::string word;
  long long count;
  long long total;
  double score;
};

// The rows under the header line.
std::vector<Row> rows_of(const std::string& out) {
  // The heading is dropped unread, and empty output gives no rows. Reading stops at the first
  // field that does not parse, so a malformed line shortens the result instead of raising an
  // error; callers that care compare the size with the number of lines.
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string heading;
  std::getline(in, heading);
  Row r;
  while (in >> r.word >> r.count >> r.total >> r.score) rows.push_back(r);
  return rows;
}

// Counts newline characters, so text after the last newline would not count as a line.
int line_count(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

using CollocatesCommand = BuiltBaseTest;

TEST_F(CollocatesCommand, CountsAreTheTotalsOfFindAndOfAScanOfTheText) {
  build(testing::concordance_text(7, 400));
  const ScannedText scan(source_);
  for (const std::string node : {"LORD", "ZEBRA", "THE"}) {
    const Outcome o = run(run_collocates_command, {name_, node, "--count", "nodes", "--top", "0"});
    ASSERT_EQ(o.status, 0) << node << o.err;
    const std::vector<Row> rows = rows_of(o.out);
    const std::map<std::string, int> counts = scan.word_counts();
    // Every word that meets the node is listed, and only those.
    int meeting = 0;
    // The whole condition is one bool, added as 0 or 1. The node is left out because a word is not
    // listed as its own collocate.
    for (const auto& [word, total] : counts) meeting += word != node && scan.within_two_lines(node, word) > 0;
    EXPECT_EQ(static_cast<int>(rows.size()), meeting) << node;
    for (const Row& r : rows) {
      EXPECT_EQ(r.count, scan.within_two_lines(node, r.word)) << node << " & " << r.word;
      EXPECT_EQ(r.total, counts.at(r.word)) << r.word;
      EXPECT_NE(r.word, node);
    }
    // Starting at 1 keeps the comparison valid for an empty or one-row table; equal scores are
    // allowed here.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].score, rows[i].score) << node << " row " << i;
    // The top words against the program's own AND.
    for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 5); ++i) {
      // The find command prints one line per hit, so its newlines are compared with the count. The
      // node stands first in the expression because the count is of its occurrences: a node with
      // two NEARs beside it is still one hit.
      const Outcome found = run(run_find_command, {name_, node + " & " + rows[i].word});
      EXPECT_EQ(line_count(found.out), rows[i].count) << node << " & " << rows[i].word;
    }
  }
}

TEST_F(CollocatesCommand, TheWindowReachesTwoLinesEachWayAndCountsEachOccurrenceOnce) {
  // NODE on line 4: lines 2 to 6 are near. FAR on lines 1 and 7 is not; NEAR twice on line 2
  // and once on line 6 counts once for the one occurrence of NODE.
  build("far\nnear near\nx\nnode\nx\nnear\nfar\n");
  const Outcome o = run(run_collocates_command, {name_, "node", "--count", "nodes", "--top", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Row> rows = rows_of(o.out);
  // NEAR and X are the only two expected. Since at() below throws for a missing word, two rows
  // that both name the same word cannot pass.
  ASSERT_EQ(rows.size(), 2u) << o.out;
  std::map<std::string, Row> by_word;
  for (const Row& r : rows) by_word[r.word] = r;
  EXPECT_EQ(by_word.at("NEAR").count, 1);
  EXPECT_EQ(by_word.at("NEAR").total, 3);
  EXPECT_EQ(by_word.at("X").count, 1);
  EXPECT_EQ(by_word.at("X").total, 2);
  EXPECT_EQ(by_word.count("FAR"), 0u);
}

TEST_F(CollocatesCommand, TopArgumentsAndMessages) {
  build("alpha beta\nbeta gamma\n\n\nlone\n\nlone\n");
  // `rows` counts every line of standard output, the heading included: 3 means the heading, ALPHA
  // and GAMMA. Status 0 goes with a table, 1 with a valid request that finds nothing, 2 with
  // arguments that are refused; in the last two nothing goes to standard output.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    int rows;
    std::string err;
  };
  const std::string usage =
      "usage: quaridex-base collocates NAME WORD [--measure M] [--span SPAN] [--count C] [--min N] [--min-count N] "
      "[--case-sensitive] [--top N] [--ignore FILE] [--texts LIST] [--where COND] [--jobs N] [--json | --tsv | "
      "--csv]\n";
  // Words, measures and spans are accepted in either case (`Beta`, `MI`, `1l,0r`), but `--count
  // Pairs` is refused. With 1l,0r only ALPHA is listed, since the word before the second BETA is
  // BETA itself. With 0L,1R GAMMA makes one pair, which falls short of --min-count 2. A malformed
  // WORD gets its message without the usage text, unlike the other refused arguments.
  const std::vector<Case> cases = {
      {{name_, "beta"}, 0, 3, ""},
      {{name_, "beta", "--top", "1"}, 0, 2, ""},
      {{name_, "Beta", "--top", "0"}, 0, 3, ""},
      {{name_, "beta", "--min", "1"}, 0, 3, ""},
      {{name_, "beta", "--min", "2"}, 1, 0, "quaridex-base: BETA: no other word within 2 lines meets --min 2\n"},
      {{name_, "beta", "--span", "0L,1R", "--min-count", "2"},
       1,
       0,
       "quaridex-base: BETA: no other word within 0 words before and 1 after meets --min-count 2\n"},
      {{name_, "beta", "--measure", "MI", "--span", "1l,0r"}, 0, 2, ""},
      {{name_, "delta"}, 1, 0, "quaridex-base: DELTA: no such word in " + name_ + ".LST\n"},
      {{name_, "lone"}, 1, 0, "quaridex-base: LONE: no other word within 2 lines\n"},
      {{name_, "beta", "--top"}, 2, 0, "quaridex-base: collocates: --top needs a number of rows (0 for all)\n" + usage},
      {{name_, "beta", "--top", "-3"},
       2,
       0,
       "quaridex-base: collocates: --top needs a number of rows (0 for all)\n" + usage},
      {{name_, "beta & gamma"},
       2,
       0,
       "quaridex-base: collocates: 'beta & gamma': WORD is one word of the letters A-Z, a PATTERN* of them or a "
       "/REGULAR EXPRESSION/\n"},
      {{name_}, 2, 0, "quaridex-base: collocates: needs NAME and WORD\n" + usage},
      {{name_, "beta", "--measure", "dice"},
       2,
       0,
       "quaridex-base: collocates: --measure needs g2, mi, t or logdice\n" + usage},
      {{name_, "beta", "--min", "x"}, 2, 0, "quaridex-base: collocates: --min needs a number of occurrences\n" + usage},
      {{name_, "beta", "--min-count"},
       2,
       0,
       "quaridex-base: collocates: --min-count needs a number of occurrences\n" + usage},
      {{name_, "beta", "--span", "0L,0R"},
       2,
       0,
       "quaridex-base: collocates: --span needs a span such as 5L,5R (words before and after) or lines\n" + usage},
      {{name_, "beta", "--span", "5L"},
       2,
       0,
       "quaridex-base: collocates: --span needs a span such as 5L,5R (words before and after) or lines\n" + usage},
      {{name_, "beta", "--span", "5R,5L"},
       2,
       0,
       "quaridex-base: collocates: --span needs a span such as 5L,5R (words before and after) or lines\n" + usage},
      {{name_, "beta", "--span", "100L,1R"},
       2,
       0,
       "quaridex-base: collocates: --span needs a span such as 5L,5R (words before and after) or lines\n" + usage},
      {{name_, "beta", "--span", "-1L,2R"},
       2,
       0,
       "quaridex-base: collocates: --span needs a span such as 5L,5R (words before and after) or lines\n" + usage},
      {{name_, "beta", "--jobs", "0"},
       2,
       0,
       "quaridex-base: collocates: --jobs needs a number of jobs, 1 to 64\n" + usage},
      {{name_, "beta", "--jobs", "65"},
       2,
       0,
       "quaridex-base: collocates: --jobs needs a number of jobs, 1 to 64\n" + usage},
      {{name_, "beta", "--jobs", "4"}, 0, 3, ""},
      {{name_, "beta", "--count", "nodes"}, 0, 3, ""},
      {{name_, "beta", "--count", "Pairs"}, 2, 0, "quaridex-base: collocates: --count needs pairs or nodes\n" + usage},
      {{name_, "beta", "--count", "words"}, 2, 0, "quaridex-base: collocates: --count needs pairs or nodes\n" + usage},
      {{name_, "beta", "--count"}, 2, 0, "quaridex-base: collocates: --count needs pairs or nodes\n" + usage},
      {{name_, "beta", "--wide"}, 2, 0, "quaridex-base: collocates: unknown option '--wide'\n" + usage},
      // What the terminal would take for a command is shown, not sent.
      {{name_, "\x1b[2J"},
       2,
       0,
       "quaridex-base: collocates: '\\x1B[2J': WORD is one word of the letters A-Z, a PATTERN* of them or a /REGULAR "
       "EXPRESSION/\n"},
      {{name_, "beta", "-\x1b[2J"}, 2, 0, "quaridex-base: collocates: unknown option '-\\x1B[2J'\n" + usage},
  };
  for (const Case& c : cases) {
    const Outcome o = run(run_collocates_command, c.arguments);
    // The case with NAME alone has no second argument to show, hence the size check before
    // indexing.
    const std::string label = c.arguments.size() > 1 ? c.arguments[1] + " " + std::to_string(c.arguments.size()) : "";
    EXPECT_EQ(o.status, c.status) << label;
    EXPECT_EQ(line_count(o.out), c.rows) << label;
    EXPECT_EQ(o.err, c.err) << label;
  }
}

// The text's words one after another, as a scan sees them: each with its line and its place
// among the words (no stop words here, so every word has one).
struct ScannedToken {
  std::string word;
  // Lines count from 1 and places from 0. The place equals the token's index in the vector, which
  // PairScan relies on when it turns a span into a range of indices.
  int line;
  long long place;
};

std::vector<ScannedToken> tokens_of(const ScannedText& scan) {
  std::vector<ScannedToken> tokens;
  for (std::size_t l = 0; l < scan.lines.size(); ++l) {
    for (const std::string& w : scan.lines[l]) {
      // The size is read before the push, so the first token gets place 0. The place runs on over
      // line ends and is not reset.
      tokens.push_back({w, static_cast<int>(l) + 1, static_cast<long long>(tokens.size())});
    }
  }
  return tokens;
}

// A span as the test reads it: two lines either way, or `left` words before and `right` after.
struct ScanSpan {
  std::string option;  // as given to --span
  bool words;
  int left, right;
};

// Whether token t has an occurrence of `w` within its span: on a line at most 2 away (its own
// line too), or among the words before and after it (not itself).
bool has_near(const std::vector<ScannedToken>& tokens, std::size_t t, const std::string& w, const ScanSpan& span) {
  // Tries every token instead of computing a window, so the result depends on nothing but the
  // definition of the span. It stops at the first match because the node counts ask only whether W
  // is near, not how often.
  for (std::size_t u = 0; u < tokens.size(); ++u) {
    if (tokens[u].word != w) continue;
    if (!span.words) {
      // There is no `u != t` here: on a line span an occurrence of W counts as having W near,
      // through itself. The word span below excludes the token itself, so W there needs a second
      // occurrence nearby.
      if (std::abs(tokens[u].line - tokens[t].line) <= 2) return true;
    } else if (u != t) {
      // Negative distances lie before t. With 2L,0R, d may be -2 or -1, so a token at place 5
      // looks at places 3 and 4.
      const long long d = tokens[u].place - tokens[t].place;
      if (d >= -span.left && d <= span.right) return true;
    }
  }
  return false;
}

// The four cells for NODE and W, counted over the scan's tokens.
struct ScanCells {
  double a = 0, b = 0, c = 0, d = 0;
};

ScanCells scan_cells(const std::vector<ScannedToken>& tokens, const std::string& node, const std::string& w,
                     const ScanSpan& span) {
  double node_total = 0, with_w = 0, node_with_w = 0;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const bool is_node = tokens[t].word == node;
    const bool near = has_near(tokens, t, w, span);
    node_total += is_node;
    with_w += near;
    node_with_w += is_node && near;
  }
  const double n = static_cast<double>(tokens.size());
  // The last cell adds back the tokens subtracted twice, once as NODE and once as having W near.
  // For `candle candle / node / candle node` on a line span, with W as CANDLE: 5 tokens, 2 nodes,
  // 5 with CANDLE near, 2 both, giving 2, 0, 3 and 5 - 2 - 5 + 2 = 0.
  return {node_with_w, node_total - node_with_w, with_w - node_with_w, n - node_total - with_w + node_with_w};
}

// Each measure written out from its textbook formula over the cells.
double textbook_score(const std::string& measure, const ScanCells& t) {
  const double n = t.a + t.b + t.c + t.d;
  const double r1 = t.a + t.b, r2 = t.c + t.d, c1 = t.a + t.c, c2 = t.b + t.d;
  // The count expected in the first cell if NODE and W were independent: row total times column
  // total over the whole.
  const double e11 = r1 * c1 / n;
  if (measure == "mi") return std::log2(t.a / e11);
  if (measure == "t") return (t.a - e11) / std::sqrt(t.a);
  if (measure == "logdice") return 14 + std::log2(2 * t.a / (r1 + c1));
  double g2 = 0;
  const double observed[] = {t.a, t.b, t.c, t.d};
  const double expected[] = {e11, r1 * c2 / n, r2 * c1 / n, r2 * c2 / n};
  // An empty cell adds nothing. Without the test, 0 times the logarithm of 0 would give NaN and
  // spoil the whole sum.
  for (int i = 0; i < 4; ++i) g2 += observed[i] > 0 ? observed[i] * std::log(observed[i] / expected[i]) : 0;
  // The plain statistic does not show the direction of the association, so the sign is set here:
  // negative when the pair occurs less often than expected, which sorts such words below the
  // attracted ones.
  return t.a < e11 ? -2 * g2 : 2 * g2;
}

bool close_to(double got, double want, double relative) {
  return std::abs(got - want) <= relative * std::max(1.0, std::abs(want));
}

TEST_F(CollocatesCommand, EveryMeasureOverEverySpanIsTheTextbookFormulaOverTheCellsOfAScan) {
  build(testing::concordance_text(7, 300));
  const ScannedText scan(source_);
  const std::vector<ScannedToken> tokens = tokens_of(scan);
  const std::map<std::string, int> totals = scan.word_counts();
  // The spans cover both kinds, and among the word spans a symmetric one, one for each side alone
  // and a lopsided one, so a mix-up of left and right would change the cells.
  const std::vector<ScanSpan> spans = {{"lines", false, 0, 0},
                                       {"5L,5R", true, 5, 5},
                                       {"2L,0R", true, 2, 0},
                                       {"0L,3R", true, 0, 3},
                                       {"1L,9R", true, 1, 9}};
  for (const std::string node : {"LORD", "ZEBRA"}) {
    for (const ScanSpan& span : spans) {
      for (const std::string measure : {"g2", "mi", "t", "logdice"}) {
        const std::string label = node + " " + span.option + " " + measure;
        const Outcome o = run(run_collocates_command, {name_, node, "--count", "nodes", "--span", span.option,
                                                       "--measure", measure, "--top", "0", "--json"});
        ASSERT_EQ(o.status, 0) << label << o.err;
        const std::vector<std::string> lines = testing::lines_of(o.out);
        ASSERT_FALSE(lines.empty()) << label;
        // Every word that meets the node within the span is listed, once.
        std::map<std::string, ScanCells> expected;
        for (const auto& [word, total] : totals) {
          if (word == node) continue;
          const ScanCells cells = scan_cells(tokens, node, word, span);
          // Words that never meet the node are not expected in the output; leaving them out also
          // keeps a at 1 or more for the logarithms in textbook_score.
          if (cells.a > 0) expected[word] = cells;
        }
        // The extra line is the summary object that closes the JSON output.
        ASSERT_EQ(lines.size(), expected.size() + 1) << label;
        // Starts above any score the measures can give here, so the first row passes the order
        // check.
        double previous = 1e300;
        // The bound stops one short of the last line, which is the summary and has no word or
        // score.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
          const nlohmann::json row = nlohmann::json::parse(lines[i]);
          const std::string word = row["word"];
          ASSERT_EQ(expected.count(word), 1u) << label << " " << word;
          const ScanCells& cells = expected.at(word);
          // Counts are whole numbers small enough for a double to hold exactly, so plain equality
          // is right here; only the score needs a tolerance.
          EXPECT_EQ(row["count"].get<double>(), cells.a) << label << " " << word;
          EXPECT_EQ(row["total"].get<int>(), totals.at(word)) << label << " " << word;
          // `near` is the column total of the table: all tokens that have the word in their span,
          // whether or not they are the node.
          EXPECT_EQ(row["near"].get<double>(), cells.a + cells.c) << label << " " << word;
          // The score is stored under the measure's option name, so the key changes with
          // --measure.
          const double score = row[measure].get<double>();
          EXPECT_TRUE(close_to(score, textbook_score(measure, cells), 1e-6))
              << label << " " << word << ": " << score << " against " << textbook_score(measure, cells);
          EXPECT_LE(score, previous) << label << " row " << i;
          previous = score;
        }
        const nlohmann::json summary = nlohmann::json::parse(lines.back());
        EXPECT_EQ(summary["rows"], expected.size()) << label;
        EXPECT_EQ(summary["tokens"], tokens.size()) << label;
        EXPECT_EQ(summary["node_total"], totals.at(node)) << label;
        EXPECT_EQ(summary["measure"], measure) << label;
        EXPECT_EQ(summary["span"], span.option) << label;
      }
    }
  }
}

TEST_F(CollocatesCommand, PlainRowsHaveTheHeadingAndTheScoreToTwoPlaces) {
  build(testing::concordance_text(7, 300));
  const ScannedText scan(source_);
  const std::vector<ScannedToken> tokens = tokens_of(scan);
  const ScanSpan span{"3L,3R", true, 3, 3};
  for (const std::string measure : {"g2", "mi", "t", "logdice"}) {
    const Outcome o =
        run(run_collocates_command, {name_, "lord", "--count", "nodes", "--span", "3L,3R", "--measure", measure});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = testing::lines_of(o.out);
    const std::map<std::string, std::string> headings = {
        {"g2", "G2"}, {"mi", "MI"}, {"t", "t"}, {"logdice", "logDice"}};
    std::string heading = "word             count   total ";
    // The measure's name is set flush right in ten columns: G2 gets 8 spaces before it, logDice 3.
    // The span and the kind of count follow outside the score's column.
    heading += std::string(10 - headings.at(measure).size(), ' ') + headings.at(measure) + "  (span 3L,3R, nodes)";
    // rows_of stops at a line it cannot read, so equal sizes show that every line under the
    // heading has the four fields.
    ASSERT_EQ(lines.size(), rows_of(o.out).size() + 1) << measure;
    ASSERT_GE(lines.size(), 10u) << measure;
    EXPECT_EQ(lines[0], heading) << measure;
    for (const Row& r : rows_of(o.out)) {
      const double want = textbook_score(measure, scan_cells(tokens, "LORD", r.word, span));
      // Rounding to two places moves a score by at most 0.005; the small addition absorbs
      // floating-point error when a value lies right at the half.
      EXPECT_LE(std::abs(r.score - want), 0.005 + 1e-9) << measure << " " << r.word;
    }
  }
}

// The heading names, after the score's column, what else shaped the numbers as the options
// name it: the span, what is counted and the minimums asked for.
TEST_F(CollocatesCommand, ThePlainHeadingNamesTheSpanTheCountAndTheMinimums) {
  build(testing::concordance_text(7, 300));
  struct Case {
    std::vector<std::string> options;
    std::string heading;
  };
  // The parts of the heading keep a fixed order whatever the order of the options, as the case
  // with --min-count before --span shows. A minimum of 1 is not named, since every listed word
  // meets it, and the third column reads `pairs` or `count` according to what is counted.
  const Case cases[] = {
      {{}, "word             pairs   total         G2  (span 2 lines, pairs)"},
      {{"--span", "5L,0R", "--measure", "t"}, "word             pairs   total          t  (span 5L,0R, pairs)"},
      {{"--count", "nodes", "--min", "3"}, "word             count   total         G2  (span 2 lines, nodes, min 3)"},
      {{"--min-count", "2", "--span", "1L,1R", "--measure", "logdice"},
       "word             pairs   total    logDice  (span 1L,1R, pairs, min-count 2)"},
      {{"--min", "1", "--min-count", "1"}, "word             pairs   total         G2  (span 2 lines, pairs)"},
      {{"--min", "2", "--min-count", "4", "--count", "nodes", "--measure", "mi"},
       "word             count   total         MI  (span 2 lines, nodes, min 2, min-count 4)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name_, "lord"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome o = run(run_collocates_command, arguments);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = testing::lines_of(o.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.heading);
    EXPECT_EQ(lines.size(), rows_of(o.out).size() + 1) << "one heading line, then the rows";
  }
}

TEST_F(CollocatesCommand, ASpanOfWordsRunsOnAcrossLineEndsAndAStopWordKeepsItsPlace) {
  // OF is a stop word: it is not listed, but it stands between NODE and AFTER.
  const std::string stop = dir_.write("stop.txt", "of\n");
  const std::string name = dir_.file("S");
  ASSERT_EQ(run(run_build_command,
                {"-q", "--stopwords", stop, dir_.write("s.txt", "before node of after\nnext line\n"), name})
                .status,
            0);
  struct Case {
    std::string span;
    std::vector<std::string> words;  // those listed, in byte order
  };
  const std::vector<Case> cases = {
      {"0L,1R", {}},                 // the place after NODE holds the stop word
      {"0L,2R", {"AFTER"}},          // AFTER is two places on
      {"0L,3R", {"AFTER", "NEXT"}},  // NEXT, over the line's end
      {"1L,0R", {"BEFORE"}},
      {"9L,9R", {"AFTER", "BEFORE", "LINE", "NEXT"}},
  };
  for (const Case& c : cases) {
    const Outcome o = run(run_collocates_command, {name, "node", "--span", c.span, "--top", "0", "--json"});
    std::vector<std::string> listed;
    for (const std::string& line : testing::lines_of(o.out)) {
      const nlohmann::json row = nlohmann::json::parse(line);
      // A line without a `word` key is the summary, not a row.
      if (row.contains("word")) listed.push_back(row["word"]);
    }
    // The command orders rows by score, while the expected lists are in byte order, so the words
    // are sorted before comparing.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.words) << c.span;
    EXPECT_EQ(o.status, c.words.empty() ? 1 : 0) << c.span;
  }
}

TEST_F(CollocatesCommand, MinimaTiesAndTheFirstRows) {
  build(testing::concordance_text(11, 300));
  const ScannedText scan(source_);
  const std::map<std::string, int> totals = scan.word_counts();
  const Outcome all = run(run_collocates_command, {name_, "god", "--top", "0", "--json"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::vector<nlohmann::json> rows;
  for (const std::string& line : testing::lines_of(all.out)) rows.push_back(nlohmann::json::parse(line));
  // Drops the summary, so that `rows` holds word rows only and can serve as the reference for the
  // filtered runs below.
  rows.pop_back();
  // Ties: the score, then the count, then the word.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& x = rows[i - 1];
    const auto& y = rows[i];
    const bool in_order =
        x["g2"] > y["g2"] ||
        (x["g2"] == y["g2"] && (x["count"] > y["count"] || (x["count"] == y["count"] && x["word"] < y["word"])));
    EXPECT_TRUE(in_order) << x << " before " << y;
  }
  // --min and --min-count keep exactly the rows that pass, in the same order; --top the first.
  for (const auto& [min_total, min_count] : std::vector<std::pair<int, int>>{{1, 1}, {40, 1}, {1, 5}, {60, 8}}) {
    std::vector<nlohmann::json> kept;
    for (const auto& r : rows) {
      if (r["total"] >= min_total && r["count"] >= min_count) kept.push_back(r);
    }
    for (const int top : {0, 3}) {
      const Outcome o =
          run(run_collocates_command, {name_, "god", "--min", std::to_string(min_total), "--min-count",
                                       std::to_string(min_count), "--top", std::to_string(top), "--json"});
      std::vector<std::string> lines = testing::lines_of(o.out);
      // The summary is removed only if there is output, since pop_back on an empty vector is
      // undefined.
      if (!lines.empty()) lines.pop_back();
      const std::size_t want = top == 0 ? kept.size() : std::min<std::size_t>(kept.size(), 3);
      // Must be an ASSERT: the loops below index `kept` by the position of the printed lines.
      ASSERT_EQ(lines.size(), want) << min_total << " " << min_count << " " << top;
      // Whole rows are compared, scores included: the minimums and --top may only remove rows,
      // never change the figures of those that remain.
      for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(nlohmann::json::parse(lines[i]), kept[i]);
      for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_GE(totals.at(kept[i]["word"]), min_total);
    }
  }
}

// Pairs as a scan of the source counts them: every (occurrence of NODE, occurrence of W)
// with W within the span of NODE's in the same volume; and the places of the spans, S for
// nL,mR (n + m) or, for the lines span, the other occurrences of the lines within two, which
// the scan counts for each occurrence.
struct PairCells {
  double pairs = 0;
  double node_places = 0, word_places = 0, all_places = 0;
  double node_total = 0, word_total = 0, tokens = 0;
};

// Prepares the line index and the span sizes once for a given span, after which cells can be asked
// for any pair of words. It keeps references to the tokens and the volume table, so both must
// outlive it; the span is copied.
class PairScan {
 public:
  // `volume_of_line[l]` the volume of line l (from 1).
  PairScan(const std::vector<ScannedToken>& tokens, const std::vector<int>& volume_of_line, const ScanSpan& span)
      : tokens_(tokens), volume_of_line_(volume_of_line), span_(span) {
    const int lines = tokens.empty() ? 0 : tokens.back().line;
    // Two extra entries: index 0 is unused because lines count from 1, and the one past the last
    // line keeps the token count as an end mark. Lines with no words start with that same value.
    line_first_.assign(static_cast<std::size_t>(lines) + 2, tokens.size());
    // Walking backwards makes the last write for each line the one for its first token.
    for (std::size_t t = tokens.size(); t-- > 0;) line_first_[static_cast<std::size_t>(tokens[t].line)] = t;
    for (std::size_t l = line_first_.size() - 1; l-- > 1;)
      line_first_[l] = std::min(line_first_[l], line_first_[l + 1]);
    places_.resize(tokens.size());
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      // A word span always has left + right places, even at the edges of the text where fewer
      // tokens exist. A line span has no fixed size, so the neighbours are counted; that calls
      // for_near, which needs line_first_ complete by now.
      places_[t] = span.left + span.right;
      if (span.words) continue;
      places_[t] = 0;
      for_near(t, [&](std::size_t) { ++places_[t]; });
    }
  }

  PairCells cells(const std::string& node, const std::string& w) const {
    PairCells cells;
    for (std::size_t t = 0; t < tokens_.size(); ++t) {
      cells.tokens += 1;
      cells.all_places += places_[t];
      // The comma keeps both sums under the one condition. This line and the totals above it must
      // come before the `continue`, since they concern every token and not just the node.
      if (tokens_[t].word == w) cells.word_total += 1, cells.word_places += places_[t];
      if (tokens_[t].word != node) continue;
      cells.node_total += 1;
      cells.node_places += places_[t];
      // Each matching neighbour adds 1, and an occurrence of W near two nodes is added for both,
      // so the sum can exceed the total of W.
      for_near(t, [&](std::size_t u) { cells.pairs += tokens_[u].word == w; });
    }
    return cells;
  }

 private:
  // Calls `visit` for every other token within the span of token t.
  template <typename Visit>
  void for_near(std::size_t t, Visit visit) const {
    const ScannedToken& centre = tokens_[t];
    std::size_t first = 0, end = 0;
    if (span_.words) {
      // The subtraction is unsigned and would wrap round near the start of the text, so it is made
      // only when t is large enough: t 2 with 5 words to the left starts at 0. `end` is exclusive,
      // hence the 1 added for the last word on the right.
      first = t >= static_cast<std::size_t>(span_.left) ? t - static_cast<std::size_t>(span_.left) : 0;
      end = std::min(tokens_.size(), t + static_cast<std::size_t>(span_.right) + 1);
    } else {
      const int last = static_cast<int>(line_first_.size()) - 2;
      first = line_first_[static_cast<std::size_t>(std::max(1, centre.line - 2))];
      end = line_first_[static_cast<std::size_t>(std::min(last, centre.line + 2)) + 1];
    }
    for (std::size_t u = first; u < end; ++u) {
      const ScannedToken& other = tokens_[u];
      // A span stops at a volume's boundary even where the lines or words run on in the source, so
      // tokens of the neighbouring volume are passed over. This also makes the counted places of a
      // line span smaller there.
      if (u == t || volume_of_line_[static_cast<std::size_t>(other.line)] !=
                        volume_of_line_[static_cast<std::size_t>(centre.line)]) {
        continue;
      }
      const long long d = other.place - centre.place;
      // The range above only limits the walk; this is the definition of the span itself, in the
      // same terms as has_near.
      const bool within = span_.words ? d >= -span_.left && d <= span_.right : std::abs(other.line - centre.line) <= 2;
      if (within) visit(u);
    }
  }

  const std::vector<ScannedToken>& tokens_;
  const std::vector<int>& volume_of_line_;
  ScanSpan span_;
  std::vector<std::size_t> line_first_;  // the first token of line l or of a line after it
  // The number of places in the span of each token, by token index.
  std::vector<double> places_;
};

// Each measure over pairs, written out: E = f(NODE) f(W) S / N for a span of words (the
// places' sums otherwise), MI and t over it, G2 over the places' four cells, logDice over the
// words' frequencies.
double pair_score(const std::string& measure, const PairCells& p, const ScanSpan& span) {
  // Both forms agree for a word span, where each token has S places: f(NODE) S * f(W) S / (N S)
  // reduces to the first. With frequencies 2 and 3, S 8 and N 100, both give 0.48.
  const double e = span.words ? p.node_total * p.word_total * (span.left + span.right) / p.tokens
                              : p.node_places * p.word_places / p.all_places;
  if (measure == "mi") return std::log2(p.pairs / e);
  if (measure == "t") return (p.pairs - e) / std::sqrt(p.pairs);
  // Uses frequencies rather than E. As pairs may outnumber the occurrences, the score can pass 14:
  // 6 pairs with totals 2 and 3 give 14 + log2(12 / 5), about 15.26.
  if (measure == "logdice") return 14 + std::log2(2 * p.pairs / (p.node_total + p.word_total));
  // The cells are counted in places, so row and column totals are node_places and word_places, and
  // textbook_score works out its expected values from them.
  return textbook_score("g2", {p.pairs, p.node_places - p.pairs, p.word_places - p.pairs,
                               p.all_places - p.node_places - p.word_places + p.pairs});
}

TEST_F(CollocatesCommand, PairsAreCountedAndScoredAsAScanOfTheSourceCountsThem) {
  build(testing::concordance_text(13, 250));
  const ScannedText scan(source_);
  const std::vector<ScannedToken> tokens = tokens_of(scan);
  // Every line is in volume 0, so no span is cut. The extra entry allows indexing by line numbers
  // that start at 1.
  const std::vector<int> one_volume(static_cast<std::size_t>(scan.line_count()) + 1, 0);
  const std::map<std::string, int> totals = scan.word_counts();
  const std::vector<ScanSpan> spans = {
      {"lines", false, 0, 0}, {"4L,4R", true, 4, 4}, {"0L,3R", true, 0, 3}, {"2L,0R", true, 2, 0}};
  for (const std::string node : {"THE", "LIGHT"}) {
    for (const ScanSpan& span : spans) {
      for (const std::string measure : {"g2", "mi", "t", "logdice"}) {
        const std::string label = node + " " + span.option + " " + measure;
        // Pairs are the default; naming them changes nothing.
        const Outcome o = run(run_collocates_command,
                              {name_, node, "--span", span.option, "--measure", measure, "--top", "0", "--json"});
        ASSERT_EQ(o.status, 0) << label << o.err;
        // The full output must match byte for byte, summary included.
        EXPECT_EQ(run(run_collocates_command, {name_, node, "--span", span.option, "--measure", measure, "--top", "0",
                                               "--json", "--count", "pairs"})
                      .out,
                  o.out)
            << label;
        std::vector<std::string> lines = testing::lines_of(o.out);
        ASSERT_FALSE(lines.empty()) << label;
        const nlohmann::json summary = nlohmann::json::parse(lines.back());
        lines.pop_back();
        EXPECT_EQ(summary["count"], "pairs") << label;
        EXPECT_EQ(summary["node_total"], totals.at(node)) << label;
        EXPECT_EQ(summary["tokens"], tokens.size()) << label;
        std::map<std::string, PairCells> expected;
        const PairScan pair_scan(tokens, one_volume, span);
        for (const auto& [word, total] : totals) {
          if (word == node) continue;
          const PairCells cells = pair_scan.cells(node, word);
          if (cells.pairs > 0) expected[word] = cells;
        }
        ASSERT_EQ(lines.size(), expected.size()) << label;
        bool some_pairs_exceed_nodes = false;
        for (const std::string& line : lines) {
          const nlohmann::json row = nlohmann::json::parse(line);
          const std::string word = row["word"];
          ASSERT_EQ(expected.count(word), 1u) << label << " " << word;
          const PairCells& cells = expected.at(word);
          EXPECT_EQ(row["count"].get<double>(), cells.pairs) << label << " " << word;
          EXPECT_EQ(row["total"].get<double>(), cells.word_total) << label << " " << word;
          // When pairs are counted, `near` is the sum of the span sizes around the word, not the
          // number of tokens that have it near.
          EXPECT_EQ(row["near"].get<double>(), cells.word_places) << label << " " << word;
          const double want = pair_score(measure, cells, span);
          EXPECT_TRUE(close_to(row[measure].get<double>(), want, 1e-6))
              << label << " " << word << ": " << row[measure] << " against " << want;
          // Cell a of scan_cells is what `--count nodes` would report. Without at least one word
          // where the pairs exceed it, the two ways of counting would agree on this text and the
          // test could not tell them apart.
          some_pairs_exceed_nodes = some_pairs_exceed_nodes || cells.pairs > scan_cells(tokens, node, word, span).a;
        }
        // The text has a word more than once in some span of the node, where the counts part.
        EXPECT_TRUE(some_pairs_exceed_nodes) << label;
      }
    }
  }
}

TEST_F(CollocatesCommand, APairCountPassesTheCollocatesOwnTotalAndTheCellsStayWhole) {
  // Two occurrences of NODE, each with the three of CANDLE within two lines: six pairs of
  // three candles, two nodes. Every cell of the places' table is still whole, so every
  // measure is finite.
  build("candle candle\nnode\ncandle node\n");
  const Outcome pairs = run(run_collocates_command, {name_, "node", "--json"});
  ASSERT_EQ(pairs.status, 0) << pairs.err;
  const std::vector<std::string> rows = testing::lines_of(pairs.out);
  // CANDLE's row and the summary; NODE itself is not listed although its two occurrences are near
  // each other.
  ASSERT_EQ(rows.size(), 2u) << pairs.out;
  const nlohmann::json row = nlohmann::json::parse(rows[0]);
  EXPECT_EQ(row["word"], "CANDLE");
  EXPECT_EQ(row["count"], 6);
  EXPECT_EQ(row["total"], 3);
  // Every occurrence has the other four of the three lines in its span: 5 * 4 places in all,
  // 2 * 4 around NODE, 3 * 4 around CANDLE; the table a 6, b 2, c 6, d 6.
  EXPECT_EQ(row["near"], 12);
  // b is 8 - 6, c is 12 - 6 and d is 20 - 8 - 12 + 6. The first cell is above its expected 4.8, so
  // the score is positive, about 1.29.
  const double g2 = textbook_score("g2", {6, 2, 6, 6});
  EXPECT_TRUE(close_to(row["g2"].get<double>(), g2, 1e-9)) << row;
  const Outcome nodes = run(run_collocates_command, {name_, "node", "--json", "--count", "nodes"});
  ASSERT_EQ(nodes.status, 0) << nodes.err;
  // Both occurrences of NODE have a CANDLE within two lines, and each counts once however many
  // there are. The summary on the next line carries a `count` key only when pairs are counted.
  EXPECT_EQ(nlohmann::json::parse(testing::lines_of(nodes.out)[0])["count"], 2);
  EXPECT_EQ(nlohmann::json::parse(testing::lines_of(nodes.out)[1]).count("count"), 0u) << nodes.out;
  // The plain heading says what the count counts when it counts pairs, and names the span
  // and the count after the score. MI by pairs: E = 8 * 12 / 20 = 4.8, log2(6 / 4.8) = 0.32;
  // by nodes every token has CANDLE within its span, E = 2 * 5 / 5 = 2, log2(2 / 2) = 0.
  struct Case {
    std::string count;
    std::string out;
  };
  for (const Case& c : {Case{"pairs",
                             "word             pairs   total         MI  (span 2 lines, pairs)\n"
                             "CANDLE               6       3       0.32\n"},
                        Case{"nodes",
                             "word             count   total         MI  (span 2 lines, nodes)\n"
                             "CANDLE               2       3       0.00\n"}}) {
    const Outcome o = run(run_collocates_command, {name_, "node", "--count", c.count, "--measure", "mi"});
    EXPECT_EQ(o.status, 0) << c.count << o.err;
    EXPECT_EQ(o.out, c.out) << c.count;
  }
}

TEST_F(CollocatesCommand, PairsOverASetAreTheSumsOfItsVolumesForAnyJobs) {
  const std::string text = testing::concordance_text(19, 30000);
  const std::string name = dir_.file("V");
  ASSERT_EQ(run(run_build_command, {"-q", "--volumes", dir_.write("v.txt", text), name}).status, 0);
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  // With a single volume there would be no boundary for a span to stop at.
  ASSERT_GE(target.volumes.size(), 2u);
  const ScannedText scan(text);
  std::vector<int> volume_of_line(static_cast<std::size_t>(scan.line_count()) + 1, 0);
  for (int line = 1; line <= scan.line_count(); ++line) {
    int v = 0;
    while (v + 1 < static_cast<int>(target.volumes.size()) &&
           target.volumes[static_cast<std::size_t>(v) + 1].source_line <= line) {
      ++v;
    }
    volume_of_line[static_cast<std::size_t>(line)] = v;
  }
  const std::vector<ScannedToken> tokens = tokens_of(scan);
  for (const ScanSpan& span : {ScanSpan{"lines", false, 0, 0}, ScanSpan{"3L,3R", true, 3, 3}}) {
    const std::vector<std::string> arguments = {
        name, "counterrevolutionary", "--span", span.option, "--measure", "t", "--top", "0", "--json"};
    std::vector<std::string> with_jobs = arguments;
    with_jobs.insert(with_jobs.end(), {"--jobs", "3"});
    const Outcome o = run(run_collocates_command, arguments);
    ASSERT_EQ(o.status, 0) << span.option << o.err;
    // Splitting the work over three jobs may not change a byte of the output, the order of rows
    // included.
    EXPECT_EQ(run(run_collocates_command, with_jobs).out, o.out) << span.option;
    std::vector<std::string> lines = testing::lines_of(o.out);
    // At least one row besides the summary, so the loop below has something to compare.
    ASSERT_GE(lines.size(), 2u);
    lines.pop_back();
    const PairScan pair_scan(tokens, volume_of_line, span);
    for (const std::string& line : lines) {
      const nlohmann::json row = nlohmann::json::parse(line);
      // The scan is asked for the first 14 letters of the query word in upper case, the form under
      // which the long word is counted here.
      const PairCells cells = pair_scan.cells("COUNTERREVOLUT", row["word"]);
      EXPECT_EQ(row["count"].get<double>(), cells.pairs) << span.option << " " << row["word"];
      // The expected value uses the frequencies and token count of the whole set, so the score
      // must come from sums over all volumes and not from an average of scores per volume.
      EXPECT_TRUE(close_to(row["t"].get<double>(), pair_score("t", cells, span), 1e-6))
          << span.option << " " << row["word"];
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
