#include "tools/commands/plot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli/subcommands.hpp"
#include "tools/make/base_builder.hpp"

namespace quaridex::tools {
namespace {

using testing::ScannedText;
using testing::ScopedTempDir;

using Outcome = testing::CommandOutcome;
using testing::lines_of;

Outcome plot(const std::vector<std::string>& arguments) { return testing::run_command(run_plot_command, arguments); }

TEST(PlotCells, PartitionTheLinesInOrder) {
  const std::vector<std::pair<int, int>> cases = {{1, 1}, {7, 7}, {10, 3}, {100, 7}, {9012, 62}, {99999, 150}};
  for (const auto& [lines, cells] : cases) {
    const std::string label = std::to_string(lines) + " lines, " + std::to_string(cells) + " cells";
    EXPECT_EQ(first_line_of_cell(0, lines, cells), 1) << label;
    EXPECT_EQ(first_line_of_cell(cells, lines, cells), lines + 1) << label;
    for (int c = 0; c < cells; ++c) {
      const int first = first_line_of_cell(c, lines, cells);
      const int last = first_line_of_cell(c + 1, lines, cells) - 1;
      ASSERT_LE(first, last) << label << ", cell " << c << " covers no line";
      EXPECT_EQ(cell_of_line(first, lines, cells), c) << label;
      EXPECT_EQ(cell_of_line(last, lines, cells), c) << label;
    }
  }
}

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
    for (const int cells : {1, 13, 64, 700}) {
      const Outcome o = plot({name_, word, "--width", std::to_string(cells), "--ascii"});
      ASSERT_EQ(o.status, 0) << o.err;
      const std::vector<int> found = scan.occurrences(word);
      std::vector<long long> expected(static_cast<std::size_t>(cells), 0);
      for (const int line : found)
        ++expected[static_cast<std::size_t>((line - 1) * static_cast<long long>(cells) / lines)];
      long long sum = 0, most = 0;
      for (const long long c : expected) sum += c, most = std::max(most, c);
      ASSERT_EQ(sum, static_cast<long long>(found.size()));
      const std::string total = std::to_string(found.size());
      std::string row = word + std::string(std::max<std::size_t>(word.size(), 4) - word.size() + 1, ' ') + total + ' ';
      for (const long long c : expected) row += c == 0 ? " " : std::string(1, ".:|#"[(c * 4 + most - 1) / most - 1]);
      while (row.back() == ' ') row.pop_back();
      EXPECT_EQ(lines_of(o.out).at(0), row) << word << ", " << cells << " cells";
      EXPECT_EQ(count_cells(found, lines, cells), std::vector<std::int64_t>(expected.begin(), expected.end()));
    }
  }
}

TEST_F(PlotCommand, WidthFromColumnsLessTheLabelsAndNeverMoreCellsThanLines) {
  std::string source;
  for (int line = 1; line <= 100; ++line) source += line == 100 ? "end\n" : "x\n";
  build(source);
  const char* saved = std::getenv("COLUMNS");
  const std::string before = saved ? saved : "";
  ::setenv("COLUMNS", "30", 1);
  // "END 1 " is 9 wide with "line": 30 - 9 cells, the last of which holds line 100.
  EXPECT_EQ(lines_of(plot({name_, "end", "--ascii"}).out).at(0), "END  1 " + std::string(22, ' ') + "#");
  ::setenv("COLUMNS", "300", 1);
  EXPECT_EQ(lines_of(plot({name_, "end", "--ascii"}).out).at(0).size(), 7u + 100u);
  EXPECT_EQ(lines_of(plot({name_, "end", "--ascii", "--width", "500"}).out).at(0).size(), 7u + 100u);
  if (saved) {
    ::setenv("COLUMNS", before.c_str(), 1);
  } else {
    ::unsetenv("COLUMNS");
  }
}

TEST_F(PlotCommand, ArgumentsAndMessages) {
  build("alpha beta\n\n\n\ngamma\n");
  const std::string usage = "usage: quaridex-base plot NAME QUERY [QUERY ...] [--width N] [--ascii]\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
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
       "quaridex-base: plot: --width needs a number of cells, 1 or more\n" + usage},
      {{name_, "alpha", "--width"}, 2, "quaridex-base: plot: --width needs a number of cells, 1 or more\n" + usage},
      {{name_, "alpha", "-x"}, 2, "quaridex-base: plot: unknown option '-x'\n" + usage},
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

}  // namespace
}  // namespace quaridex::tools
