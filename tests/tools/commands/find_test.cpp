#include "tools/commands/find.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/source_map.hpp"
#include "tools/cli/messages.hpp"
#include "tools/commands/find.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/output/json_output.hpp"
#include "tools/output/kwic.hpp"
#include "tools/output/rows.hpp"
#include "tools/output/terminal.hpp"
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
  // Input bytes in code page 437 and the complete JSON string expected for them, with its quotes.
  struct Case {
    std::string cp437;
    std::string json;
  };
  // The inputs that hold control bytes or a zero byte are made with an explicit length where it
  // matters: without it the string that starts with byte 0 would end there and be empty.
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

TEST(JsonStrings, AFileNamesInvisibleControlsAreEscapedAndItsOtherCharactersKept) {
  struct Case {
    std::string utf8;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"/t/caf\xC3\xA9.txt", "\"/t/caf\xC3\xA9.txt\""},
      // C1 controls: CSI, OSC and ST, and the first and last of them.
      {"a\xC2\x9B"
       "2J\xC2\x9D"
       "0;X\xC2\x9C",
       "\"a\\u009b2J\\u009d0;X\\u009c\""},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\"\\u0080\\u009f\xC2\xA0\""},
      // The line and paragraph separators and the bidirectional controls.
      {"x\xE2\x80\xA8y\xE2\x80\xA9", "\"x\\u2028y\\u2029\""},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE"
       "exe.txt",
       "\"\\u202a\\u202b\\u202c\\u202d\\u202eexe.txt\""},
      {"\xE2\x81\xA6\xE2\x81\xA9", "\"\\u2066\\u2069\""},
      // Their neighbours are characters like any other: a bullet, an ellipsis, U+2070, a box.
      {"\xE2\x80\xA2\xE2\x80\xA6\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xB0\xE2\x94\x80",
       "\"\xE2\x80\xA2\xE2\x80\xA6\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xB0\xE2\x94\x80\""},
      // A byte that is no UTF-8 is U+FFFD, a lone lead byte too.
      {"a\xC2", "\"a\xEF\xBF\xBD\""},
      {"a\xE2\x80", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_utf8_string(out, c.utf8);
    EXPECT_EQ(out, c.json) << c.utf8;
    const std::string back = json::parse(out).get<std::string>();
    if (out.find("\xEF\xBF\xBD") == std::string::npos) {
      EXPECT_EQ(back, c.utf8) << c.utf8;
    }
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
    const json summary = json::parse(objects.back());
    EXPECT_EQ(summary["total"], rows.size()) << query;
    EXPECT_EQ(summary["made"]["version"], QUARIDEX_VERSION_TEXT) << query;
    EXPECT_EQ(summary["made"]["base"], name_) << query;
    EXPECT_EQ(counted.out, std::to_string(rows.size()) + "\n") << query;
  }
  // The counts against the scan of the text.
  EXPECT_EQ(find({name_, "lord", "--count"}).out, std::to_string(scan.occurrences("LORD").size()) + "\n");
  EXPECT_EQ(find({name_, "god & king", "--count"}).out, std::to_string(scan.within_two_lines("GOD", "KING")) + "\n");
}

TEST_F(FindCommandOptions, UnquotedQueriesNothingFoundAndBadOptions) {
  build("alpha beta\n\n\n\ngamma\n");
  const std::string usage =
      "usage: quaridex-base find NAME QUERY... [--json | --tsv | --csv] [--count [--by-text | --by FIELD] | --kwic "
      "[--width N] [--sort "
      "KEYS]] "
      "[--source] [--raw] [--within N] [--case-sensitive] [--color[=WHEN]] [--texts LIST] [--where COND] [--jobs N]\n";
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
       "{\"total\":0,\"made\":{\"version\":\"" QUARIDEX_VERSION_TEXT "\",\"base\":\"" + name_ +
           "\",\"lines\":5,\"query\":\"ALPHA & GAMMA\",\"case_sensitive\":false}}\n",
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
      {{name_, "alpha", "--jobs", "0"}, 2, "", "quaridex-base: find: --jobs needs a number of jobs, 1 to 64\n" + usage},
      {{name_, "alpha", "--jobs", "65"},
       2,
       "",
       "quaridex-base: find: --jobs needs a number of jobs, 1 to 64\n" + usage},
      {{name_, "alpha", "--count", "--jobs", "4"}, 0, "1\n", ""},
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

// The words of `text` in capitals, in order: runs of letters.
std::vector<std::string> capital_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // The blank added at the end closes a word that runs up to the end of the text; without it that
  // word would be lost.
  for (const char c : std::string(text) + ' ') {
    // Characters above 127 can be negative as plain char, for which isalpha and toupper are
    // undefined, hence the casts. Anything but a letter ends a word, so "don't" gives DON and T.
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The lines from `line - 2` to `line + 2` of `lines` (numbered from 1), joined by blanks.
std::string lines_around(const std::vector<std::string>& lines, int line) {
  std::string text;
  for (int l = std::max(1, line - 2); l <= std::min(static_cast<int>(lines.size()), line + 2); ++l) {
    // No blank goes before the first text, but an empty line between two others leaves two blanks
    // in a row.
    if (!text.empty()) text += ' ';
    text += lines[static_cast<std::size_t>(l) - 1];
  }
  return text;
}

// Takes the same query as plain, JSON and KWIC rows. The plain row gives the expected prefix, the
// JSON row the line the hit is on, and the source text around that line what the context may show.
TEST_F(FindCommandOptions, KwicRowsSetEachHitAtTheMiddleColumnWithTheTextOfTheLinesAroundIt) {
  build(testing::concordance_text(5, 400));
  const std::vector<std::string> lines = lines_of(source_);
  constexpr std::size_t kWidth = 100;
  constexpr std::size_t kPrefix = 11;  // the running number and the line, as plain rows have them
  // Counted from 0 within the context, which follows the prefix: (100 - 11) / 2 rounds down to 44,
  // so a hit starts 55 characters into its row.
  constexpr std::size_t kMiddle = (kWidth - kPrefix) / 2;
  struct Case {
    std::string query;
    // For a phrase there is one entry for each word. The star stands for a match of *d, of which
    // the test can tell only that it ends in D.
    std::vector<std::string> hit;  // its words at the middle; "*" any word of the pattern
  };
  for (const Case& c : std::vector<Case>{{"zebra", {"ZEBRA"}}, {"\"the lord\"", {"THE", "LORD"}}, {"*d", {"*"}}}) {
    const std::vector<std::string> plain = lines_of(find({name_, c.query}).out);
    const std::vector<std::string> objects = lines_of(find({name_, c.query, "--json"}).out);
    const Outcome kwic = find({name_, c.query, "--kwic", "--width", std::to_string(kWidth)});
    ASSERT_EQ(kwic.status, 0) << c.query << kwic.err;
    const std::vector<std::string> rows = lines_of(kwic.out);
    ASSERT_EQ(rows.size(), plain.size()) << c.query;
    // Makes sure that the checks in the loop have rows to work on.
    ASSERT_GT(rows.size(), 10u) << c.query;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string& row = rows[i];
      const std::string label = c.query + ", row " + std::to_string(i + 1);
      EXPECT_EQ(row.substr(0, kPrefix), plain[i].substr(0, kPrefix)) << label;
      // The width is an upper limit, as a row may end before it.
      ASSERT_LE(row.size(), kWidth) << label;
      const std::string context = row.substr(kPrefix);
      // The hit starts at the middle column.
      ASSERT_GT(context.size(), kMiddle) << label;
      // Safe to index because the size was asserted just before. A letter at the middle is not
      // enough, so the next check wants the character before it to be no letter: the hit's word
      // has to begin here, not run through.
      EXPECT_NE(context[kMiddle], ' ') << label;
      EXPECT_TRUE(kMiddle == 0 || std::isalpha(static_cast<unsigned char>(context[kMiddle - 1])) == 0) << label;
      // Cut at the middle column, so the first word in the list is the hit.
      const std::vector<std::string> after = capital_words(context.substr(kMiddle));
      ASSERT_GE(after.size(), c.hit.size()) << label;
      for (std::size_t w = 0; w < c.hit.size(); ++w) {
        if (c.hit[w] == "*") {
          EXPECT_EQ(after[w].back(), 'D') << label;
        } else {
          EXPECT_EQ(after[w], c.hit[w]) << label;
        }
      }
      // What it shows is the text of the lines around the hit's, read on across their ends.
      const int line = json::parse(objects[i])["line"].get<int>();
      // A hit with little text before it is moved to the middle by blanks on the left. They are
      // not in the source, so the search starts from the first character shown.
      const std::size_t shown = context.find_first_not_of(' ');
      // One unbroken match in the joined lines shows that the context is continuous text, with a
      // single blank where a line ends.
      EXPECT_NE(lines_around(lines, line).find(context.substr(shown)), std::string::npos) << label << ": " << row;
    }
  }
}

TEST_F(FindCommandOptions, SortedKwicRowsAreTheRowsStablySortedByTheWordsAtTheChosenPlaces) {
  build(testing::concordance_text(11, 500));
  const std::string width = "140";
  constexpr std::size_t kMiddle = (140 - 11) / 2;
  struct Case {
    std::string query;
    std::string keys;
    std::vector<int> places;  // 0 the hit, -1 the word before it, 2 the second after it
  };
  for (const Case& c : std::vector<Case>{{"lord", "1R,2R", {1, 2}},
                                         {"lord", "1L", {-1}},
                                         {"*d", "hit,1L", {0, -1}},
                                         {"god | king", "2L,hit", {-2, 0}}}) {
    const std::vector<std::string> rows = lines_of(find({name_, c.query, "--kwic", "--width", width}).out);
    const Outcome sorted = find({name_, c.query, "--kwic", "--width", width, "--sort", c.keys});
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    // The test's own keys, read off each row: the words about its middle column.
    const auto keys_of = [&](const std::string& row) {
      const std::string context = row.substr(11);
      const std::vector<std::string> before = capital_words(context.substr(0, kMiddle));
      const std::vector<std::string> after = capital_words(context.substr(kMiddle));
      std::vector<std::string> keys;
      for (const int place : c.places) {
        const auto far = static_cast<std::size_t>(place < 0 ? -place : place);
        if (place < 0) {
          keys.push_back(far <= before.size() ? before[before.size() - far] : "");
        } else {
          keys.push_back(far < after.size() ? after[far] : "");
        }
      }
      return keys;
    };
    std::vector<std::string> expected = rows;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) { return keys_of(a) < keys_of(b); });
    EXPECT_EQ(lines_of(sorted.out), expected) << c.query << " --sort " << c.keys;
    EXPECT_NE(expected, rows) << c.query << ": the sort should move rows";
  }
  for (const std::string bad : {"", "1", "0R", "R", "1X", "hit,,1L", "100R", "1L,", "hit,", ",1L", ","}) {
    const Outcome o = find({name_, "lord", "--kwic", "--sort", bad});
    EXPECT_EQ(o.status, 2) << bad;
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "quaridex-base: find: --sort needs keys such as hit, 1L or 1R,2R")
        << bad;
  }
  EXPECT_EQ(find({name_, "lord", "--sort", "1R"}).err.substr(0, 40), "quaridex-base: find: --sort goes with --");
}

TEST_F(FindCommandOptions, AKwicWidthOutsideItsRangeIsRefusedWithTheRange) {
  build("alpha beta gamma\n");
  struct Case {
    std::string width;
    int status;
  };
  for (const Case& c : std::vector<Case>{{"20", 0},
                                         {"99999", 0},
                                         {"19", 2},
                                         {"0", 2},
                                         {"65537", 0},
                                         {"100000", 2},
                                         {"1000000000", 2},
                                         {"-5", 2},
                                         {"x", 2}}) {
    const Outcome o = find({name_, "beta", "--kwic", "--width", c.width});
    EXPECT_EQ(o.status, c.status) << c.width << ": " << o.err;
    if (c.status == 0) {
      // The hit stands at the middle of what the width leaves after the 11 columns of the
      // row's number and line, and of 20 columns at the least.
      ASSERT_EQ(lines_of(o.out).size(), 1u) << c.width;
      const std::size_t width = std::stoul(c.width);
      EXPECT_EQ(o.out.find("beta"), 11 + (width > 31 ? width - 11 : 20) / 2) << c.width << ": " << o.out.substr(0, 80);
    } else {
      EXPECT_EQ(o.err.substr(0, o.err.find('\n')),
                "quaridex-base: find: --width needs a number of columns, 20 to 99,999")
          << c.width;
    }
  }
}

TEST_F(FindCommandOptions, SourceRowsNameTheFileLineAndColumnWhereEachHitBegins) {
  // Long lines wrap into pieces that start further along their source line.
  std::string text = testing::concordance_text(13, 60);
  for (int n = 0; n < 6; ++n) {
    for (int w = 0; w < 40; ++w) text += w % 7 == n ? "zebra " : "stone ";
    text += "\n";
  }
  build(text);
  const std::vector<std::string> lines = lines_of(source_);
  const std::string file = dir_.file("source.txt");
  const Outcome placed = find({name_, "zebra", "--source"});
  ASSERT_EQ(placed.status, 0) << placed.err;
  const std::vector<std::string> rows = lines_of(placed.out);
  const std::vector<std::string> objects = lines_of(find({name_, "zebra", "--json"}).out);
  ASSERT_EQ(objects.size(), rows.size() + 1);
  SourceMap places;
  std::string fault;
  ASSERT_TRUE(parse_source_map(testing::read_file(name_ + ".sources"), places, fault)) << fault;
  int wrapped = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json row = json::parse(objects[i]);
    const int line = row["source_line"].get<int>();
    const int column = row["source_column"].get<int>();
    EXPECT_EQ(row["source_file"].get<std::string>(), file);
    // The row shows the source's own line, whole, as grep shows a line.
    ASSERT_LE(line, static_cast<int>(lines.size()));
    std::string source_line = lines[static_cast<std::size_t>(line) - 1];
    while (!source_line.empty() && source_line.back() == ' ') source_line.pop_back();
    EXPECT_EQ(rows[i], file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + source_line);
    // The hit's word begins at that column, and the row's line of the base where the map says
    // it starts.
    std::string word = source_line.substr(static_cast<std::size_t>(column) - 1, 5);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(word, "zebra") << rows[i];
    const SourcePlace start = places.place_of(row["line"].get<int>());
    EXPECT_EQ(start.line, line);
    EXPECT_EQ(source_line.substr(static_cast<std::size_t>(start.column) - 1, row["text"].get<std::string>().size()),
              row["text"].get<std::string>())
        << rows[i];
    wrapped += start.column > 1;
  }
  EXPECT_GT(wrapped, 3);
  // KWIC rows begin with the same place.
  const std::vector<std::string> kwic = lines_of(find({name_, "zebra", "--source", "--kwic", "--width", "120"}).out);
  ASSERT_EQ(kwic.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t place_end = rows[i].find(": ", file.size()) + 2;
    EXPECT_EQ(kwic[i].substr(0, place_end), rows[i].substr(0, place_end));
  }
  // A source changed since the build is not read: the rows show the base's lines, each at
  // where its line starts, which is all the base can tell.
  const std::string kept_source = testing::read_file(file);
  dir_.write("source.txt", kept_source + "more\n");
  const Outcome changed = find({name_, "zebra", "--source"});
  EXPECT_EQ(changed.err, "quaridex-base: " + file +
                             ": has changed since the base was built from it: rows show the "
                             "base's text\n");
  const std::vector<std::string> base_rows = lines_of(changed.out);
  ASSERT_EQ(base_rows.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json row = json::parse(objects[i]);
    EXPECT_EQ(base_rows[i], file + ":" + std::to_string(row["source_line"].get<int>()) + ":" +
                                std::to_string(places.place_of(row["line"].get<int>()).column) + ": " +
                                row["text"].get<std::string>());
  }
  // So is one of the same size with other bytes, which the map's SHA-256 tells; and a map
  // written before, with the old hash, still reads its source back, and tells it too.
  std::string forged = kept_source;
  forged[forged.find("zebra")] = 'Z';
  const std::string map = testing::read_file(name_ + ".sources");
  const std::size_t hash_at = map.find("sha256:");
  ASSERT_NE(hash_at, std::string::npos);
  const std::string old_map = std::string(map).replace(hash_at, 71, source_hash(kept_source, SourceHashForm::kOld));
  for (const std::string& kept_map : {map, old_map}) {
    dir_.write("B.sources", kept_map);
    dir_.write("source.txt", forged);
    const Outcome same_size = find({name_, "zebra", "--source"});
    EXPECT_EQ(same_size.err, changed.err) << kept_map;
    EXPECT_EQ(same_size.out, changed.out) << kept_map;
    dir_.write("source.txt", kept_source);
    const Outcome kept = find({name_, "zebra", "--source"});
    EXPECT_EQ(kept.err, "") << kept_map;
    EXPECT_EQ(kept.out, placed.out) << kept_map;
  }
  EXPECT_EQ(find({name_, "zebra", "--source", "--json"}).err.substr(0, 78),
            "quaridex-base: find: --source does not go with --json (JSON rows carry source_");

  // A base without its map answers as before, and --source says what it lacks.
  std::filesystem::remove(name_ + ".sources");
  const Outcome without = find({name_, "zebra", "--source"});
  EXPECT_EQ(without.status, 2);
  EXPECT_EQ(without.out, "");
  EXPECT_EQ(without.err, "quaridex-base: " + name_ +
                             ": keeps no places in its source (built from standard input or a pipe, or before "
                             "builds kept them): build it again from its source file for --source\n");
  const json first = json::parse(lines_of(find({name_, "zebra", "--json"}).out).front());
  EXPECT_FALSE(first.contains("source_line"));
  EXPECT_EQ(find({name_, "zebra"}).status, 0);
}

TEST(KwicOfTheSource, ContextOfUtf8IsCountedInCharactersWithTheHitAtTheMiddleColumn) {
  struct Case {
    std::string before, hit, after;
    std::size_t width;
    bool color;
    std::string row;
  };
  const std::string on(kHitStart), off(kHitEnd);
  const std::vector<Case> cases = {
      // Two bytes a character: padded and cut by characters, not bytes.
      {"\xC3\xA4\xC3\xB6\xC3\xBC ", "\xC3\x9F", " \xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB", 12, false,
       "  \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x9F \xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB"},
      {"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6 ", "x", "", 10, false,
       "\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6 x"},
      // A hit wider than the right half is cut there, and nothing follows it.
      {"", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD", " more", 6, true, "   " + on + "\xCE\x95\xCE\xBB\xCE\xBB" + off},
      // Three bytes a character, and the colour around the hit alone.
      {"\xE2\x80\x9C", "Tor", "\xE2\x80\x9D and on", 8, true, "   \xE2\x80\x9C" + on + "Tor" + off + "\xE2\x80\x9D"},
      // Blanks the width leaves at the row's end are not printed.
      {"a ", "b", "   ", 8, false, "  a b"},
  };
  for (const Case& c : cases) {
    HitContext context{c.before, c.hit, c.after, true};
    std::string out;
    append_kwic(out, context, c.width, false, c.color);
    EXPECT_EQ(out, c.row) << c.before << '|' << c.hit << '|' << c.after;
  }
}

// KWIC and JSON rows over a source whose spelling the base folds: accents, and a line of
// Cyrillic around an A-Z word.
class SourceTextRows : public BuiltBaseTest {
 protected:
  static constexpr const char* kText =
      "Guten Tag.\n"
      "K\xC3\xB6nnen Sie mir die T\xC3\xBCr \xC3\xB6"
      "ffnen, bitte?\n"
      "\xC3\x87"
      "a, c'est tr\xC3\xA8s g\xC3\xAAnant: \xC3\xB6"
      "ffnen!\n"
      "\t\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xC3\xB6"
      "ffnen \xD0\x94\xD0\x90\n"
      "Ende.\n";
  const std::string on_ = std::string(kHitStart);
  const std::string off_ = std::string(kHitEnd);
  Outcome kwic(const std::vector<std::string>& more = {}, const std::string& width = "60") {
    std::vector<std::string> arguments = {name_, "offnen", "--kwic", "--width", width, "--color=always"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return find(arguments);
  }
  // The --source rows of kwic(): as wide again as their place ("FILE:2:26: ", each hit of the
  // text in a column of two digits) is wider than the running number and line, so that their
  // context is as wide as theirs.
  Outcome placed_kwic() { return kwic({"--source"}, std::to_string(60 - 11 + dir_.file("source.txt").size() + 7)); }
};

TEST_F(SourceTextRows, KwicRowsShowTheSourcesOwnLinesWithTheHitAtTheMiddle) {
  // The same rows from the text in UTF-8 and in UTF-16 with its mark, which is read from its
  // start again for each row it is not kept for.
  const std::u32string text =
      U"Guten Tag.\nK\u00F6nnen Sie mir die T\u00FCr \u00F6ffnen, bitte?\n"
      U"\u00C7a, c'est tr\u00E8s g\u00EAnant: \u00F6ffnen!\n"
      U"\t\u041C\u043E\u0441\u043A\u0432\u0430 \u00F6ffnen \u0414\u0410\nEnde.\n";
  std::string utf16 = "\xFF\xFE";
  for (const char32_t c : text) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  // The source column of each hit: its bytes before it in UTF-8, two a character in UTF-16.
  std::vector<std::size_t> utf8_columns, utf16_columns;
  const std::vector<std::string> utf8_lines = lines_of(kText);
  for (std::size_t line = 1, start = text.find(U'\n') + 1; line < 4; ++line, start = text.find(U'\n', start) + 1) {
    utf8_columns.push_back(utf8_lines[line].find("\xC3\xB6"
                                                 "ffnen") +
                           1);
    utf16_columns.push_back(2 * (text.find(U"\u00F6ffnen", start) - start) + 1);
  }
  // Rows of 60 columns: 11 for the row's number and line, 24 before the hit; a tab is one blank.
  const std::vector<std::string> rows = {
      "1    2      K\xC3\xB6nnen Sie mir die T\xC3\xBCr " + on_ +
          "\xC3\xB6"
          "ffnen" +
          off_ +
          ", bitte? \xC3\x87"
          "a, c'est",
      "2    3      \xC3\x87"
      "a, c'est tr\xC3\xA8s g\xC3\xAAnant: " +
          on_ +
          "\xC3\xB6"
          "ffnen" +
          off_ +
          "!  \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xC3\xB6"
          "ffnen \xD0\x94\xD0\x90",
      "3    4     g\xC3\xAAnant: \xC3\xB6"
      "ffnen!  \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 " +
          on_ +
          "\xC3\xB6"
          "ffnen" +
          off_ + " \xD0\x94\xD0\x90 Ende.",
  };
  struct Form {
    std::string source;
    std::vector<std::size_t> columns;
  };
  for (const Form& form : {Form{kText, utf8_columns}, Form{utf16, utf16_columns}}) {
    build(form.source);
    const Outcome o = kwic();
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(lines_of(o.out), rows);
    // Without colour the same rows; with --source each after its place.
    const Outcome plain = find({name_, "offnen", "--kwic", "--width", "60"});
    const Outcome placed = placed_kwic();
    ASSERT_EQ(lines_of(plain.out).size(), rows.size());
    EXPECT_EQ(placed.err, "");
    std::vector<std::string> uncoloured, with_places;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string row = rows[i];
      row.erase(row.find(on_), on_.size());
      row.erase(row.find(off_), off_.size());
      uncoloured.push_back(row);
      with_places.push_back(dir_.file("source.txt") + ":" + std::to_string(i + 2) + ":" +
                            std::to_string(form.columns[i]) + ": " + rows[i].substr(11));
    }
    EXPECT_EQ(lines_of(plain.out), uncoloured);
    EXPECT_EQ(lines_of(placed.out), with_places);
  }
}

TEST_F(SourceTextRows, APhraseReadOnAcrossALineEndIsFoundInBothSourceLines) {
  build(kText);
  struct Case {
    std::string phrase;
    std::string row;
  };
  const std::vector<Case> cases = {
      {"\"bitte ca\"",
       "1    2     Sie mir die T\xC3\xBCr \xC3\xB6"
       "ffnen, " +
           on_ +
           "bitte? \xC3\x87"
           "a" +
           off_ + ", c'est tr\xC3\xA8s g\xC3\xAAn"},
      {"\"tag konnen sie\"",
       "1    1                       Guten " + on_ + "Tag. K\xC3\xB6nnen Sie" + off_ + " mir die T"},
      // Within one line as well.
      {"\"tur offnen\"", "1    2     Tag. K\xC3\xB6nnen Sie mir die " + on_ +
                             "T\xC3\xBCr \xC3\xB6"
                             "ffnen" +
                             off_ +
                             ", bitte? \xC3\x87"
                             "a, c'"},
  };
  for (const Case& c : cases) {
    const Outcome o = find({name_, c.phrase, "--kwic", "--width", "60", "--color=always"});
    EXPECT_EQ(o.err, "") << c.phrase;
    EXPECT_EQ(o.out, c.row + "\n") << c.phrase;
  }
}

TEST_F(SourceTextRows, JsonRowsCarryTheSourceLineBesideTheBasesText) {
  build(kText);
  const Outcome o = find({name_, "offnen", "--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::vector<std::string> objects = lines_of(o.out);
  const std::vector<std::string> lines = lines_of(kText);
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0],
            "{\"id\":1,\"line\":2,\"excerpt\":\"ir die Tur offnen, bitte?\",\"text\":\"Konnen Sie mir die Tur offnen, "
            "bitte?\",\"source_file\":\"" +
                dir_.file("source.txt") +
                "\",\"source_line\":2,\"source_column\":26,\"source_text\":\"K\xC3\xB6"
                "nnen Sie mir die T\xC3\xBCr \xC3\xB6"
                "ffnen, bitte?\"}");
  for (std::size_t i = 0; i < 3; ++i) {
    const json row = json::parse(objects[i]);
    EXPECT_EQ(row["source_line"].get<int>(), static_cast<int>(i) + 2);
    // The line whole, its tab and all; Cyrillic as written, whatever the base made of it.
    EXPECT_EQ(row["source_text"].get<std::string>(), lines[i + 1]) << objects[i];
    // The hit's own bytes stand at its column.
    EXPECT_EQ(lines[i + 1].substr(row["source_column"].get<std::size_t>() - 1, 7),
              "\xC3\xB6"
              "ffnen")
        << objects[i];
  }
  EXPECT_EQ(objects[3], "{\"total\":3,\"made\":{\"version\":\"" QUARIDEX_VERSION_TEXT "\",\"base\":\"" + name_ +
                            "\",\"lines\":5,\"query\":\"OFFNEN\",\"case_sensitive\":false}}");
}

TEST_F(SourceTextRows, WithoutTheSourceAtHandRowsAreTheBasesAsBefore) {
  build(kText);
  const std::string sources = name_ + ".sources";
  const std::string map = testing::read_file(sources);
  const std::string file = dir_.file("source.txt");
  const Outcome sorted_from_source = kwic({"--sort", "1L"});
  const Outcome raw_from_source = kwic({"--raw"});
  // Today's rows: those of a base that keeps no map.
  std::filesystem::remove(sources);
  const Outcome rows = kwic();
  const Outcome sorted = kwic({"--sort", "1L"});
  const Outcome raw = kwic({"--raw"});
  const Outcome objects = find({name_, "offnen", "--json"});
  EXPECT_EQ(rows.err, "");
  EXPECT_EQ(lines_of(rows.out).front(),
            "1    2      Konnen Sie mir die Tur " + on_ + "offnen" + off_ + ", bitte? Ca, c'est");
  // --raw shows the base's bytes whether or not the source is at hand.
  EXPECT_EQ(raw_from_source.out, raw.out);
  // The keys of --sort are the base's words: the order is the same whichever text the rows show.
  const auto order = [](const std::string& out) {
    std::string ids;
    for (const std::string& row : lines_of(out)) ids += row.front();
    return ids;
  };
  EXPECT_EQ(order(sorted_from_source.out), order(sorted.out));
  EXPECT_EQ(order(sorted.out), "231");

  struct Case {
    std::string what;
    std::string source;  // the source file as it is now
    std::string kwic_err, source_err;
  };
  const std::string changed = "quaridex-base: " + file +
                              ": has changed since the base was built from it: rows "
                              "show the base's text\n";
  const std::vector<Case> cases = {
      {"changed", std::string(kText) + "more\n", "", changed},
      {"same size, other bytes", std::string(kText).replace(0, 1, "g"), "", changed},
  };
  dir_.write("B.sources", map);
  for (const Case& c : cases) {
    dir_.write("source.txt", c.source);
    const Outcome k = kwic();
    EXPECT_EQ(k.out, rows.out) << c.what;
    EXPECT_EQ(k.err, c.kwic_err) << c.what;
    EXPECT_EQ(kwic({"--sort", "1L"}).out, sorted.out) << c.what;
    // --source rows say it, as their plain rows do, and keep the place the base can tell:
    // where each line starts in its source line, column 1 here; the hit in colour at the
    // middle of the base's text.
    const Outcome placed = placed_kwic();
    EXPECT_EQ(placed.err, c.source_err) << c.what;
    ASSERT_EQ(lines_of(placed.out).size(), 3u) << c.what;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string row = lines_of(placed.out)[i];
      const std::string prefix = file + ":" + std::to_string(i + 2) + ":1: ";
      EXPECT_EQ(row.substr(0, prefix.size()), prefix) << c.what;
      const std::string hit = "\x1B[1;31moffnen\x1B[m";
      const std::string plain = lines_of(rows.out)[i];
      EXPECT_NE(row.find(hit), std::string::npos) << c.what;
      // The text on either side of the hit is the base's, as the plain KWIC row has it.
      const std::string after = row.substr(row.find(hit));
      EXPECT_EQ(after, plain.substr(plain.find(hit))) << c.what;
    }
    // JSON rows keep their place in the source, but carry no text of it, and say nothing.
    const Outcome as_json = find({name_, "offnen", "--json"});
    EXPECT_EQ(as_json.err, "") << c.what;
    const std::vector<std::string> with_places = lines_of(as_json.out);
    const std::vector<std::string> without = lines_of(objects.out);
    ASSERT_EQ(with_places.size(), without.size()) << c.what;
    for (std::size_t i = 0; i + 1 < with_places.size(); ++i) {
      json row = json::parse(with_places[i]);
      EXPECT_FALSE(row.contains("source_text")) << c.what;
      EXPECT_EQ(row["source_line"].get<int>(), static_cast<int>(i) + 2) << c.what;
      for (const char* key : {"source_file", "source_line", "source_column"}) row.erase(key);
      EXPECT_EQ(row, json::parse(without[i])) << c.what;
    }
  }
}

TEST_F(FindCommandOptions, AMapThatDoesNotFitTheBaseOrNamesNoEncodingIsSaidOnceAndNotActedOn) {
  build("zebra one\nstone two\nzebra three\nstone four\nzebra five\n");
  const std::string map = testing::read_file(name_ + ".sources");
  const std::string file = name_ + ".sources";
  const std::string head = map.substr(0, map.find("ENCODING "));
  const std::string facts = map.substr(map.find("LETTERS "), map.find("LINES ") - map.find("LETTERS "));
  ASSERT_EQ(map, head + "ENCODING UTF-8\n" + facts + "LINES 5\n1 1 1\n");
  struct Case {
    std::string map;
    std::string message;  // on standard error, once, for --source and for --json alike
  };
  const std::vector<Case> cases = {
      {head + "ENCODING UTF-8\n" + facts + "LINES 2\n1 1 1\n",
       "quaridex-base: " + file +
           ": maps 2 lines, but B.TXT has 5: it does not fit the base (build the base again from its source)\n"},
      {head + "ENCODING UTF-8\n" + facts + "LINES 9\n1 1 1\n",
       "quaridex-base: " + file +
           ": maps 9 lines, but B.TXT has 5: it does not fit the base (build the base again from its source)\n"},
      {head + "ENCODING \x1B]0;PWNED\x07\x1B[2J\n" + facts + "LINES 5\n1 1 1\n",
       "quaridex-base: " + file + ": line 3: ENCODING '\\x1B]0;PWNED\\x07\\x1B[2J' is not the name of an encoding\n"},
      {head + "ENCODING UTF-8\n" + facts + "LINES 5\n1 9223372036854775807 1\n",
       "quaridex-base: " + file +
           ": line 7: SOURCE-LINE 9223372036854775807 is past the end of the source (54 bytes)\n"},
  };
  for (const Case& c : cases) {
    dir_.write("B.sources", c.map);
    const Outcome source = find({name_, "zebra", "--source"});
    EXPECT_EQ(source.status, 2) << c.map;
    EXPECT_EQ(source.out, "") << c.map;
    EXPECT_EQ(source.err, c.message) << c.map;
    const Outcome as_json = find({name_, "zebra", "--json"});
    EXPECT_EQ(as_json.status, 0) << c.map;
    EXPECT_EQ(as_json.err, c.message) << c.map;
    const std::vector<std::string> objects = lines_of(as_json.out);
    ASSERT_EQ(objects.size(), 4u) << c.map;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
      EXPECT_FALSE(json::parse(objects[i]).contains("source_line")) << objects[i];
    }
  }
  // The map as built places every row.
  dir_.write("B.sources", map);
  const Outcome sound = find({name_, "zebra", "--source"});
  EXPECT_EQ(sound.err, "");
  EXPECT_EQ(lines_of(sound.out).size(), 3u);
}

TEST_F(FindCommandOptions, AWordBeyondFourteenLettersIsSaidToBeMatchedByItsFirstFourteen) {
  // The four long words share their first 14 letters, KONFIGURATIONS, so the base cannot tell them
  // apart and a query for one counts 4. They are three different words, as KONFIGURATIONSDATEI
  // occurs twice, and the message lists those three.
  build("Konfigurationsdateien und Konfigurationsdatei\nKonfigurationsdaten, Konfigurationsdatei\nkurz\n");
  const Outcome o = find({name_, "konfigurationsdateien", "--count"});
  EXPECT_EQ(o.out, "4\n");
  EXPECT_EQ(o.err,
            "quaridex-base: KONFIGURATIONSDATEIEN: matched by its first 14 letters, KONFIGURATIONS, which 3 words of "
            "the text share: KONFIGURATIONSDATEI, KONFIGURATIONSDATEIEN, KONFIGURATIONSDATEN\n");
  // In a phrase too; a word of 14 letters or fewer, and a pattern, are taken as they are.
  EXPECT_EQ(find({name_, "\"und konfigurationsdateix\"", "--count"}).err,
            "quaridex-base: KONFIGURATIONSDATEIX: matched by its first 14 letters, KONFIGURATIONS, which 3 words of "
            "the text share: KONFIGURATIONSDATEI, KONFIGURATIONSDATEIEN, KONFIGURATIONSDATEN\n");
  EXPECT_EQ(find({name_, "kurz", "--count"}).err, "");
  // The pattern matches one word, not three, since it is matched against the shortened words of
  // the base.
  EXPECT_EQ(find({name_, "konfigurations*", "--count"}).err, "quaridex-base: KONFIGURATIONS*: matches 1 word\n");
}

}  // namespace
}  // namespace quaridex::tools
