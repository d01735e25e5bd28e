/*
 * Checks plot's cells, marks, labels, messages and dispersion against counts made from a scan of
 * the source text. The first tests take the cell and glyph functions by themselves. Those after
 * them build a base, run the command in this process and compare its plain or JSON output with
 * cells, ranges and DP worked out here or by the scanning helpers. The last test goes below the
 * command: it compares the line lists plot draws from with the rows the page builder makes, volume
 * by volume, on one job and on four, and then on a base damaged on purpose.
 */
#include "tools/commands/plot.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/dispersion_scan.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/commands/build.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {
namespace {

using nlohmann::json;
using testing::ScannedParts;
using testing::ScannedText;
using testing::ScopedTempDir;

using Outcome = testing::CommandOutcome;
using testing::lines_of;

Outcome plot(const std::vector<std::string>& arguments) { return testing::run_command(run_plot_command, arguments); }

// The cells must cover the lines in order with no gap. Ten lines in three cells fall into 1-4, 5-7
// and 8-10. No case has more cells than lines, since some cell would then have no line.
TEST(PlotCells, PartitionTheLinesInOrder) {
  const std::vector<std::pair<int, int>> cases = {{1, 1}, {7, 7}, {10, 3}, {100, 7}, {9012, 62}, {99999, 150}};
  for (const auto& [lines, cells] : cases) {
    const std::string label = std::to_string(lines) + " lines, " + std::to_string(cells) + " cells";
    EXPECT_EQ(first_line_of_cell(0, lines, cells), 1) << label;
    // The cell past the last starts one line past the end, which lets the last line of each cell
    // be found as the next cell's first line less one.
    EXPECT_EQ(first_line_of_cell(cells, lines, cells), lines + 1) << label;
    for (int c = 0; c < cells; ++c) {
      const int first = first_line_of_cell(c, lines, cells);
      const int last = first_line_of_cell(c + 1, lines, cells) - 1;
      ASSERT_LE(first, last) << label << ", cell " << c << " covers no line";
      // The two functions have to be inverses at both edges of a cell, where an error in rounding
      // would show first.
      EXPECT_EQ(cell_of_line(first, lines, cells), c) << label;
      EXPECT_EQ(cell_of_line(last, lines, cells), c) << label;
    }
  }
}

// A block has eight heights and a mark four, both rounded up, so a count above zero is not drawn
// as blank. 999 of 1000 reaches the full block, and 6 of 10 gives 4.8, so height 5, and for the
// marks 2.4, so the third, "|".
TEST(PlotCells, GlyphsByShareOfTheFullestCellRoundedUp) {
  struct Case {
    long long count, most;
    const char* block;
    const char* mark;
  };
  const Case cases[] = {
      {0, 8, " ", " "},           {1, 8, "\u2581", "."},  {2, 8, "\u2582", "."},  {3, 8, "\u2583", ":"},
      {4, 8, "\u2584", ":"},      {7, 8, "\u2587", "#"},  {8, 8, "\u2588", "#"},  {1, 1000, "\u2581", "."},
      {999, 1000, "\u2588", "#"}, {5, 10, "\u2584", ":"}, {6, 10, "\u2585", "|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cell_glyph(c.count, c.most, false), c.block) << c.count << " of " << c.most;
    EXPECT_EQ(cell_glyph(c.count, c.most, true), c.mark) << c.count << " of " << c.most;
  }
}

using PlotCommand = BuiltBaseTest;

TEST_F(PlotCommand, AWholePlotWithItsScale) {
  // 20 lines; A on lines 1 (twice), 2, 10 and 20; B on line 10; 10 cells of 2 lines each.
  std::string source = "a a\na\n";
  for (int line = 3; line <= 20; ++line) source += line == 10 ? "a b\n" : line == 20 ? "a\n" : "x\n";
  build(source);
  EXPECT_EQ(plot({name_, "a", "b", "--width", "10"}).out,
            "A    5 \u2588   \u2583    \u2583\n"
            "B    1     \u2583\n"
            "line   1\n");
  EXPECT_EQ(plot({name_, "a", "b", "--width", "20", "--ascii"}).out,
            "A    5 #:       :         :\n"
            "B    1          :\n"
            "line   1         11\n");
  // One cell a line: line 1 holds two rows, the fullest cell. An operator plots the query's
  // rows: A & B lists the A on line 10 alone.
  EXPECT_EQ(plot({name_, "a & b", "--width", "10", "--ascii"}).out,
            "A & B 1     #\n"
            "line    1\n");
}

TEST_F(PlotCommand, CellsHoldTheRowsOfAScanAndSumToTheTotal) {
  build(testing::concordance_text(11, 700));
  const ScannedText scan(source_);
  const int lines = scan.line_count();
  for (const std::string word : {"THE", "ZEBRA", "BREAD"}) {
    // The last width relies on the text having at least 700 lines, as plot makes no more cells
    // than there are lines.
    for (const int cells : {1, 13, 64, 700}) {
      const Outcome o = plot({name_, word, "--width", std::to_string(cells), "--ascii"});
      ASSERT_EQ(o.status, 0) << o.err;
      const std::vector<int> found = scan.occurrences(word);
      // Filled from the scan by putting line l in cell (l - 1) * cells / lines, rounded down,
      // without calling the functions under test.
      std::vector<long long> expected(static_cast<std::size_t>(cells), 0);
      for (const int line : found)
        ++expected[static_cast<std::size_t>((line - 1) * static_cast<long long>(cells) / lines)];
      long long sum = 0, most = 0;
      for (const long long c : expected) sum += c, most = std::max(most, c);
      // Makes sure that the expected cells themselves lost no row before anything is compared with
      // them.
      ASSERT_EQ(sum, static_cast<long long>(found.size()));
      const std::string total = std::to_string(found.size());
      // The name is padded to at least 4, the width of "line" on the scale's row, with a blank
      // after it: "THE" gets two blanks before its total.
      std::string row = word + std::string(std::max<std::size_t>(word.size(), 4) - word.size() + 1, ' ') + total + ' ';
      // Integer division rounded up picks the mark: 1 of 3 gives (4 + 2) / 3 = 2, the second mark,
      // ":". Zero is handled apart because it would give index -1. Blanks at the end are then
      // dropped, as the row is expected without them.
      for (const long long c : expected) row += c == 0 ? " " : std::string(1, ".:|#"[(c * 4 + most - 1) / most - 1]);
      while (row.back() == ' ') row.pop_back();
      EXPECT_EQ(lines_of(o.out).at(0), row) << word << ", " << cells << " cells";
      EXPECT_EQ(count_cells(found, lines, cells), std::vector<std::int64_t>(expected.begin(), expected.end()));
    }
  }
}

TEST_F(PlotCommand, ArgumentsAndMessages) {
  // Alpha and gamma stand four lines apart, beyond the two lines an operator reaches by default,
  // while alpha and beta share a line. The "&" and "!" queries below therefore both come out
  // empty.
  build("alpha beta\n\n\n\ngamma\n");
  const std::string usage =
      "usage: quaridex-base plot NAME QUERY [QUERY ...] [--width N] [--ascii] [--case-sensitive] [--dispersion "
      "[--parts K|texts]] "
      "[--json | --tsv | --csv | --svg FILE] "
      "[--texts LIST] [--where COND] [--within N] [--jobs N]\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // Status 0 means that some query found rows, even if another drew a message; 1 that none did; 2
  // that the request could not be carried out. The usage text follows faults in the options or a
  // missing query, but not a malformed query, too many parts or a base that cannot be opened. The
  // escape byte in the unknown option has to come back spelt out, so that a terminal does not act
  // on it.
  const std::vector<Case> cases = {
      {{name_, "alpha", "delta"}, 0, "quaridex-base: DELTA: no such word in " + name_ + ".LST; did you mean BETA?\n"},
      {{name_, "delta"}, 1, "quaridex-base: DELTA: no such word in " + name_ + ".LST; did you mean BETA?\n"},
      {{name_, "alpha & gamma"}, 1, "quaridex-base: ALPHA & GAMMA: no ALPHA within 2 lines of GAMMA\n"},
      {{name_, "alpha ! beta"}, 1, "quaridex-base: ALPHA ! BETA: every ALPHA has BETA within 2 lines\n"},
      {{name_, "alpha &"},
       2,
       "quaridex-base: 'alpha &': a query is WORD, or WORD1 &, |, ! or blank, WORD2; a word may be a PATTERN* or a "
       "\"phrase of words\"\n"},
      {{name_}, 2, "quaridex-base: plot: needs NAME and a QUERY\n" + usage},
      {{name_, "alpha", "--width", "0"},
       2,
       "quaridex-base: plot: --width needs a number of cells, 1 to 99,999\n" + usage},
      {{name_, "alpha", "--width"}, 2, "quaridex-base: plot: --width needs a number of cells, 1 to 99,999\n" + usage},
      {{name_, "alpha", "-x"}, 2, "quaridex-base: plot: unknown option '-x'\n" + usage},
      {{name_, "alpha", "--parts", "1"},
       2,
       "quaridex-base: plot: --parts needs a number of parts, 2 or more, or texts\n" + usage},
      {{name_, "alpha", "--parts", "two"},
       2,
       "quaridex-base: plot: --parts needs a number of parts, 2 or more, or texts\n" + usage},
      {{name_, "alpha", "--json", "--parts"},
       2,
       "quaridex-base: plot: --parts needs a number of parts, 2 or more, or texts\n" + usage},
      {{name_, "alpha", "--parts", "6"}, 2, "quaridex-base: " + name_ + ".TXT: 5 lines cannot make 6 parts\n"},
      {{name_, "alpha", "--parts", "5"}, 0, ""},
      {{name_, "alpha", "--dispersion"}, 0, ""},
      {{name_, "alpha", "-\x1b[2J"}, 2, "quaridex-base: plot: unknown option '-\\x1B[2J'\n" + usage},
      {{dir_.file("none"), "alpha"},
       2,
       "quaridex-base: " + dir_.file("none") + ".TXT: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = plot(c.arguments);
    const std::string label = c.arguments.size() > 1 ? c.arguments[1] : "(name only)";
    EXPECT_EQ(o.status, c.status) << label;
    EXPECT_EQ(o.err, c.err) << label;
  }
}

// The counts of `lines` on each of `cells` cells, line l in cell floor((l - 1) * cells / L).
std::vector<long long> scanned_cells(const std::vector<int>& lines, int all_lines, int cells) {
  // A line listed twice counts twice. The last line falls in the last cell, since (L - 1) * cells
  // / L stays below `cells`. The product is widened first because large line and cell counts
  // together would overflow an int.
  std::vector<long long> counts(static_cast<std::size_t>(cells), 0);
  for (const int line : lines)
    ++counts[static_cast<std::size_t>((line - 1) * static_cast<long long>(cells) / all_lines)];
  return counts;
}

// Formats a DP as the plot's label prints it, so the expected text rounds in the same way.
std::string three_decimals(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", x);
  return text;
}

// One object a query against the scan: each of `words` is a query whose rows are its
// occurrences; then the totals.
void expect_json_plot(const std::string& out, const ScannedText& scan, const std::vector<std::string>& words,
                      const ScannedParts& parts, int cells, const std::string& label) {
  const std::vector<std::string> objects = lines_of(out);
  // Fatal, because the loop below indexes the objects by query.
  ASSERT_EQ(objects.size(), words.size() + 1) << label;
  for (std::size_t q = 0; q < words.size(); ++q) {
    const json o = json::parse(objects[q]);
    // at() throws for a word that was not scanned, so `words` must be spelt as the scan spells
    // them, in capitals, whatever the command was given.
    const std::vector<long long>& v = parts.counts.at(words[q]);
    EXPECT_EQ(o["query"], words[q]) << label;
    EXPECT_EQ(o["total"], scan.occurrences(words[q]).size()) << label << ' ' << words[q];
    EXPECT_EQ(o["cells"].get<std::vector<long long>>(),
              scanned_cells(scan.occurrences(words[q]), scan.line_count(), cells))
        << label << ' ' << words[q];
    EXPECT_EQ(o["range"], testing::scanned_range(v)) << label << ' ' << words[q];
    const double dp = testing::scanned_dp(v, parts.sizes);
    // The tolerance is one millionth of the DP itself. The inner maximum keeps it from shrinking
    // to nothing when the DP is zero.
    EXPECT_NEAR(o["dp"].get<double>(), dp, 1e-6 * std::max(dp, 1e-6)) << label << ' ' << words[q];
  }
  json last = json::parse(objects.back());
  // Must come before the lookups: operator[] on a JSON object that is not const adds a missing key
  // as null.
  ASSERT_TRUE(last.contains("made")) << label;
  EXPECT_EQ(last["made"]["lines"], scan.line_count()) << label;
  EXPECT_EQ(last["made"]["cells"], cells) << label;
  EXPECT_EQ(last["made"]["parts"], parts.sizes.size()) << label;
  // The parts have to make up the whole text, so the sum of their sizes must equal the occurrences
  // the plot reports.
  long long occurrences = 0;
  for (const long long size : parts.sizes) occurrences += size;
  EXPECT_EQ(last["made"]["occurrences"], occurrences) << label;
  // With "made" taken out, the rest is compared as a whole, so an unexpected key in the summary
  // fails too.
  last.erase("made");
  EXPECT_EQ(last, json({{"lines", scan.line_count()}, {"cells", cells}, {"parts", parts.sizes.size()}})) << label;
}

TEST_F(PlotCommand, DispersionOfTwoHalvesInTheLabels) {
  // The plot above in two parts: lines 1-10 hold 12 occurrences (A twice on line 1, A on 2,
  // seven X, A and B on 10), lines 11-20 hold 10 (nine X, A on 20). A's rows are 4 and 1 of
  // 5, B's 1 and 0.
  std::string source = "a a\na\n";
  for (int line = 3; line <= 20; ++line) source += line == 10 ? "a b\n" : line == 20 ? "a\n" : "x\n";
  build(source);
  // Each half's share of the text. DP is half the sum of the differences between a part's share of
  // the rows and its share of the text: for A, (|0.8 - 0.545| + |0.2 - 0.455|) / 2, printed as
  // 0.255, and for B, 0.455.
  const double s1 = 12.0 / 22, s2 = 10.0 / 22;
  const double dp_a = (std::abs(4.0 / 5 - s1) + std::abs(1.0 / 5 - s2)) / 2;
  const double dp_b = (std::abs(1.0 - s1) + std::abs(0.0 - s2)) / 2;
  const Outcome o = plot({name_, "a", "b", "--width", "10", "--parts", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The labels' columns are as wide as their names, query 5, rows 4, range 5 and DP 5, each
  // with a blank after it: the cells start at column 24.
  EXPECT_EQ(o.out,
            "query rows range    DP over 2 parts\n"
            "A        5     2 " +
                three_decimals(dp_a) +
                " \u2588   \u2583    \u2583\n"
                "B        1     1 " +
                three_decimals(dp_b) +
                "     \u2583\n"
                "line" +
                std::string(19, ' ') + "1\n");
  // The same cells as without dispersion.
  const std::vector<std::string> plain = lines_of(plot({name_, "a", "b", "--width", "10"}).out);
  const std::vector<std::string> with = lines_of(o.out);
  // The dispersion form has a heading line, so its row 1 answers to row 0 of the plain form. The
  // cells start after 23 characters of labels in the one and 7 in the other.
  EXPECT_EQ(with[1].substr(23), plain[0].substr(7));
  EXPECT_EQ(with[2].substr(23), plain[1].substr(7));
}

TEST_F(PlotCommand, JsonCellsRangeAndDpAgreeWithAScan) {
  build(testing::concordance_text(11, 700));
  const ScannedText scan(source_);
  const std::vector<std::string> words = {"THE", "ZEBRA", "BREAD"};
  // 0 stands for leaving --parts out, when ten equal parts are expected.
  for (const int parts : {0, 2, 7}) {
    const ScannedParts expected = testing::scan_equal_parts(scan, parts == 0 ? 10 : parts);
    for (const int cells : {1, 13, 700}) {
      const std::string label = std::to_string(parts) + " parts, " + std::to_string(cells) + " cells";
      std::vector<std::string> arguments = {name_, "the", "zebra", "bread", "--json", "--width", std::to_string(cells)};
      if (parts > 0) arguments.insert(arguments.end(), {"--parts", std::to_string(parts)});
      const Outcome o = plot(arguments);
      ASSERT_EQ(o.status, 0) << label << o.err;
      expect_json_plot(o.out, scan, words, expected, cells, label);
    }
    // The plain labels: each query's range and its DP to the printed three decimals.
    std::vector<std::string> arguments = {name_, "the", "zebra", "bread", "--dispersion", "--width", "40"};
    if (parts > 0) arguments.insert(arguments.end(), {"--parts", std::to_string(parts)});
    const std::vector<std::string> rows = lines_of(plot(arguments).out);
    // The heading, a row a query and the scale.
    ASSERT_EQ(rows.size(), words.size() + 2);
    EXPECT_EQ(rows[0], "query rows range    DP over " + std::to_string(expected.sizes.size()) + " parts");
    for (std::size_t q = 0; q < words.size(); ++q) {
      // Reads the first four fields and leaves the cells after them alone. This works because each
      // query here is a single word without blanks.
      std::istringstream fields(rows[q + 1]);
      std::string query;
      long long total = 0;
      int range = 0;
      double dp = 0;
      fields >> query >> total >> range >> dp;
      const std::vector<long long>& v = expected.counts.at(words[q]);
      EXPECT_EQ(query, words[q]);
      EXPECT_EQ(total, static_cast<long long>(scan.occurrences(words[q]).size()));
      EXPECT_EQ(range, testing::scanned_range(v)) << words[q];
      // A number printed to three decimals may be off by half of the last one, 0.0005. The 1e-9
      // allows for floating-point error at exactly that limit.
      EXPECT_LE(std::abs(dp - testing::scanned_dp(v, expected.sizes)), 0.0005 + 1e-9) << words[q];
    }
  }
}

TEST_F(PlotCommand, JsonOverASetHasItsVolumesForParts) {
  const std::string text = testing::concordance_text(17, 52000);
  const std::string name = dir_.file("V");
  ASSERT_EQ(testing::run_command(run_build_command, {"--volumes", dir_.write("source.txt", text), name}).status, 0);
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  // Without several volumes the test would say nothing about a set, so a text too small to be
  // split stops it here.
  ASSERT_GE(target.volumes.size(), 3u);
  const int volumes = static_cast<int>(target.volumes.size());
  const ScannedText scan(text);
  std::vector<int> starts;
  // The source line each volume starts at marks where its part of the scan begins, so the expected
  // parts follow the split the build really made.
  for (const Volume& v : target.volumes) starts.push_back(static_cast<int>(v.source_line));
  const ScannedParts by_volume = testing::scan_volume_parts(scan, starts);
  const Outcome o = plot({name, "zebra", "lord", "--json", "--width", "60"});
  ASSERT_EQ(o.status, 0) << o.err;
  expect_json_plot(o.out, scan, {"ZEBRA", "LORD"}, by_volume, 60, "volumes");
  // An explicit --parts takes the place of the volumes: the expected parts are now seven equal
  // ones, which need not end where a volume does.
  const Outcome sevenths = plot({name, "zebra", "lord", "--json", "--width", "60", "--parts", "7"});
  ASSERT_EQ(sevenths.status, 0) << sevenths.err;
  expect_json_plot(sevenths.out, scan, {"ZEBRA", "LORD"}, testing::scan_equal_parts(scan, 7), 60, "7 parts");
  const std::vector<std::string> rows = lines_of(plot({name, "zebra", "--dispersion", "--width", "60"}).out);
  // The heading, the query's row and two rows of scale, the second of which marks the volumes.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].substr(0, 6), "query ");
  EXPECT_NE(rows[0].find(" DP over " + std::to_string(volumes) + " volumes"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[3].substr(0, 6), "volume");
}

// The lines of a query's rows as the page builder makes them, volume by volume.
std::vector<std::vector<int>> page_builder_lines(const QueryTarget& target, const ParsedQuery& query) {
  std::vector<std::vector<int>> lines(target.volumes.size());
  run_query(
      target, query,
      [&](const Volume& v, const QueryRow& r, const LineReader&) {
        // The volume's index comes from its address, which holds only while run_query hands over
        // the elements of target.volumes themselves and not copies. A line with several rows is
        // pushed once for each.
        lines[static_cast<std::size_t>(&v - target.volumes.data())].push_back(r.line);
        return true;
      },
      BaseReading::kMappedAsTheProgram);
  return lines;
}

TEST(PlotLines, EveryQuerysLinesAreThoseOfTheProgramsRowsOnAnyNumberOfJobs) {
  ScopedTempDir dir;
  const std::string set = dir.file("V");
  ASSERT_EQ(
      testing::run_command(run_build_command,
                           {"--volumes", "-q", dir.write("source.txt", testing::concordance_text(17, 52000)), set})
          .status,
      0);
  const std::string base = dir.file("B");
  ASSERT_EQ(testing::run_command(run_build_command, {"-q", dir.write("b.txt", testing::concordance_text(3, 900)), base})
                .status,
            0);
  // The same queries go to a set of volumes and to a single base, so both ways of resolving a name
  // are covered.
  for (const std::string& name : {set, base}) {
    QueryTarget target;
    std::string error;
    ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
    // A mix of single words, operators, a pattern, a phrase and a word that may have no rows,
    // since lines may be gathered differently for each kind.
    for (const char* text : {"the", "zebra", "counterrevolutionary", "bread", "the & lord", "the | bread", "lo*",
                             "\"the lord\"", "unheard"}) {
      ParsedQuery query;
      ASSERT_TRUE(parse_query_argument(text, query, error)) << error;
      const std::vector<std::vector<int>> expected = page_builder_lines(target, query);
      // Lines must come out in the same order on four jobs as on one, because the lists are
      // compared element by element.
      for (const int jobs : {1, 4}) {
        std::vector<std::vector<int>> lines;
        const QueryOutcome o = query_row_lines(target, query, jobs, lines);
        EXPECT_EQ(lines, expected) << name << " " << text << " " << jobs;
        std::int64_t rows = 0;
        // The outcome's count of rows covers the volumes together, so it is compared with the sum
        // over their lists.
        for (const std::vector<int>& own : expected) rows += static_cast<std::int64_t>(own.size());
        EXPECT_EQ(o.rows, rows) << name << " " << text << " " << jobs;
      }
    }
  }
  // A chain that starts at a record past the last is the page builder's to report.
  std::string list = testing::read_file(base + ".LST");
  // The list is walked in records of 23 bytes, each starting with its word padded with blanks to
  // 14, so THE is matched as a whole word and not as the start of a longer one.
  std::size_t at = 0;
  while (at < list.size() && list.compare(at, 14, "THE           ") != 0) at += 23;
  // If THE were not found, the replacement below would fall outside the list.
  ASSERT_LT(at, list.size());
  // Five characters replace five, so each record stays where it was and only this chain's start is
  // wrong.
  list.replace(at + 18, 5, "99999");
  dir.write("B.LST", list);
  QueryTarget target;
  std::string error;
  // Resolved again after the damage, so that the queries below work on the altered list.
  ASSERT_TRUE(resolve_query_target(base, target, error)) << error;
  ParsedQuery query;
  ASSERT_TRUE(parse_query_argument("the", query, error));
  std::vector<std::vector<int>> lines;
  const QueryOutcome damaged = query_row_lines(target, query, 1, lines);
  // One fault is expected, and it names the .IDX file, where the record is looked for, although it
  // is the .LST that was altered.
  ASSERT_EQ(damaged.read_faults.size(), 1u);
  EXPECT_NE(damaged.read_faults.front().find("B.IDX"), std::string::npos);
  // Whatever rows the page builder still makes from the damaged base, the line lists have to agree
  // with them.
  EXPECT_EQ(lines, page_builder_lines(target, query));
  // The same fault has to reach the user through the command, on standard error.
  const Outcome o = plot({base, "the", "--width", "10"});
  EXPECT_NE(o.err.find("B.IDX"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace quaridex::tools
