/*
 * Tests how a word's chain is counted and how the words command lists a base. The chain test
 * builds a base in memory, overwrites one index field and hands the image to chain_length. The
 * command tests first build a base in a temporary directory, since the words command reads its
 * files, then compare exit status, output and messages exactly.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/words.hpp"
#include "tools/make/base_builder.hpp"

namespace quaridex::tools {
namespace {

// A base's files held by the test, and its image over them.
struct HeldBase {
  BaseFiles files;
  // Takes the strings as they stand at the call, so damage has to be written into files before
  // image() is called.
  BaseImage image() const { return {names_of_base("W"), files.text, files.list, files.index, {}}; }
};

HeldBase built_from(const std::string& source) {
  HeldBase held;
  std::string error;
  EXPECT_TRUE(make_base_files(split_into_lines(source), {}, "source", held.files, error)) << error;
  return held;
}

TEST(BaseWords, ChainLengthsCountEveryOccurrenceAndStopAtDamage) {
  // Entries: 1 B (2 occurrences), 2 C (1), 3 IS (1). Records: 1 B, 2 B, 3 IS, 4 C.
  struct Case {
    const char* name;
    int record;        // 0: no damage
    const char* next;  // the next-record field written into `record`
    std::array<int, 3> lengths;
  };
  const Case cases[] = {
      {"a sound base", 0, "", {2, 1, 1}},
      {"a chain that loops counts at most the records", 2, "    1", {4, 1, 1}},
      {"a next record past the index ends the count", 1, "  700", {1, 1, 1}},
      {"a next record that is no number ends the chain", 1, "xx   ", {1, 1, 1}},
  };
  for (const Case& c : cases) {
    HeldBase held = built_from("b b\nis c\n");
    // The next-record field is the last 5 bytes of a 15-byte record: for record 2 it starts at 1 *
    // 15 + 10 = 25. With 1 written there, B's chain runs 1, 2, 1, 2 and the count stops at the
    // index's 4 records.
    if (c.record != 0) held.files.index.replace(static_cast<std::size_t>(c.record - 1) * 15 + 10, 5, c.next);
    for (int entry = 1; entry <= 3; ++entry) {
      EXPECT_EQ(chain_length(held.image(), entry), c.lengths[static_cast<std::size_t>(entry - 1)])
          << c.name << ", entry " << entry;
    }
  }
}

TEST(BaseWords, CommandListsWordsWithAPrefix) {
  testing::ScopedTempDir dir;
  const std::string name = dir.file("W");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({dir.write("s.txt", "life lifelong life\nlinger\n"), name}, out, err), 0);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  // Status 1 means that the pattern matched nothing, 2 that the base or the arguments failed. A
  // bare pattern is a prefix: x is reported as X*.
  const std::vector<Case> cases = {
      {{name}, 0, "LIFE                2\nLIFELONG            1\nLINGER              1\n", ""},
      {{name, "lifel"}, 0, "LIFELONG            1\n", ""},
      {{name, "x"}, 1, "", "quaridex-base: X*: no word of " + name + ".LST matches\n"},
      {{dir.file("none")},
       2,
       "",
       "quaridex-base: " + dir.file("none") + ".LST: cannot open: No such file or directory\n"},
      {{},
       2,
       "",
       "quaridex-base: words: needs NAME\nusage: quaridex-base words NAME [PATTERN] [--exact] [--by-count] [--by-text "
       "| "
       "--by FIELD] [--json | --tsv | --csv] [--dispersion [--parts K|texts]] [--ignore FILE] [--texts LIST] [--where "
       "COND] [--jobs "
       "N]\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream o, e;
    const std::string label = c.arguments.empty() ? "(none)" : c.arguments.back();
    EXPECT_EQ(run_words_command(c.arguments, o, e), c.status) << label;
    EXPECT_EQ(o.str(), c.out) << label;
    EXPECT_EQ(e.str(), c.err) << label;
  }
}

TEST(BaseWords, AForeignListsControlBytesLeaveAsTheirGlyphs) {
  testing::ScopedTempDir dir;
  const std::string name = dir.file("W");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({dir.write("s.txt", "life\n"), name}, out, err), 0);
  // The entry LIFE rewritten as ESC ] 0 ; BEL and blanks: a title sequence, if it got through.
  dir.write("W.LST", std::string("\x1b]0;\x07") + std::string(9, ' ') + "        1");
  std::ostringstream o, e;
  EXPECT_EQ(run_words_command({name}, o, e), 0) << e.str();
  // Each glyph is three bytes of UTF-8 but one column wide, so the word still fills 5 + 9 = 14
  // columns before the 7 of the count.
  EXPECT_EQ(o.str(), "\xE2\x86\x90]0;\xE2\x80\xA2" + std::string(9, ' ') + "      1\n");
}

}  // namespace
}  // namespace quaridex::tools
