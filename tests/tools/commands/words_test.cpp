/*
 * Runs the words command on bases built in a temporary directory and compares its exit status,
 * output and messages with expected text or with counts taken by a separate scan of the same
 * source. The plain rows are checked against the scan first, and the sorted and JSON forms are
 * then checked against those rows. Sets of volumes must give the same totals as the text scanned
 * whole, even when one volume's list is out of order. The dispersion tests share a pipeline: a
 * scan cut into parts holds each word's count by part, one helper picks the words and their order,
 * and two others compare the plain and JSON output with them. A base must be built before words
 * can be asked about it, so each test starts with a build.
 */
#include "tools/commands/words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/dispersion_scan.hpp"
#include "support/fixture.hpp"
#include "support/table_summary.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/collocates.hpp"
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
  // A std::map iterates in byte order, which is the order the plain list must have, so the loop
  // below can walk both in step without looking words up.
  const std::map<std::string, int> counts = ScannedText(source_).word_counts();
  const Outcome plain = words({name_});
  const Outcome by_count = words({name_, "--by-count"});
  const Outcome as_json = words({name_, "--json", "--by-count"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::string> rows = lines_of(plain.out);
  // This has to stop the test on a mismatch: the loop advances the map's iterator once a row, and
  // one row too many would read past the map's end.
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
  // The sort must be stable, since only then do words of equal count keep the list's order, which
  // is what --by-count is held to.
  std::stable_sort(resorted.begin(), resorted.end(), [&](const std::string& a, const std::string& b) {
    // The word fills the first 14 columns, so the count is read from column 14 on; stoi skips the
    // blanks before it.
    return std::stoi(a.substr(14)) > std::stoi(b.substr(14));
  });
  EXPECT_EQ(sorted, resorted);
  // JSON: the same words and counts as the rows sorted by count, then the totals.
  const std::vector<std::string> objects = lines_of(as_json.out);
  // One object a word, then a last one with the totals.
  ASSERT_EQ(objects.size(), sorted.size() + 1);
  long long occurrences = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const json o = json::parse(objects[i]);
    std::istringstream fields(sorted[i]);
    std::string word;
    long long count = 0;
    fields >> word >> count;
    // Whole objects are compared, so a missing or additional key fails as well as a wrong value.
    EXPECT_EQ(o, json({{"word", word}, {"count", count}})) << i;
    occurrences += count;
  }
  // "total" is the number of words listed and "occurrences" the sum of their counts: LIFE twice
  // and LIFELONG once give 2 and 3.
  EXPECT_EQ(json::parse(testing::without_made(objects.back())),
            json({{"total", sorted.size()}, {"occurrences", occurrences}}));
}

TEST_F(WordsCommandOptions, AStarAfterThePrefixMeansBeginningWith) {
  // The counts are LIFE 2 and LIFELONG, LINGER and LO 1 each, so --by-count has a tie among three
  // words to keep in list order.
  build("life lifelong life\nlinger lo\n");
  struct Case {
    std::vector<std::string> arguments;
    // 0 when words are listed, 1 when the pattern is good but matches none, 2 when the arguments
    // or the pattern are refused.
    int status;
    std::string out;
    std::string err;
  };
  const std::string life = "LIFE                2\nLIFELONG            1\n";
  // A pattern without a star is a prefix, so "lif" and "LIF*" list the same. With a star elsewhere
  // the whole word must fit: "li*e" takes LIFE but not LIFELONG, which ends in G, and "l*e*"
  // leaves out LO, which has no E. With --json a pattern that matches nothing still prints totals
  // of zero besides the message. An escape character in an unknown option must come back as the
  // visible text \x1B, not as the raw byte.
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
       "quaridex-base: words: unknown option '--sorted'\nusage: quaridex-base words NAME [PATTERN] [--exact] "
       "[--by-count] "
       "[--by-text | --by FIELD] [--json | --tsv | --csv] [--dispersion [--parts K|texts]] [--ignore FILE] [--texts "
       "LIST] [--where "
       "COND] [--jobs N]\n"},
      {{name_, "-\x1b[2J"},
       2,
       "",
       "quaridex-base: words: unknown option '-\\x1B[2J'\nusage: quaridex-base words NAME [PATTERN] [--exact] "
       "[--by-count] "
       "[--by-text | --by FIELD] [--json | --tsv | --csv] [--dispersion [--parts K|texts]] [--ignore FILE] [--texts "
       "LIST] [--where "
       "COND] [--jobs N]\n"},
      {{"--json"},
       2,
       "",
       "quaridex-base: words: needs NAME\nusage: quaridex-base words NAME [PATTERN] [--exact] [--by-count] [--by-text "
       "| "
       "--by FIELD] [--json | --tsv | --csv] [--dispersion [--parts K|texts]] [--ignore FILE] [--texts LIST] [--where "
       "COND] [--jobs "
       "N]\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = words(c.arguments);
    // The argument after NAME tells the cases apart; the case without NAME has just its one option
    // to show.
    const std::string label = c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0];
    EXPECT_EQ(o.status, c.status) << label;
    EXPECT_EQ(testing::without_made(o.out), c.out) << label;
    EXPECT_EQ(o.err, c.err) << label;
  }
}

TEST(WordsOverVolumes, EachWordIsSummedOverTheVolumesWhateverTheOrderOfAList) {
  ScopedTempDir dir;
  const std::string text = testing::concordance_text(17, 52000);
  const std::string set = dir.file("V");
  ASSERT_EQ(testing::run_command(run_build_command, {"--volumes", "-q", dir.write("source.txt", text), set}).status, 0);
  // The scan's counts, in the order of their bytes.
  std::string expected;
  // Builds each row as the command prints it: the word padded to 14 columns, a space, the count
  // right-aligned in six. LIFE with 2 becomes 21 characters. The resize would also cut a word
  // longer than 14 letters.
  for (const auto& [word, count] : ScannedText(text).word_counts()) {
    std::string padded = word;
    padded.resize(14, ' ');
    // Room for any int: a space, at most eleven characters, the newline and the closing null make
    // fourteen.
    char n[16];
    std::snprintf(n, sizeof n, " %6d\n", count);
    expected += padded + n;
  }
  const Outcome merged = words({set});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, expected);
  // The collocates of a frequent word over the set, all of them, before the swap below.
  const std::vector<std::string> collocates = {set, "the", "--top", "0", "--span", "2L,3R"};
  const Outcome sound_collocates = testing::run_command(run_collocates_command, collocates);
  ASSERT_EQ(sound_collocates.status, 0) << sound_collocates.err;
  // The second volume's first two entries swapped, each with its chain: out of order, the
  // same words and counts.
  std::string list = testing::read_file(set + "2.LST");
  // Two entries of 23 bytes each are needed; on a shorter file the substr calls below would throw
  // or move part of an entry.
  ASSERT_GE(list.size(), 46u);
  // Bytes 23 to 45 go first, 0 to 22 second, and the rest from 46 on stays put, so the file keeps
  // its length and every later entry its place.
  list = list.substr(23, 23) + list.substr(0, 23) + list.substr(46);
  // This is the file just read, since the set is named V in the same directory; the words and
  // collocates runs below read the swapped list.
  dir.write("V2.LST", list);
  const Outcome swapped = words({set});
  EXPECT_EQ(swapped.status, 0) << swapped.err;
  EXPECT_EQ(swapped.out, expected);
  // And the same collocates, with one job or several summing the volumes.
  for (const std::string jobs : {"1", "4"}) {
    std::vector<std::string> arguments = collocates;
    arguments.insert(arguments.end(), {"--jobs", jobs});
    const Outcome o = testing::run_command(run_collocates_command, arguments);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, sound_collocates.out) << jobs << " jobs";
  }
}

using WordsDispersion = BuiltBaseTest;
using testing::ScannedParts;

// "word            count range of 10     DP": the columns of the rows, each right-aligned.
std::string dispersion_heading(const std::string& range) {
  // The first 21 columns are laid out like a row without dispersion: 14 for the word, 7 for the
  // count. The range's name is put in whole, so a longer one, such as that of a set's volumes,
  // widens the heading, and the rows must widen with it.
  return "word" + std::string(10, ' ') + "  count " + range + "     DP";
}

// The fields of a plain row with dispersion: word, count, range and DP as printed.
struct DispersionRow {
  std::string word;
  long long count = 0;
  int range = 0;
  double dp = 0;
};

DispersionRow dispersion_row(const std::string& row) {
  DispersionRow r;
  // Fields are split at blanks, whatever the column widths; those a short row lacks keep their
  // zeros.
  std::istringstream(row) >> r.word >> r.count >> r.range >> r.dp;
  return r;
}

// Within 1e-6 of `want`, relatively, as JSON's reals are compared.
void expect_dp(double got, double want, const std::string& label) {
  // The inner max keeps the tolerance above zero: a wanted 0.25 allows 2.5e-7, and a wanted 0
  // still allows 1e-12, where a purely relative tolerance would allow nothing.
  EXPECT_NEAR(got, want, 1e-6 * std::max(want, 1e-6)) << label;
}

// Every JSON object of `out` against the scan's parts: the words of `order`, one an object in
// that order, then the totals.
void expect_json_dispersion(const std::string& out, const ScannedParts& expected, const std::vector<std::string>& order,
                            int parts, const std::string& label) {
  const std::vector<std::string> objects = lines_of(out);
  // A failed ASSERT leaves only this helper; the calling test goes on. The label is what ties the
  // failure to its case.
  ASSERT_EQ(objects.size(), order.size() + 1) << label;
  long long occurrences = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const json o = json::parse(objects[i]);
    // One count a part. Their sum is the word's count, so count, range and DP are all checked from
    // the same numbers. A word in the order that the scan lacks makes at() throw.
    const std::vector<long long>& v = expected.counts.at(order[i]);
    long long f = 0;
    for (const long long n : v) f += n;
    // Adds up the listed words only, so with a prefix the totals leave out the other words,
    // although DP still uses the sizes of the whole parts.
    occurrences += f;
    EXPECT_EQ(o["word"], order[i]) << label;
    EXPECT_EQ(o["count"], f) << label << ' ' << order[i];
    EXPECT_EQ(o["range"], testing::scanned_range(v)) << label << ' ' << order[i];
    expect_dp(o["dp"].get<double>(), testing::scanned_dp(v, expected.sizes), label + ' ' + order[i]);
  }
  EXPECT_EQ(json::parse(testing::without_made(objects.back())),
            json({{"total", order.size()}, {"occurrences", occurrences}, {"parts", parts}}))
      << label;
}

// The plain rows of `out` against the scan's parts, DP to its three decimals.
void expect_plain_dispersion(const std::string& out, const std::string& heading, const ScannedParts& expected,
                             const std::vector<std::string>& order, const std::string& label) {
  const std::vector<std::string> rows = lines_of(out);
  // Here the additional line is the heading at the front, hence rows[i + 1] below; in JSON it is
  // the totals at the end.
  ASSERT_EQ(rows.size(), order.size() + 1) << label;
  EXPECT_EQ(rows[0], heading) << label;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const DispersionRow r = dispersion_row(rows[i + 1]);
    const std::vector<long long>& v = expected.counts.at(order[i]);
    long long f = 0;
    for (const long long n : v) f += n;
    EXPECT_EQ(r.word, order[i]) << label;
    EXPECT_EQ(r.count, f) << label << ' ' << order[i];
    EXPECT_EQ(r.range, testing::scanned_range(v)) << label << ' ' << order[i];
    // Rounding to three decimals moves a value by at most half a thousandth: 0.0625 may print as
    // 0.062 or 0.063, each exactly 0.0005 off. The 1e-9 keeps such a tie from failing on
    // floating-point error.
    EXPECT_LE(std::abs(r.dp - testing::scanned_dp(v, expected.sizes)), 0.0005 + 1e-9) << label << ' ' << order[i];
    // Each number stands under its name.
    EXPECT_EQ(rows[i + 1].size(), heading.size()) << label << ' ' << rows[i + 1];
  }
}

// The scan's words that begin with `prefix`, in the list's order or, by count, most first.
std::vector<std::string> scanned_order(const ScannedParts& expected, const std::string& prefix, bool by_count) {
  std::vector<std::pair<std::string, long long>> words;
  for (const auto& [word, v] : expected.counts) {
    long long f = 0;
    for (const long long n : v) f += n;
    // True when the word begins with the prefix, as the search may start only at position 0; an
    // empty prefix takes every word.
    if (word.rfind(prefix, 0) == 0) words.emplace_back(word, f);
  }
  if (by_count) {
    // Stable for the same reason as --by-count itself: ALPHA 2, BETA 1, GAMMA 1 must keep BETA
    // before GAMMA.
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  }
  std::vector<std::string> order;
  for (const auto& w : words) order.push_back(w.first);
  return order;
}

TEST_F(WordsDispersion, CountsRangeAndDpOverEqualPartsAreThoseOfAScan) {
  build(testing::concordance_text(23, 500));
  const ScannedText scan(source_);
  // Equal parts are cut by lines, so the line count is pinned first: ten parts get 50 lines each,
  // while seven cannot divide 500 evenly (7 times 71 leaves 3) and so test how the remainder is
  // shared out.
  ASSERT_EQ(scan.line_count(), 500);
  struct Case {
    std::vector<std::string> options;  // after NAME
    int parts;
    std::string prefix;  // the words listed
    bool by_count;
  };
  // Ten parts are the default, and --parts alone is enough to ask for dispersion.
  const std::vector<Case> cases = {
      {{"--dispersion"}, 10, "", false},
      {{"--dispersion", "--parts", "2"}, 2, "", false},
      {{"--parts", "7"}, 7, "", false},
      // The parts' sizes are every word's, whichever words are listed.
      {{"L*", "--by-count", "--parts", "7"}, 7, "L", true},
      {{"--dispersion", "--by-count"}, 10, "", true},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& o : c.options) label += o + ' ';
    const ScannedParts expected = testing::scan_equal_parts(scan, c.parts);
    const std::vector<std::string> order = scanned_order(expected, c.prefix, c.by_count);
    // An empty order would leave the loops in the helpers with no word to compare.
    ASSERT_FALSE(order.empty()) << label;
    std::vector<std::string> arguments = {name_};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome plain = words(arguments);
    ASSERT_EQ(plain.status, 0) << label << plain.err;
    EXPECT_EQ(plain.err, "") << label;
    expect_plain_dispersion(plain.out, dispersion_heading("range of " + std::to_string(c.parts)), expected, order,
                            label);
    // Added to the same arguments, so both forms answer the same question and are held to the same
    // scan.
    arguments.push_back("--json");
    const Outcome as_json = words(arguments);
    ASSERT_EQ(as_json.status, 0) << label << as_json.err;
    expect_json_dispersion(as_json.out, expected, order, c.parts, label + "--json");
  }
}

TEST_F(WordsDispersion, FewerLinesThanTenPartsAndBadPartsArguments) {
  // The three blank lines count as lines and so become parts with no words in them: ALPHA falls 1,
  // 0, 0, 0, 1 over the five parts.
  build("alpha beta\n\n\n\ngamma alpha\n");
  const ScannedText scan(source_);
  // Five lines make five parts by default, one a line.
  const ScannedParts five = testing::scan_equal_parts(scan, 5);
  const Outcome by_default = words({name_, "--dispersion", "--json"});
  ASSERT_EQ(by_default.status, 0) << by_default.err;
  expect_json_dispersion(by_default.out, five, {"ALPHA", "BETA", "GAMMA"}, 5, "default");
  const Outcome five_parts = words({name_, "--parts", "5", "--json"});
  EXPECT_EQ(five_parts.out, by_default.out);

  const std::string usage =
      "usage: quaridex-base words NAME [PATTERN] [--exact] [--by-count] [--by-text | --by FIELD] [--json | --tsv | "
      "--csv] "
      "[--dispersion "
      "[--parts K|texts]] [--ignore FILE] [--texts LIST] [--where COND] [--jobs N]\n";
  const std::string needs = "quaridex-base: words: --parts needs a number of parts, 2 or more, or texts\n" + usage;
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string err;
  };
  // Most of these are refused as arguments, with the usage after the message. Six parts is a
  // well-formed number that fails only against this base's five lines, so its message names the
  // text file and no usage follows. A prefix matching no word is status 1, as it is without
  // dispersion.
  const std::vector<Case> cases = {
      {{"--parts", "1"}, 2, needs},
      {{"--parts", "0"}, 2, needs},
      {{"--parts", "x"}, 2, needs},
      {{"--parts", "-3"}, 2, needs},
      {{"--parts", "3.5"}, 2, needs},
      {{"--parts", "1234567890"}, 2, needs},
      {{"--dispersion", "--parts"}, 2, needs},
      {{"--parts", "6"}, 2, "quaridex-base: " + name_ + ".TXT: 5 lines cannot make 6 parts\n"},
      {{"zz", "--dispersion"}, 1, "quaridex-base: ZZ*: no word of " + name_ + ".LST matches\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name_};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome o = words(arguments);
    std::string label;
    for (const std::string& a : c.options) label += a + ' ';
    EXPECT_EQ(o.status, c.status) << label;
    EXPECT_EQ(o.out, "") << label;
    EXPECT_EQ(o.err, c.err) << label;
  }
  const Outcome missing = words({dir_.file("none"), "--dispersion"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "quaridex-base: " + dir_.file("none") + ".TXT: cannot open: No such file or directory\n");
}

TEST_F(WordsDispersion, ASetsPartsAreItsVolumesOrEqualPartsThroughTheWholeSet) {
  const std::string text = testing::concordance_text(17, 52000);
  const std::string name = dir_.file("V");
  ASSERT_EQ(testing::run_command(run_build_command, {"--volumes", dir_.write("source.txt", text), name}).status, 0);
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  // At least two cuts between volumes are wanted, so that the equal parts further down have volume
  // edges to run across.
  ASSERT_GE(target.volumes.size(), 3u);
  const int volumes = static_cast<int>(target.volumes.size());
  const ScannedText scan(text);
  std::vector<int> starts;
  // The scan is cut at the source lines where the volumes themselves begin, so the test need not
  // know how the build chooses its cuts.
  for (const Volume& v : target.volumes) starts.push_back(static_cast<int>(v.source_line));
  const ScannedParts by_volume = testing::scan_volume_parts(scan, starts);
  const std::vector<std::string> order = scanned_order(by_volume, "", false);
  // Without --parts a set is divided by its volumes, not into ten.
  const Outcome as_json = words({name, "--dispersion", "--json"});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  expect_json_dispersion(as_json.out, by_volume, order, volumes, "volumes");
  // The set may also be named by its .volumes file, and the heading then has to count volumes
  // rather than bare parts.
  const Outcome plain = words({name + ".volumes", "--dispersion", "--by-count"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  expect_plain_dispersion(plain.out, dispersion_heading("range of " + std::to_string(volumes) + " volumes"), by_volume,
                          scanned_order(by_volume, "", true), "volumes, by count");
  // Equal parts run through the set's lines, one volume after another, across its cuts.
  for (const int parts : {2, 7}) {
    const ScannedParts equal = testing::scan_equal_parts(scan, parts);
    const Outcome o = words({name, "--parts", std::to_string(parts), "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    expect_json_dispersion(o.out, equal, order, parts, std::to_string(parts) + " parts of the set");
  }
  // One part more than there are lines, the nearest number that must be refused. The message
  // groups the digits of the line count but not those of the parts.
  EXPECT_EQ(words({name, "--parts", "52001"}).err,
            "quaridex-base: " + name + ".volumes: 52,000 lines cannot make 52001 parts\n");
}

}  // namespace
}  // namespace quaridex::tools
