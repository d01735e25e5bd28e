#include "tools/commands/find.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/subcommands.hpp"
#include "tools/commands/find.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/output/json_output.hpp"
#include "tools/output/rows.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {
namespace {

using nlohmann::json;
using testing::ScannedText;
using testing::ScopedTempDir;

using Outcome = testing::CommandOutcome;
using testing::lines_of;

Outcome find(const std::vector<std::string>& arguments) { return testing::run_command(run_find_command, arguments); }

TEST(JsonStrings, Utf8WithEveryControlCharacterEscaped) {
  struct Case {
    std::string cp437;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"caf\x82", "\"caf\xC3\xA9\""},
      // Bytes below 32 and 127 are shown by their glyphs, as on the screen; byte 0 as a blank.
      {std::string("a\x1B[2J\x07\x7F", 7), "\"a\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x8C\x82\""},
      {std::string("\0x", 2), "\" x\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_string(out, c.cp437);
    EXPECT_EQ(out, c.json) << c.cp437;
    EXPECT_EQ(json::parse(out).get<std::string>().find('\x1B'), std::string::npos) << c.cp437;
  }
}

using FindCommandOptions = BuiltBaseTest;

TEST_F(FindCommandOptions, JsonRowsAreThePlainRowsWithTheLinesText) {
  build(testing::concordance_text(3, 300));
  const ScannedText scan(source_);
  std::vector<std::string> source_lines = lines_of(source_);
  for (const std::string query : {"lord", "god & king", "zebra | stone", "the ! lord", "lord god"}) {
    const Outcome plain = find({name_, query});
    const Outcome as_json = find({name_, query, "--json"});
    const Outcome counted = find({name_, query, "--count"});
    ASSERT_EQ(plain.status, 0) << query << plain.err;
    EXPECT_EQ(as_json.status, 0) << query;
    EXPECT_EQ(counted.status, 0) << query;
    const std::vector<std::string> rows = lines_of(plain.out);
    const std::vector<std::string> objects = lines_of(as_json.out);
    ASSERT_EQ(objects.size(), rows.size() + 1) << query;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const json row = json::parse(objects[i]);
      EXPECT_EQ(row["id"].get<long long>(), static_cast<long long>(i) + 1) << query;
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "%-5lld%-6d", row["id"].get<long long>(), row["line"].get<int>());
      std::string rebuilt = prefix + row["excerpt"].get<std::string>();
      while (!rebuilt.empty() && rebuilt.back() == ' ') rebuilt.pop_back();
      EXPECT_EQ(rebuilt, rows[i]) << query << ", row " << i + 1;
      EXPECT_EQ(row["text"].get<std::string>(), source_lines.at(static_cast<std::size_t>(row["line"].get<int>()) - 1))
          << query << ", row " << i + 1;
    }
    EXPECT_EQ(json::parse(objects.back()), json({{"total", rows.size()}})) << query;
    EXPECT_EQ(counted.out, std::to_string(rows.size()) + "\n") << query;
  }
  // The counts against the scan of the text.
  EXPECT_EQ(find({name_, "lord", "--count"}).out, std::to_string(scan.occurrences("LORD").size()) + "\n");
  EXPECT_EQ(find({name_, "god & king", "--count"}).out, std::to_string(scan.within_two_lines("GOD", "KING")) + "\n");
}

TEST_F(FindCommandOptions, UnquotedQueriesNothingFoundAndBadOptions) {
  build("alpha beta\n\n\n\ngamma\n");
  const std::string usage = "usage: quaridex-base find NAME QUERY... [--json | --count | --kwic [--width N] [--sort KEYS]] [--source] [--raw] "
      "[--color[=WHEN]]\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{name_, "alpha", "beta", "--count"}, 0, "1\n", ""},
      {{name_, "delta", "--count"},
       1,
       "0\n",
       "quaridex-base: DELTA: no such word in " + name_ + ".LST; did you mean BETA?\n"},
      {{name_, "alpha & gamma", "--json"},
       1,
       "{\"total\":0}\n",
       "quaridex-base: ALPHA & GAMMA: no ALPHA within 2 lines of GAMMA\n"},
      {{name_, "delta & omega", "--count"},
       1,
       "0\n",
       "quaridex-base: DELTA: no such word in " + name_ +
           ".LST; did you mean BETA?\n"
           "quaridex-base: OMEGA: no such word in " +
           name_ + ".LST\n"},
      {{name_, "alpha &", "--count"},
       2,
       "",
       "quaridex-base: 'alpha &': a query is WORD, or WORD1 &, |, ! or blank, WORD2; a word may be a PATTERN* or a "
       "\"phrase of words\"\n"},
      {{name_, "alpha", "--json", "--count"},
       2,
       "",
       "quaridex-base: find: --json and --count do not go together\n" + usage},
      {{name_, "alpha", "--json", "--raw"},
       2,
       "",
       "quaridex-base: find: JSON is UTF-8: --raw does not go with --json\n" + usage},
      {{name_, "--count"}, 2, "", "quaridex-base: find: needs NAME and QUERY\n" + usage},
      // An option find does not have is refused by name, never taken into the query.
      {{name_, "-c", "alpha"}, 2, "", "quaridex-base: find: unknown option '-c'\n" + usage},
      {{name_, "alpha", "--fold"}, 2, "", "quaridex-base: find: unknown option '--fold'\n" + usage},
      // After -- every argument is the query's, even one that begins with '-'.
      {{name_, "--", "-alpha"},
       2,
       "",
       "quaridex-base: '-alpha': a query is WORD, or WORD1 &, |, ! or blank, WORD2; a word may be a PATTERN* or a "
       "\"phrase of words\"\n"},
      {{name_, "--count", "--", "alpha"}, 0, "1\n", ""},
      {{dir_.file("none"), "alpha", "--count"},
       2,
       "",
       "quaridex-base: " + dir_.file("none") + ".TXT: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = find(c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments[1];
    EXPECT_EQ(o.out, c.out) << c.arguments[1];
    EXPECT_EQ(o.err, c.err) << c.arguments[1];
    // What went wrong with the query is said as the plain find says it.
    if (c.status == 1) {
      std::ostringstream plain_out, plain_err;
      EXPECT_EQ(run_find_command({c.arguments[0], c.arguments[1]}, plain_out, plain_err), 1) << c.arguments[1];
      EXPECT_EQ(plain_err.str(), o.err) << c.arguments[1];
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
