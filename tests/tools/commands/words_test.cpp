#include "tools/commands/words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "tools/cli/subcommands.hpp"
#include "tools/make/base_builder.hpp"

namespace quaridex::tools {
namespace {

using nlohmann::json;
using testing::ScannedText;
using testing::ScopedTempDir;

using Outcome = testing::CommandOutcome;
using testing::lines_of;

Outcome words(const std::vector<std::string>& arguments) { return testing::run_command(run_words_command, arguments); }

using WordsCommandOptions = BuiltBaseTest;

TEST_F(WordsCommandOptions, ByCountJsonAndThePlainListAgreeWithAScan) {
  build(testing::concordance_text(5, 400));
  const std::map<std::string, int> counts = ScannedText(source_).word_counts();
  const Outcome plain = words({name_});
  const Outcome by_count = words({name_, "--by-count"});
  const Outcome as_json = words({name_, "--json", "--by-count"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::string> rows = lines_of(plain.out);
  ASSERT_EQ(rows.size(), counts.size());
  // The plain list in the list's order, each count that of the scan.
  auto expected = counts.begin();
  for (const std::string& row : rows) {
    std::istringstream fields(row);
    std::string word;
    int count = 0;
    fields >> word >> count;
    EXPECT_EQ(word, expected->first);
    EXPECT_EQ(count, expected->second) << word;
    ++expected;
  }
  // By count: the same rows, most first, equal counts in list order.
  const std::vector<std::string> sorted = lines_of(by_count.out);
  std::vector<std::string> resorted = rows;
  std::stable_sort(resorted.begin(), resorted.end(), [&](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(14)) > std::stoi(b.substr(14));
  });
  EXPECT_EQ(sorted, resorted);
  // JSON: the same words and counts as the rows sorted by count, then the totals.
  const std::vector<std::string> objects = lines_of(as_json.out);
  ASSERT_EQ(objects.size(), sorted.size() + 1);
  long long occurrences = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const json o = json::parse(objects[i]);
    std::istringstream fields(sorted[i]);
    std::string word;
    long long count = 0;
    fields >> word >> count;
    EXPECT_EQ(o, json({{"word", word}, {"count", count}})) << i;
    occurrences += count;
  }
  EXPECT_EQ(json::parse(objects.back()), json({{"total", sorted.size()}, {"occurrences", occurrences}}));
}

TEST_F(WordsCommandOptions, AStarAfterThePrefixMeansBeginningWith) {
  build("life lifelong life\nlinger lo\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::string life = "LIFE                2\nLIFELONG            1\n";
  const std::vector<Case> cases = {
      {{name_, "LIF*"}, 0, life, ""},
      {{name_, "lif"}, 0, life, ""},
      {{name_, "lif*", "--by-count"}, 0, life, ""},
      {{name_, "L*", "--by-count"},
       0,
       "LIFE                2\nLIFELONG            1\nLINGER              1\nLO                  1\n",
       ""},
      {{name_, "lif*", "--json"},
       0,
       "{\"word\":\"LIFE\",\"count\":2}\n{\"word\":\"LIFELONG\",\"count\":1}\n{\"total\":2,\"occurrences\":3}\n",
       ""},
      {{name_, "x*", "--json"},
       1,
       "{\"total\":0,\"occurrences\":0}\n",
       "quaridex-base: X*: no word of " + name_ + ".LST matches\n"},
      // A star anywhere stands for any letters.
      {{name_, "*ong"}, 0, "LIFELONG            1\n", ""},
      {{name_, "l*e*", "--by-count"}, 0, "LIFE                2\nLIFELONG            1\nLINGER              1\n", ""},
      {{name_, "li*e"}, 0, "LIFE                2\n", ""},
      {{name_, "l*z"}, 1, "", "quaridex-base: L*Z: no word of " + name_ + ".LST matches\n"},
      {{name_, "li-fe"}, 2, "", "quaridex-base: 'li-fe': a pattern is letters A-Z and * for any letters\n"},
      {{name_, "*"},
       0,
       "LIFE                2\nLIFELONG            1\nLINGER              1\nLO                  1\n",
       ""},
      {{name_, "--sorted"},
       2,
       "",
       "quaridex-base: words: unknown option '--sorted'\nusage: quaridex-base words NAME [PATTERN] [--by-count] "
       "[--json]\n"},
      {{name_, "-\x1b[2J"},
       2,
       "",
       "quaridex-base: words: unknown option '-\\x1B[2J'\nusage: quaridex-base words NAME [PATTERN] [--by-count] "
       "[--json]\n"},
      {{"--json"},
       2,
       "",
       "quaridex-base: words: needs NAME\nusage: quaridex-base words NAME [PATTERN] [--by-count] [--json]\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = words(c.arguments);
    const std::string label = c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0];
    EXPECT_EQ(o.status, c.status) << label;
    EXPECT_EQ(o.out, c.out) << label;
    EXPECT_EQ(o.err, c.err) << label;
  }
}

}  // namespace
}  // namespace quaridex::tools
