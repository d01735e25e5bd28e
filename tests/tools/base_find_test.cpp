/*
 * Tests the search of a base from the command line. A query is first brought into the form the
 * line editor would hand over, then run_find looks it up and prints rows of a running number, a
 * line number and an excerpt. The FindCommand fixture builds a small base in its own temporary
 * folder for each test, so a test may remove or damage its files without touching the others.
 */
#include "tools/base_find.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/base_builder.hpp"
#include "tools/subcommands.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

TEST(FindQuery, TakenAsTheLineEditorHandsItOver) {
  struct Case {
    std::string argument;
    std::string query;
  };
  // Blanks in front are kept and those at the end are removed, but tabs and control bytes drop out
  // anywhere. The cut to 32 characters comes before the trimming: in the fifth case the 32nd
  // character is a blank, so 31 remain. The accented letter becomes one cp437 byte and is not
  // raised to its capital.
  const std::vector<Case> cases = {
      {"life", "LIFE"},
      {"  Life &  family   ", "  LIFE &  FAMILY"},
      {"life\t|\x01health", "LIFE|HEALTH"},
      {std::string(40, 'a'), std::string(32, 'A')},
      {"abcdefghijklmnopqrstuvwxyzabcde fg", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE"},
      {"caf\xC3\xA9", "CAF\x82"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(query_as_typed(c.argument), c.query) << c.argument;
}

TEST(FindRows, PrintedWithoutTrailingBlanksAsUtf8OrRaw) {
  const std::string row = "1    12    caf\x82 \xB0" + std::string(15, ' ');
  EXPECT_EQ(printed_row(row, false), "1    12    caf\xC3\xA9 \xE2\x96\x91");
  // Raw output leaves the bytes alone, but the blanks at the end still go.
  EXPECT_EQ(printed_row(row, true), "1    12    caf\x82 \xB0");
}

class FindCommand : public testing::QuaridexTest {
 protected:
  void SetUp() override {
    QuaridexTest::SetUp();
    name_ = dir_.file("B");
    std::ostringstream out, err;
    // A fatal failure in SetUp keeps the test body from running, so no test works on a base that
    // was not built.
    ASSERT_EQ(run_build({dir_.write("s.txt", source()), name_}, out, err), 0) << err.str();
  }

  // Line 1..3 as below, then 21 lines of "many" so that a listing runs over two pages.
  static std::string source() {
    std::string s = "Life and family\nhealth of life, caf\xC3\xA9\n\n\n\nfamily only\n";
    for (int i = 0; i < 21; ++i) s += "many\n";
    return s;
  }

  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  Outcome find(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = run_find(arguments, out, err);
    return {status, out.str(), err.str()};
  }

  ScopedTempDir dir_;
  std::string name_;
};

TEST_F(FindCommand, RowsExitStatusAndMessages) {
  const std::string not_found = "SELECTED WORD(S) OR COMBINATION NOT\nFOUND, press any key to continue...\n";
  const std::string no_combination = "NO LOGICAL COMBINATION FOUND\npress any key to continue...\n";
  struct Case {
    std::string query;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"life", 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      {"LIFE & family", 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      {"life family", 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      {"family | health", 0,
       "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n3    6     family only\n", ""},
      {"family ! health", 0, "1    6     family only\n", ""},
      // CAF stands at column 17, so its excerpt starts at 17 + 3/2 - 14 = 4.
      {"nothing | caf", 0, "1    2     lth of life, caf\xC3\xA9\n", ""},
      {"life ! nothing", 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      {"nothing", 1, "", not_found},
      {"life & nothing", 1, "", not_found},
      {"health & only", 1, "", no_combination},
      {"life ! health", 1, "", no_combination},
      {"life &", 2, "", "INPUT SYNTAX: WORD1 [([&],|,!) WORD2]\n"},
      {"life2", 2, "", "INPUT SYNTAX: WORD1 [([&],|,!) WORD2]\n"},
      {"", 2, "", "INPUT SYNTAX: WORD1 [([&],|,!) WORD2]\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = find({name_, c.query});
    EXPECT_EQ(o.status, c.status) << c.query;
    EXPECT_EQ(o.out, c.out) << c.query;
    EXPECT_EQ(o.err, c.err) << c.query;
  }
}

TEST_F(FindCommand, RawPrintsTheStoredBytes) {
  const Outcome o = find({name_, "caf", "--raw"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1    2     lth of life, caf\x82\n");
}

TEST_F(FindCommand, EveryPageIsPrinted) {
  const Outcome o = find({name_, "many"});
  EXPECT_EQ(o.status, 0);
  std::string expected;
  for (int i = 1; i <= 21; ++i) {
    char row[40];
    std::snprintf(row, sizeof row, "%-5d%-6d%s\n", i, i + 6, "many");
    expected += row;
  }
  EXPECT_EQ(o.out, expected);
}

TEST_F(FindCommand, ABaseThatCannotBeOpenedIsNamed) {
  std::filesystem::remove(name_ + ".IDX");
  const Outcome o = find({name_, "life"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "quaridex-base: " + name_ + ".IDX: cannot open: No such file or directory\n");
  // With the query left out the arguments are refused with the usage line, and the missing index
  // is not mentioned.
  const Outcome usage = find({name_});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "quaridex-base: find: needs NAME and QUERY\nusage: quaridex-base find NAME QUERY [--raw]\n");
}

TEST_F(FindCommand, ADamagedIndexIsReported) {
  // "many" has records 10 to 30; record 12's next record is made to point far past the end.
  std::string index = testing::read_file(name_ + ".IDX");
  // Record 12 starts at byte 11 * 15 = 165, and its next field follows 3 blanks, 5 places of line
  // and 2 of word, so it begins at 175. The base has 30 records, so 90000 leads nowhere.
  index.replace((12 - 1) * 15 + 10, 5, "90000");
  dir_.write("B.IDX", index);
  const Outcome o = find({name_, "many"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1    7     many\n2    8     many\n3    9     many\n");
  EXPECT_EQ(o.err, "quaridex-base: " + name_ + ".IDX: TEXT READING ERROR\n");
}

}  // namespace
}  // namespace quaridex::tools
