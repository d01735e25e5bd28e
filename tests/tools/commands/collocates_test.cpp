#include "tools/commands/collocates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli/subcommands.hpp"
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

struct Row {
  std::string word;
  long long count;
  long long total;
  double score;
};

std::vector<Row> rows_of(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream in(out);
  Row r;
  while (in >> r.word >> r.count >> r.total >> r.score) rows.push_back(r);
  return rows;
}

int line_count(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(LogLikelihood, KnownTablesAndItsSign) {
  EXPECT_DOUBLE_EQ(log_likelihood(10, 10, 10, 10), 0.0) << "independence scores 0";
  EXPECT_NEAR(log_likelihood(1, 0, 0, 1), 4 * std::log(2.0), 1e-12) << "all four cells expected 1/2";
  // a = 20 of 30 against an expectation of 10: attraction, scored positive.
  const double attracted = log_likelihood(20, 10, 10, 60);
  EXPECT_GT(attracted, 0);
  // The same table with the first column's cells swapped falls short of expectation.
  EXPECT_LT(log_likelihood(10, 20, 60, 10), 0);
  // G2 does not change when the table is transposed.
  EXPECT_NEAR(log_likelihood(5, 7, 11, 77), log_likelihood(5, 11, 7, 77), 1e-9);
}

using CollocatesCommand = BuiltBaseTest;

TEST_F(CollocatesCommand, CountsAreTheTotalsOfFindAndOfAScanOfTheText) {
  build(testing::concordance_text(7, 400));
  const ScannedText scan(source_);
  for (const std::string node : {"LORD", "ZEBRA", "THE"}) {
    const Outcome o = run(run_collocates_command, {name_, node, "--top", "0"});
    ASSERT_EQ(o.status, 0) << node << o.err;
    const std::vector<Row> rows = rows_of(o.out);
    const std::map<std::string, int> counts = scan.word_counts();
    // Every word that meets the node is listed, and only those.
    int meeting = 0;
    for (const auto& [word, total] : counts) meeting += word != node && scan.within_two_lines(node, word) > 0;
    EXPECT_EQ(static_cast<int>(rows.size()), meeting) << node;
    for (const Row& r : rows) {
      EXPECT_EQ(r.count, scan.within_two_lines(node, r.word)) << node << " & " << r.word;
      EXPECT_EQ(r.total, counts.at(r.word)) << r.word;
      EXPECT_NE(r.word, node);
    }
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].score, rows[i].score) << node << " row " << i;
    // The top words against the program's own AND.
    for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 5); ++i) {
      const Outcome found = run(run_find_command, {name_, node + " & " + rows[i].word});
      EXPECT_EQ(line_count(found.out), rows[i].count) << node << " & " << rows[i].word;
    }
  }
}

TEST_F(CollocatesCommand, TheWindowReachesTwoLinesEachWayAndCountsEachOccurrenceOnce) {
  // NODE on line 4: lines 2 to 6 are near. FAR on lines 1 and 7 is not; NEAR twice on line 2
  // and once on line 6 counts once for the one occurrence of NODE.
  build("far\nnear near\nx\nnode\nx\nnear\nfar\n");
  const Outcome o = run(run_collocates_command, {name_, "node", "--top", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<Row> rows = rows_of(o.out);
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
  struct Case {
    std::vector<std::string> arguments;
    int status;
    int rows;
    std::string err;
  };
  const std::string usage = "usage: quaridex-base collocates NAME WORD [--top N]\n";
  const std::vector<Case> cases = {
      {{name_, "beta"}, 0, 2, ""},
      {{name_, "beta", "--top", "1"}, 0, 1, ""},
      {{name_, "Beta", "--top", "0"}, 0, 2, ""},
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
       "quaridex-base: collocates: 'beta & gamma': WORD is one word of the letters A-Z, or a PATTERN* of them\n"},
      {{name_}, 2, 0, "quaridex-base: collocates: needs NAME and WORD\n" + usage},
      {{name_, "beta", "--wide"}, 2, 0, "quaridex-base: collocates: unknown option '--wide'\n" + usage},
      // What the terminal would take for a command is shown, not sent.
      {{name_, "\x1b[2J"},
       2,
       0,
       "quaridex-base: collocates: '\\x1B[2J': WORD is one word of the letters A-Z, or a PATTERN* of them\n"},
      {{name_, "beta", "-\x1b[2J"}, 2, 0, "quaridex-base: collocates: unknown option '-\\x1B[2J'\n" + usage},
  };
  for (const Case& c : cases) {
    const Outcome o = run(run_collocates_command, c.arguments);
    const std::string label = c.arguments.size() > 1 ? c.arguments[1] + " " + std::to_string(c.arguments.size()) : "";
    EXPECT_EQ(o.status, c.status) << label;
    EXPECT_EQ(line_count(o.out), c.rows) << label;
    EXPECT_EQ(o.err, c.err) << label;
  }
}

}  // namespace
}  // namespace quaridex::tools
