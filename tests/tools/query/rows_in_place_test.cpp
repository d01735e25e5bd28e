/*
 * Runs find over a freshly built base twice, once with rows cut from the mapped files and once
 * another way, and requires the same status, output and messages from both. The VolumeReport that
 * comes back with a listing tells whether the rows were really cut in place, so that a quiet
 * change to the slower way does not pass as agreement. A test calls build first and may then
 * overwrite the .TXT and .IDX files under name_. Both listings of a pair must be taken before
 * those files change again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plain_rows.hpp"
#include "support/built_base.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/find.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/output/rows.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

// One run of find. The report is kept beside the three compared values because it tells how the
// rows were made; expect_as_files leaves it out of the comparison.
struct Listing {
  int status = 0;
  std::string out;
  std::string err;
  VolumeReport report;
};

class RowsInPlace : public BuiltBaseTest {
 protected:
  // The base's name goes first because find_by takes arguments[0] as the base and joins the rest
  // with blanks into one query. "--raw" may stand anywhere after the name, but as an element of
  // its own: inside a longer string it would become part of the query.
  Listing find(BaseReading reading, const std::vector<std::string>& query) {
    std::vector<std::string> arguments = {name_};
    arguments.insert(arguments.end(), query.begin(), query.end());
    std::ostringstream out, err;
    Listing listing;
    listing.status = find_by(reading, arguments, out, err, &listing.report);
    listing.out = out.str();
    listing.err = err.str();
    return listing;
  }

  // The command's listing against the program's reading of the files, byte for byte.
  void expect_as_files(const Listing& direct, const std::vector<std::string>& query, const std::string& label) {
    // Reads the files as they are on disk now, so a damaged base must still be in place when this
    // is called.
    const Listing files = find(BaseReading::kFromFiles, query);
    EXPECT_EQ(direct.status, files.status) << label;
    EXPECT_EQ(direct.out, files.out) << label;
    EXPECT_EQ(direct.err, files.err) << label;
  }

  void edit(const std::string& extension, const std::function<void(std::string&)>& change) {
    std::string bytes = testing::read_file(name_ + extension);
    change(bytes);
    std::ofstream(name_ + extension, std::ios::binary | std::ios::trunc) << bytes;
  }
};

// SUN's chain runs from record 1 to record 6 and MOON's from 3 to 4. The damages aim at these
// records, so a change to the source text moves every record number and offset below.
TEST_F(RowsInPlace, TakenWhereTheChainsArePlainAndNowhereElse) {
  // Records 1-3: SUN, AND, MOON of line 1; 4-5: MOON, RISE of line 2; 6: SUN of line 3.
  const std::string source = "sun and moon\nmoon rise\nsun\n";
  struct Case {
    const char* name;
    std::function<void(std::string& text, std::string& index)> damage;
    std::vector<std::string> query;
    // The expected report.in_place. One bad record in a chain the query walks makes it false for
    // the whole listing, while damage to the text leaves it true.
    bool taken;
    std::int64_t cut_by_program;  // rows whose line is not plain
  };
  // Overwrites part of record r, counted from 1, from byte `at`, counted from 0. In the 15 bytes,
  // 0-2 are unused, 3-7 hold the line, 8-9 the word number and 10-14 the next record; record 6's
  // line field thus starts at 5 * 15 + 3 = 78. The piece replaces as many bytes as it has, so the
  // records after it stay where they are.
  const auto record = [](std::string& index, int r, std::size_t at, const std::string& piece) {
    index.replace(static_cast<std::size_t>(r - 1) * 15 + at, piece.size(), piece);
  };
  const std::vector<Case> cases = {
      {"sound", [](std::string&, std::string&) {}, {"sun"}, true, 0},
      {"sound, AND", [](std::string&, std::string&) {}, {"sun & moon"}, true, 0},
      {"sound, OR", [](std::string&, std::string&) {}, {"sun | rise"}, true, 0},
      {"sound, NOT", [](std::string&, std::string&) {}, {"moon ! rise"}, true, 0},
      {"sound, OR of an absent word", [](std::string&, std::string&) {}, {"star | moon"}, true, 0},
      {"an absent word", [](std::string&, std::string&) {}, {"star"}, false, 0},
      {"an AND with an absent word", [](std::string&, std::string&) {}, {"sun & star"}, false, 0},
      {"a NUL in line 3", [](std::string& t, std::string&) { t[2 * 78 + 10] = '\0'; }, {"sun"}, true, 1},
      {"line 1 without its CR LF", [](std::string& t, std::string&) { t.replace(76, 2, "  "); }, {"sun"}, true, 1},
      {"the text cut in line 3", [](std::string& t, std::string&) { t.resize(2 * 78 + 40); }, {"sun"}, true, 1},
      {"a CR in line 1", [](std::string& t, std::string&) { t[4 + 20] = '\r'; }, {"sun | moon"}, true, 2},
      {"a Ctrl-Z in SUN's second record",
       [&](std::string&, std::string& i) { record(i, 6, 0, "\x1a"); },
       {"sun"},
       false,
       0},
      {"an LF in a record of the other chain",
       [&](std::string&, std::string& i) { record(i, 5, 12, "\n"); },
       {"moon | rise"},
       false,
       0},
      {"a damaged record of a chain the query does not walk",
       [&](std::string&, std::string& i) { record(i, 5, 12, "\n"); },
       {"sun & moon"},
       true,
       0},
      {"a successor past the index",
       [&](std::string&, std::string& i) { record(i, 1, 10, "   99"); },
       {"sun"},
       false,
       0},
      {"a chain that comes back to its head",
       [&](std::string&, std::string& i) { record(i, 6, 10, "    1"); },
       {"sun"},
       false,
       0},
      {"a successor with a blank inside",
       [&](std::string&, std::string& i) { record(i, 1, 10, "  6 0"); },
       {"sun"},
       false,
       0},
      {"a word number with a sign", [&](std::string&, std::string& i) { record(i, 1, 8, "+1"); }, {"sun"}, false, 0},
      // Fields in forms build does not write, plain all the same, and bytes no field may hold.
      {"zeros before a line's digits",
       [&](std::string&, std::string& i) { record(i, 1, 3, "00001"); },
       {"sun"},
       true,
       0},
      {"a line's digits at the start of their field",
       [&](std::string&, std::string& i) { record(i, 1, 3, "1    "); },
       {"sun"},
       true,
       0},
      {"blanks on both sides of a line's digits",
       [&](std::string&, std::string& i) { record(i, 6, 3, " 3   "); },
       {"sun"},
       true,
       0},
      {"a line field of blanks", [&](std::string&, std::string& i) { record(i, 6, 3, "     "); }, {"sun"}, true, 0},
      {"a word number at the start of its field",
       [&](std::string&, std::string& i) { record(i, 1, 8, "1 "); },
       {"sun"},
       true,
       0},
      {"a successor at the start of its field",
       [&](std::string&, std::string& i) { record(i, 1, 10, "6    "); },
       {"sun"},
       true,
       0},
      {"letters in the unused field", [&](std::string&, std::string& i) { record(i, 1, 0, "abc"); }, {"sun"}, true, 0},
      {"a colon after a line's digits",
       [&](std::string&, std::string& i) { record(i, 1, 3, "   1:"); },
       {"sun"},
       false,
       0},
      {"a byte above 127 in a word number",
       [&](std::string&, std::string& i) { record(i, 1, 8, "\xB1"); },
       {"sun"},
       false,
       0},
      {"a slash before a successor's digit",
       [&](std::string&, std::string& i) { record(i, 1, 10, "   /6"); },
       {"sun"},
       false,
       0},
      // Rows of one line from records that show its number differently.
      {"one line with and without zeros",
       [&](std::string&, std::string& i) { record(i, 1, 3, "00001"); },
       {"sun | and"},
       true,
       0},
      {"one line with and without zeros, AND",
       [&](std::string&, std::string& i) { record(i, 3, 5, "001"); },
       {"sun & moon"},
       true,
       0},
      // Lines that are plain but not all blank to tilde: their rows go through UTF-8.
      {"a tab in line 1", [](std::string& t, std::string&) { t[4 + 3] = '\t'; }, {"sun"}, true, 0},
      {"a DEL in line 1", [](std::string& t, std::string&) { t[4 + 5] = '\x7F'; }, {"sun | moon"}, true, 0},
      {"a byte above 127 in line 3",
       [](std::string& t, std::string&) { t[2 * 78 + 4 + 4] = '\xE9'; },
       {"sun"},
       true,
       0},
  };
  // The base is built inside the initializer, before either file is read; the index read next
  // relies on that same build.
  const std::string sound_text = [&] {
    build(source);
    return testing::read_file(name_ + ".TXT");
  }();
  const std::string sound_index = testing::read_file(name_ + ".IDX");
  for (const Case& c : cases) {
    // Fresh copies for each case, so that damages do not add up.
    std::string text = sound_text;
    std::string index = sound_index;
    c.damage(text, index);
    // The unnamed streams close at the end of their statements, which puts the bytes on disk
    // before find opens the files. Binary mode keeps each CR LF as it is.
    std::ofstream(name_ + ".TXT", std::ios::binary | std::ios::trunc) << text;
    std::ofstream(name_ + ".IDX", std::ios::binary | std::ios::trunc) << index;
    const Listing direct = find(BaseReading::kMapped, c.query);
    EXPECT_EQ(direct.report.in_place, c.taken) << c.name;
    EXPECT_EQ(direct.report.rows_cut_by_program, c.cut_by_program) << c.name;
    // A row ends in one LF, so the LFs printed must equal the rows reported.
    if (direct.report.in_place) {
      EXPECT_EQ(direct.report.rows, static_cast<std::int64_t>(std::count(direct.out.begin(), direct.out.end(), '\n')))
          << c.name;
    }
    // Checked for the cases not taken as well: whichever way the rows came, the output and
    // messages must be those of the file reading.
    expect_as_files(direct, c.query, c.name);
  }
}

TEST_F(RowsInPlace, RunningNumbersPast99999KeepTheirLastFiveDigits) {
  // 50,004 occurrences of A, 36 to a line: A | A lists each twice, 100,008 rows.
  std::string source;
  // 36 one-letter words and 35 blanks make 71 bytes, within the 72 of a slot. The 50,004 records
  // still fit the five columns of a next-record field; listing each one twice is what carries the
  // rows past 99,999.
  for (int line = 0; line < 1389; ++line) {
    for (int word = 0; word < 36; ++word) source += word == 0 ? "a" : " a";
    source += '\n';
  }
  build(source);
  const Listing direct = find(BaseReading::kMapped, {"a | a"});
  ASSERT_TRUE(direct.report.in_place);
  EXPECT_EQ(direct.report.rows, 100008);
  const Listing pages = find(BaseReading::kMappedAsTheProgram, {"a | a"});
  EXPECT_EQ(direct.status, pages.status);
  EXPECT_EQ(direct.err, pages.err);
  // Compared as one value: a difference of megabytes is not printed whole.
  const auto differs = std::mismatch(direct.out.begin(), direct.out.end(), pages.out.begin(), pages.out.end());
  // If the direct listing is the shorter and agrees as far as it goes, the offset shown is its
  // size and the piece after it is empty.
  ASSERT_TRUE(direct.out == pages.out) << "the first difference is at byte " << differs.first - direct.out.begin()
                                       << ": " << std::string(differs.first, direct.out.end()).substr(0, 40);
  // Rows 99,999 to 100,001: the running number keeps five columns.
  std::istringstream rows(direct.out);
  std::string row;
  std::vector<std::string> around;
  for (int n = 1; std::getline(rows, row); ++n) {
    if (n >= 99999 && n <= 100001) around.push_back(row.substr(0, 11));
  }
  EXPECT_EQ(around, (std::vector<std::string>{"999991389  ", "000001389  ", "000011389  "}));
}

TEST_F(RowsInPlace, ExcerptsOfEveryKindOfLineAsThePageBuilderCutsThem) {
  // Lines of words of every length, at the start, in the middle and at the end of the line,
  // with digits, punctuation and letters outside A-Z between them; a word longer than an
  // excerpt; lines with more than 40 words.
  std::string source;
  std::uint32_t seed = 12345;
  // Gives a number from 0 to most - 1. The fixed seed and the wrapping 32-bit arithmetic make the
  // same source on every run; the shift drops the lowest bits, which repeat after very few steps
  // in such a generator.
  const auto next = [&seed](std::uint32_t most) {
    seed = seed * 1103515245U + 12345U;
    return (seed >> 8) % most;
  };
  // The bytes next to the letters in ASCII, @ [ ` {, separate words as well.
  const std::vector<std::string> between = {" ",          "  ",       ", ", "-", "'", " 42 ",
                                            " \xC3\xA9 ", "\xC2\xB0", "@",  "[", "`", "{"};
  for (int line = 0; line < 400; ++line) {
    std::string text;
    while (text.size() < 80) {
      // About one word in ten has 20 to 59 letters, the others 1 to 9.
      const std::uint32_t length = next(10) == 0 ? 20 + next(40) : 1 + next(9);
      // Two first letters and one repeated letter out of three keep the vocabulary small, so the
      // short queries below find many rows.
      const std::string word = next(2) == 0 ? "w" : "q";
      // Capitals here and there: a word is a run of letters of either case.
      std::string letters = word + std::string(length - 1, static_cast<char>('a' + next(3)));
      for (char& c : letters) {
        if (next(4) == 0) c = static_cast<char>(c - 'a' + 'A');
      }
      text += letters;
      text += between[next(static_cast<std::uint32_t>(between.size()))];
    }
    source += text + '\n';
  }
  source += "z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z z\n";
  // A word of one to six letters at each column from 40 on, where the excerpt stops moving
  // with the word.
  for (std::size_t length = 1; length <= 6; ++length) {
    // The y stands in column 1 and the dots fill up to the word, which starts at `column`. The
    // bound lets its last letter reach column 72, the end of the text: six letters start at 40 to
    // 67, one letter at 40 to 72.
    for (std::size_t column = 40; column + length <= 73; ++column) {
      source += "y" + std::string(column - 2, '.') + std::string(length, 'x') + '\n';
    }
  }
  build(source);
  // An absent word can keep a query from being taken in place, so a new seed or other word lengths
  // must still produce the words these queries need.
  for (const std::string query : {"w", "q", "qa", "wa", "z", "w | q", "q & wb", "w ! qc", "qbbbbbbbbbbbbb",
                                  "waaaaaaaaaaaaa | qccc", "x", "xx", "xxx", "xxxx", "xxxxx", "xxxxxx"}) {
    for (const bool raw : {false, true}) {
      std::vector<std::string> arguments = {query};
      if (raw) arguments.push_back("--raw");
      const Listing direct = find(BaseReading::kMapped, arguments);
      EXPECT_TRUE(direct.report.in_place) << query;
      // Separators with bytes above 127 still leave a line plain, so no row may fall to the
      // program's own cutting.
      EXPECT_EQ(direct.report.rows_cut_by_program, 0) << query;
      expect_as_files(direct, arguments, query + (raw ? " --raw" : ""));
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
