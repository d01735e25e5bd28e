/*
 * Checks the keywords command by working out its ranking a second time from the raw texts and
 * comparing the two. The fixture writes two sources, builds a base from each and counts their
 * words with ScannedText; expected_keywords turns those counts into ranked rows, and run gives the
 * command's own output for the same pair. JSON is compared value by value within a small
 * tolerance, plain output to its printed decimals, and failures by status and exact message. A
 * base has to be built before run can name it, and the token totals must come from the unfiltered
 * counts, since shares and G2 rest on them.
 */
#include "tools/commands/keywords.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/base_writer.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/table_summary.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/commands/build.hpp"

namespace quaridex::tools {
namespace {

using json = nlohmann::json;
using testing::lines_of;
using testing::ScannedText;
using Outcome = testing::CommandOutcome;
using Counts = std::map<std::string, int>;

Outcome run(const std::vector<std::string>& arguments) { return testing::run_command(run_keywords_command, arguments); }

// Sums in long long, as the result goes straight into the cross products f1 * n2 and f2 * n1,
// which could pass the range of int.
long long total_of(const Counts& counts) {
  long long n = 0;
  for (const auto& [word, count] : counts) n += count;
  return n;
}

// G2 written out over the four cells, each expectation its row's total times its column's
// over N; its sign where the word's share of NAME falls short of its share of REFERENCE.
double g2_of(long long f1, long long f2, long long n1, long long n2) {
  // With f1 = 2, f2 = 0 and n1 = n2 = 10, N is 20 and the word's row total 2. The observed cells
  // are 2, 0, 8, 10 against expected 1, 1, 9, 9, the sum is about 1.498 and G2 about 3.00.
  const double n = static_cast<double>(n1 + n2);
  const double word = static_cast<double>(f1 + f2);
  const double observed[] = {static_cast<double>(f1), static_cast<double>(f2), static_cast<double>(n1 - f1),
                             static_cast<double>(n2 - f2)};
  const double expected[] = {word * static_cast<double>(n1) / n, word * static_cast<double>(n2) / n,
                             (n - word) * static_cast<double>(n1) / n, (n - word) * static_cast<double>(n2) / n};
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    // An empty cell adds nothing, which is the limit of x ln x at 0. Without the test, log(0) is
    // minus infinity and 0 times that is NaN, which would spoil the whole sum and the sort after
    // it.
    if (observed[i] > 0) sum += observed[i] * std::log(observed[i] / expected[i]);
  }
  // The shares f1/n1 and f2/n2 are compared by cross multiplication in whole numbers, so rounding
  // cannot flip the sign. Equal shares take the positive branch.
  return f1 * n2 < f2 * n1 ? -2 * sum : 2 * sum;
}

// The base 2 logarithm of the ratio of the two shares: 8 against 2 in texts of equal size gives 2,
// and the reverse gives -2.
double log_ratio_of(long long f1, long long f2, long long n1, long long n2) {
  // A count of 0 is taken as one half, so that a word found on one side only still has a finite
  // ratio. With equal sizes, 4 against 0 becomes 4 / 0.5 = 8, a log ratio of 3.
  const double p1 = (f1 == 0 ? 0.5 : static_cast<double>(f1)) / static_cast<double>(n1);
  const double p2 = (f2 == 0 ? 0.5 : static_cast<double>(f2)) / static_cast<double>(n2);
  return std::log(p1 / p2) / std::log(2.0);
}

// The chi-square tail of one degree of freedom at |G2|: the square of a standard normal
// beyond sqrt(|G2|) on either side.
double p_of(double g2) { return std::erfc(std::sqrt(std::abs(g2) / 2)); }

// 3 occurrences in 1,500 tokens give 2,000. The product is formed in double before the division,
// so nothing is truncated; n must not be 0.
double per_million_of(long long f, long long n) { return static_cast<double>(f) * 1e6 / static_cast<double>(n); }

// One row the listing should hold. f1 and the plain per_million belong to NAME, f2 and the
// reference_ value to REFERENCE; g2 and log_ratio are negative for a word that leans to REFERENCE.
struct Expected {
  std::string word;
  long long f1 = 0;
  long long f2 = 0;
  double g2 = 0;
  double log_ratio = 0;
  double p = 1;
  double per_million = 0;
  double reference_per_million = 0;
};

// The words of the two scans that the listing holds, in its order: relatively more frequent in
// the first (or less, with `less`) by their shares compared as whole numbers, f1 + f2 at least
// `min`, p at most `most_p`, none of `left_out`, ranked by G2, then the log ratio, then the word.
std::vector<Expected> expected_keywords(const Counts& name, const Counts& reference, bool less, long long min,
                                        double most_p = 1, const std::set<std::string>& left_out = {}) {
  // The sizes are taken before any filter is applied. A word dropped by min, most_p or left_out
  // therefore still counts towards them, and the figures of the remaining rows do not move.
  const long long n1 = total_of(name);
  const long long n2 = total_of(reference);
  // Starts from NAME's words and adds those of REFERENCE alone; emplace leaves a word already
  // present as it is. Only the keys matter, since both counts are looked up again below.
  Counts every = name;
  for (const auto& [word, count] : reference) every.emplace(word, 0);
  std::vector<Expected> listed;
  for (const auto& [word, ignored] : every) {
    const long long f1 = name.count(word) ? name.at(word) : 0;
    const long long f2 = reference.count(word) ? reference.at(word) : 0;
    // 5 of 100 against 10 of 200 gives 1000 on both sides, so the word is neither more nor fewer
    // and appears in neither direction's list.
    const bool more = f1 * n2 > f2 * n1;
    const bool fewer = f1 * n2 < f2 * n1;
    if (f1 + f2 < min || (less ? !fewer : !more) || left_out.count(word) != 0) continue;
    const double g2 = g2_of(f1, f2, n1, n2);
    // Tested for each word on its own, after the direction and min. A p exactly equal to most_p is
    // kept, and the default of 1 cuts nothing because p never exceeds 1.
    if (p_of(g2) > most_p) continue;
    listed.push_back(
        {word, f1, f2, g2, log_ratio_of(f1, f2, n1, n2), p_of(g2), per_million_of(f1, n1), per_million_of(f2, n2)});
  }
  // With less, the G2 values are negative, so ascending order puts the strongest word first. Exact
  // comparison of doubles is enough for ties: words with the same f1 and f2 go through the same
  // arithmetic and get identical values, which leaves the word itself to decide.
  std::sort(listed.begin(), listed.end(), [less](const Expected& x, const Expected& y) {
    if (x.g2 != y.g2) return less ? x.g2 < y.g2 : x.g2 > y.g2;
    if (x.log_ratio != y.log_ratio) return less ? x.log_ratio < y.log_ratio : x.log_ratio > y.log_ratio;
    return x.word < y.word;
  });
  return listed;
}

// The tolerance is a millionth of the expected value but not below 1e-12. The floor lets an
// expected 0 be compared at all, and it takes over for values smaller than 1e-6, as many a p is.
void expect_relatively_near(double actual, double expected, const std::string& label) {
  EXPECT_NEAR(actual, expected, std::max(1e-6 * std::abs(expected), 1e-12)) << label;
}

// Every JSON row against the expected rows, in order, and the summary.
void expect_json_rows(const Outcome& o, const std::vector<Expected>& expected, long long n1, long long n2,
                      const std::string& label) {
  // These ASSERTs leave only this helper, not the test that called it. They stop the loop below
  // from indexing rows that were not printed, while the caller goes on to its next check.
  ASSERT_EQ(o.status, 0) << label << ": " << o.err;
  EXPECT_EQ(o.err, "") << label;
  const std::vector<std::string> objects = lines_of(o.out);
  // One object for each expected row and one more for the summary that closes the output.
  ASSERT_EQ(objects.size(), expected.size() + 1) << label << ": " << o.out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const json row = json::parse(objects[i]);
    const Expected& e = expected[i];
    const std::string at = label + " row " + std::to_string(i + 1) + " " + e.word;
    // Pins the number of keys, so that a field added to the row fails here even though the eight
    // known ones still match.
    EXPECT_EQ(row.size(), 8u) << at;
    EXPECT_EQ(row["word"].get<std::string>(), e.word) << at;
    EXPECT_EQ(row["count"].get<long long>(), e.f1) << at;
    EXPECT_EQ(row["reference_count"].get<long long>(), e.f2) << at;
    expect_relatively_near(row["g2"].get<double>(), e.g2, at + " g2");
    expect_relatively_near(row["log_ratio"].get<double>(), e.log_ratio, at + " log_ratio");
    expect_relatively_near(row["p"].get<double>(), e.p, at + " p");
    expect_relatively_near(row["per_million"].get<double>(), e.per_million, at + " per_million");
    expect_relatively_near(row["reference_per_million"].get<double>(), e.reference_per_million,
                           at + " reference_per_million");
  }
  EXPECT_EQ(json::parse(testing::without_made(objects.back())),
            (json{{"total", expected.size()}, {"tokens", n1}, {"reference_tokens", n2}}))
      << label;
}

std::vector<std::string> words_of(const std::vector<Expected>& rows) {
  std::vector<std::string> words;
  for (const Expected& r : rows) words.push_back(r.word);
  return words;
}

// The words of JSON rows, the summary left out.
std::vector<std::string> json_words(const std::string& out) {
  std::vector<std::string> words;
  const std::vector<std::string> objects = lines_of(out);
  // Written as i + 1 < size so that empty output gives an empty list; size() - 1 would wrap round
  // to a huge number.
  for (std::size_t i = 0; i + 1 < objects.size(); ++i) words.push_back(json::parse(objects[i])["word"]);
  return words;
}

// Text longer than the width comes back whole, and the test keeps the unsigned subtraction from
// wrapping. The headings need this, since a side's title holds a full path and easily passes 7
// columns.
std::string right_aligned(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Holds two built bases beside the counts scanned from the very strings they were built from.
// GoogleTest makes a new fixture object for each test, so a test can add bases of its own in dir_
// without meeting those of another.
class KeywordsCommand : public testing::QuaridexTest {
 protected:
  // Two texts of one vocabulary by different seeds, so that some words lean to either side,
  // with words of their own: only in the first (two of them once, a tie), only in the second.
  void SetUp() override {
    testing::QuaridexTest::SetUp();
    // AARDVARK and QUOKKA are added once and NUMBAT twice, at the end of one line and the start of
    // the next. The reference gets WOMBAT three times and DINGO and EMU once each.
    name_source_ = testing::concordance_text(5, 700) + "aardvark quokka numbat\nnumbat lord lord god\n";
    reference_source_ = testing::concordance_text(23, 1100) + "wombat dingo emu wombat\nwombat\n";
    name_ = build("B", name_source_);
    reference_ = build("R", reference_source_);
    // Counted from the strings and not read back from the bases, so an occurrence lost or doubled
    // in the build shows up as a wrong count too.
    name_counts_ = ScannedText(name_source_).word_counts();
    reference_counts_ = ScannedText(reference_source_).word_counts();
  }

  // Returns the base's path without an extension, which is the form run takes as NAME or
  // REFERENCE. A folder within `base` must exist already. The status is checked with EXPECT
  // because an ASSERT cannot be used in a function that returns a value.
  std::string build(const std::string& base, const std::string& source) {
    std::string name = dir_.file(base);
    const Outcome o = testing::run_command(run_build_command, {dir_.write(base + ".source", source), name, "-q"});
    EXPECT_EQ(o.status, 0) << o.err;
    return name;
  }

  testing::ScopedTempDir dir_;
  std::string name_source_, reference_source_;
  std::string name_, reference_;
  Counts name_counts_, reference_counts_;
};

TEST_F(KeywordsCommand, EveryJsonRowIsTheScansCountsWithG2AndLogRatioComputedAgain) {
  const long long n1 = total_of(name_counts_);
  const long long n2 = total_of(reference_counts_);
  for (const bool less : {false, true}) {
    const std::vector<Expected> expected = expected_keywords(name_counts_, reference_counts_, less, 1);
    // --top 0 asks for the whole list; left out, the listing would stop at 20 rows and the row
    // count would not match.
    std::vector<std::string> arguments = {name_, reference_, "--json", "--top", "0"};
    if (less) arguments.push_back("--less");
    const std::string label = less ? "--less" : "more";
    expect_json_rows(run(arguments), expected, n1, n2, label);
    // Words of one side only are listed, and the two words once in NAME alone tie to the
    // byte order of the word.
    const std::vector<std::string> words = words_of(expected);
    for (const std::string& word : less ? std::vector<std::string>{"WOMBAT", "DINGO", "EMU"}
                                        : std::vector<std::string>{"AARDVARK", "QUOKKA", "NUMBAT"}) {
      EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << label << " " << word;
    }
    if (!less) {
      const auto first = std::find(words.begin(), words.end(), "AARDVARK");
      ASSERT_NE(first + 1, words.end());
      // Both have f1 = 1 and f2 = 0, hence the same G2 and log ratio, so the alphabetically next
      // such word has to follow at once.
      EXPECT_EQ(first[1], "QUOKKA");
    }
  }
}

// Rebuilds the header from the two names and totals, then reads the rows back as numbers. The
// columns of the two sides are as wide as their titles, so the expected width depends on the
// temporary folder's path.
TEST_F(KeywordsCommand, PlainRowsStandUnderAHeaderOfBothSidesToTheirPrintedPrecision) {
  const long long n1 = total_of(name_counts_);
  const long long n2 = total_of(reference_counts_);
  for (const bool less : {false, true}) {
    std::vector<std::string> arguments = {name_, reference_};
    if (less) arguments.push_back("--less");
    const Outcome o = run(arguments);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> lines = lines_of(o.out);
    std::vector<Expected> expected = expected_keywords(name_counts_, reference_counts_, less, 1);
    // No --top is given here, so the default of 20 rows applies to the expected list as well.
    if (expected.size() > 20) expected.resize(20);
    // The extra line is the header; plain output has no summary line.
    ASSERT_EQ(lines.size(), expected.size() + 1) << o.out;
    const std::string side1 = name_ + " (" + std::to_string(n1) + ")";
    const std::string side2 = reference_ + " (" + std::to_string(n2) + ")";
    const std::string heading = "word          " + std::string(" ") + right_aligned(side1, 7) + " " +
                                right_aligned(side2, 7) + " " + right_aligned("G2", 10) + " " +
                                right_aligned("log-ratio", 10) + " " + right_aligned("p", 10) +
                                " per-million ref-per-million";
    EXPECT_EQ(lines[0], heading);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::string& line = lines[i + 1];
      const Expected& e = expected[i];
      // Right-aligned under the headings: every row as long as the header.
      EXPECT_EQ(line.size(), heading.size()) << line;
      std::istringstream fields(line);
      std::string word;
      long long f1 = 0, f2 = 0;
      double g2 = 0, ratio = 0, p = 0, per_million = 0, reference_per_million = 0;
      // Reading by blanks works because a listed word holds none. A p shown as <1e-300 would stop
      // the extraction and leave the later fields at 0, so the fixture's texts have to keep p
      // above that.
      fields >> word >> f1 >> f2 >> g2 >> ratio >> p >> per_million >> reference_per_million;
      EXPECT_EQ(word, e.word) << "row " << i + 1;
      // The word fills 14 columns, padded on the right, and a single blank divides it from the
      // first count.
      EXPECT_EQ(line.substr(0, 15), (e.word + std::string(14, ' ')).substr(0, 14) + " ");
      EXPECT_EQ(f1, e.f1) << e.word;
      EXPECT_EQ(f2, e.f2) << e.word;
      // Two printed decimals are off by at most 0.005; the tiny extra allows for a value that lies
      // on the rounding edge in binary.
      EXPECT_NEAR(g2, e.g2, 0.005 + 1e-9) << e.word;
      EXPECT_NEAR(ratio, e.log_ratio, 0.005 + 1e-9) << e.word;
      // Three digits of p, whatever its size; two decimals of each frequency per million.
      EXPECT_NEAR(p, e.p, 0.0051 * e.p) << e.word;
      EXPECT_NEAR(per_million, e.per_million, 0.005 + 1e-6) << e.word;
      EXPECT_NEAR(reference_per_million, e.reference_per_million, 0.005 + 1e-6) << e.word;
    }
  }
}

// Applies min while the list is made and top to the ranked result, so --top 3 means the first
// three of the words that pass, and not a filter over the first three words.
TEST_F(KeywordsCommand, MinAndTopCutTheRankedList) {
  struct Case {
    std::vector<std::string> options;
    bool less;
    long long min;
    std::size_t top;  // 0: all
  };
  // The empty options stand for the defaults: a min of 1 and 20 rows. --min 0 gives the same words
  // as --min 1, since a word in either text occurs at least once.
  const std::vector<Case> cases = {
      {{}, false, 1, 20},
      {{"--top", "3"}, false, 1, 3},
      {{"--top", "0"}, false, 1, 0},
      {{"--min", "3", "--top", "0"}, false, 3, 0},
      {{"--min", "2", "--top", "0"}, false, 2, 0},
      {{"--min", "0", "--top", "0"}, false, 0, 0},
      {{"--min", "300", "--top", "2"}, false, 300, 2},
      {{"--less", "--top", "1"}, true, 1, 1},
      {{"--less", "--min", "2", "--top", "0"}, true, 2, 0},
      {{"--less", "--min", "4", "--top", "0"}, true, 4, 0},
      {{"--top", "5", "--less", "--min", "200"}, true, 200, 5},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name_, reference_, "--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::string label;
    for (const std::string& a : c.options) label += a + " ";
    std::vector<std::string> expected = words_of(expected_keywords(name_counts_, reference_counts_, c.less, c.min));
    // Resized only when longer: resize on a shorter list would fill it up with empty words. A top
    // of 0 leaves it whole.
    if (c.top != 0 && expected.size() > c.top) expected.resize(c.top);
    const Outcome o = run(arguments);
    ASSERT_EQ(o.status, 0) << label << o.err;
    EXPECT_EQ(json_words(o.out), expected) << label;
  }
  // The cut leaves out the words of one side only.
  const std::vector<std::string> at_least_two = json_words(run({name_, reference_, "--json", "--min", "2"}).out);
  EXPECT_EQ(std::find(at_least_two.begin(), at_least_two.end(), "QUOKKA"), at_least_two.end());
}

TEST_F(KeywordsCommand, ThePCutOffKeepsTheWordsWhosePValueIsAtMostP) {
  struct Case {
    // Kept as typed beside its value, because the message for an empty result repeats the option's
    // text letter for letter, 1E-12 included.
    std::string p;
    double most_p;
  };
  const std::vector<Case> cases = {{"1", 1},         {"0.5", 0.5},   {"0.05", 0.05},  {".01", 0.01},
                                   {"0.001", 0.001}, {"1e-6", 1e-6}, {"1E-12", 1e-12}};
  // Words of their own in NAME, from often to once, so that each cut-off takes some of them,
  // and the reference's own words, some as often, for --less.
  std::string name_source = testing::concordance_text(5, 300), reference_source = testing::concordance_text(23, 400);
  for (const auto& [word, times] : {std::pair<std::string, int>{"alpha", 60},
                                    {"beta", 25},
                                    {"gamma", 12},
                                    {"delta", 6},
                                    {"epsilon", 3},
                                    {"zeta", 1}}) {
    // Eight words to a line. BETA's 25 fill three lines and leave one word over, which the line
    // feed after both loops closes off, so the next word starts on a line of its own.
    for (int i = 0; i < times; ++i) name_source += word + (i % 8 == 7 ? "\n" : " ");
    // The x makes XALPHA and the rest words that NAME lacks, with the same numbers of occurrences,
    // so --less has one-sided words over the same spread of p.
    for (int i = 0; i < times; ++i) reference_source += "x" + word + (i % 8 == 7 ? "\n" : " ");
    name_source += "\n";
    reference_source += "\n";
  }
  const std::string name = build("P", name_source);
  const std::string reference = build("PR", reference_source);
  const Counts name_counts = ScannedText(name_source).word_counts();
  const Counts reference_counts = ScannedText(reference_source).word_counts();
  const long long n1 = total_of(name_counts);
  const long long n2 = total_of(reference_counts);
  std::size_t cut_somewhere = 0;
  for (const bool less : {false, true}) {
    const std::vector<Expected> all = expected_keywords(name_counts, reference_counts, less, 1);
    for (const Case& c : cases) {
      const std::string label = "--p " + c.p + (less ? " --less" : "");
      const std::vector<Expected> expected = expected_keywords(name_counts, reference_counts, less, 1, c.most_p);
      // Counts, over the 14 pairings of direction and cut-off, those where the list got shorter
      // without becoming empty. The floor checked after the loops keeps the test from passing on
      // texts that no cut-off touches.
      cut_somewhere += expected.size() < all.size() && !expected.empty() ? 1 : 0;
      std::vector<std::string> arguments = {name, reference, "--json", "--top", "0", "--p", c.p};
      if (less) arguments.push_back("--less");
      const Outcome o = run(arguments);
      // When nothing passes, the command ends with status 1 and a message, and there are no rows
      // to compare, so the remaining checks are skipped.
      if (expected.empty()) {
        EXPECT_EQ(o.status, 1) << label;
        EXPECT_EQ(o.err, "quaridex-base: " + name + ": no word with --p " + c.p + " is relatively " +
                             (less ? "less" : "more") + " frequent in it than in " + reference + "\n")
            << label;
        continue;
      }
      expect_json_rows(o, expected, n1, n2, label);
      // The cut comes before --top: the first rows are the first of those that pass.
      const Outcome top = run({name, reference, "--json", "--top", "2", "--p", c.p, less ? "--less" : "--json"});
      std::vector<std::string> first_two = words_of(expected);
      // The min keeps a list of one word at one; a plain resize to 2 would add an empty word to
      // it.
      first_two.resize(std::min<std::size_t>(2, first_two.size()));
      EXPECT_EQ(json_words(top.out), first_two) << label;
    }
  }
  // The fixture's words spread over the cut-offs: some lists are cut, and not to nothing.
  EXPECT_GE(cut_somewhere, 8u);
  // With --min too, the message names both.
  const Outcome both = run({name_, reference_, "--min", "3", "--p", "1e-300"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, "quaridex-base: " + name_ +
                          ": no word with --min 3 --p 1e-300 is relatively more frequent in it "
                          "than in " +
                          reference_ + "\n");
}

// The plain listing and the JSON differ here: the former prints the text <1e-300 in the p column,
// the latter the number 0.
TEST_F(KeywordsCommand, APValueBeyondADoublesReachIsShownAsBelow1e300) {
  // One word 3,000 times against a reference without it: G2 near 2 * 3000 * ln 2, whose p
  // (about 1e-900) no double holds.
  std::string name_text, reference_text;
  // Ten words to a line give 3,000 tokens, and the line added next brings NAME to 3,002. The
  // reference is 300 lines of ten words, 3,000 tokens; these are the sizes used in the expected
  // figures below.
  for (int i = 0; i < 3000; ++i) name_text += i % 10 == 9 ? "zyzzyva\n" : "zyzzyva ";
  name_text += "lord god\n";
  for (int i = 0; i < 300; ++i) reference_text += "lord god wombat emu dingo numbat quokka dunnart bilby potoroo\n";
  const std::string name = build("HUGE", name_text);
  const std::string reference = build("REF", reference_text);
  const Outcome plain = run({name, reference, "--top", "1"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::string> lines = lines_of(plain.out);
  ASSERT_EQ(lines.size(), 2u) << plain.out;
  EXPECT_EQ(lines[1].substr(0, 7), "ZYZZYVA");
  const double n1 = 3002;
  char tail[96];
  // The columns after G2. The log ratio is that of 3000/3002 to 0.5/3000, printed as 12.55, and
  // the frequency per million is 999333.78. The p is passed as a string, since no number would
  // print as <1e-300.
  std::snprintf(tail, sizeof tail, "%10.2f %10s %11.2f %15.2f", log_ratio_of(3000, 0, 3002, 3000), "<1e-300",
                3000 / n1 * 1e6, 0.0);
  // Compared from the end of the line, because the columns further left vary in width with the
  // paths in the header.
  EXPECT_EQ(lines[1].substr(lines[1].size() - std::string(tail).size()), tail) << plain.out;
  const Outcome as_json = run({name, reference, "--top", "1", "--json"});
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  const json row = json::parse(lines_of(as_json.out)[0]);
  EXPECT_EQ(row["p"].get<double>(), 0.0) << as_json.out;
  expect_relatively_near(row["per_million"].get<double>(), 3000 / n1 * 1e6, "per_million");
  EXPECT_EQ(row["reference_per_million"].get<double>(), 0.0);
  // Every p passes a cut-off at the smallest it takes.
  EXPECT_EQ(json_words(run({name, reference, "--top", "1", "--json", "--p", "1e-300"}).out),
            std::vector<std::string>{"ZYZZYVA"});
}

TEST_F(KeywordsCommand, IgnoredWordsAreNotRankedAndTheSidesKeepTheirSizes) {
  // Stop words as build reads them: any case, any punctuation between them, a word past 14
  // letters by its first 14, a word neither side has.
  const std::vector<Expected> before = expected_keywords(name_counts_, reference_counts_, false, 1);
  // The first and the third row are taken by index below, and the second is expected to lead once
  // the first is ignored.
  ASSERT_GE(before.size(), 3u);
  const std::string first = before[0].word;
  const std::string third = before[2].word;
  std::string lower_first = first;
  // Shows that the case of the list does not matter. The cast to unsigned char is needed because
  // std::tolower is undefined for negative values, which a plain char can have.
  for (char& c : lower_first) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string list =
      dir_.write("ignore.txt", lower_first + ",\n  " + third + "; wombat\tAardvarkAardvarkXYZ nowhere\n");
  // AARDVARKAARDVA is no word of either side: the long word only ignores by its first 14.
  const std::set<std::string> ignored = {first, third, "WOMBAT", "AARDVARKAARDVA", "NOWHERE"};
  // Full totals, ignored words included: the expected summary and every G2 must be what they were
  // without the list.
  const long long n1 = total_of(name_counts_);
  const long long n2 = total_of(reference_counts_);
  for (const bool less : {false, true}) {
    std::vector<std::string> arguments = {name_, reference_, "--json", "--top", "0", "--ignore", list};
    if (less) arguments.push_back("--less");
    expect_json_rows(run(arguments), expected_keywords(name_counts_, reference_counts_, less, 1, 1, ignored), n1, n2,
                     less ? "--ignore --less" : "--ignore");
  }
  // The list as it stands without them, and its words do not come back further down.
  const std::vector<std::string> words =
      json_words(run({name_, reference_, "--json", "--top", "0", "--ignore", list}).out);
  for (const std::string& word : ignored) {
    EXPECT_EQ(std::find(words.begin(), words.end(), word), words.end()) << word;
  }
  // With the first row ignored the second moves up to the front. It cannot be WOMBAT, which the
  // first text does not have.
  EXPECT_EQ(words.front(), before[1].word);
  const std::string missing = dir_.file("no-such-list");
  const Outcome absent = run({name_, reference_, "--ignore", missing});
  EXPECT_EQ(absent.status, 2);
  EXPECT_EQ(absent.out, "");
  EXPECT_EQ(absent.err, "quaridex-base: " + missing + ": cannot open: No such file or directory\n");
}

// Status 1 means the command ran and found no word to list; status 2 means the arguments or a file
// were refused. A refused argument is followed by the usage text, a file that cannot be opened is
// not.
TEST_F(KeywordsCommand, ArgumentsAndMessages) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::string usage =
      "usage: quaridex-base keywords NAME REFERENCE [--less] [--min N] [--p P] [--top N] [--ignore FILE] [--json | "
      "--tsv | --csv] | "
      "NAME --texts LIST [--reference-texts LIST] ...\n";
  const std::string top = "quaridex-base: keywords: --top needs a number of rows (0 for all)\n" + usage;
  const std::string min = "quaridex-base: keywords: --min needs a number of occurrences\n" + usage;
  const std::string p =
      "quaridex-base: keywords: --p needs a p-value above 0 and at most 1, such as 0.05 or 0.001\n" + usage;
  const std::string names = "quaridex-base: keywords: needs NAME and REFERENCE\n" + usage;
  const std::string nowhere = dir_.file("NOWHERE");
  // With one base on both sides f1 * n2 equals f2 * n1 for every word, so neither direction lists
  // any. Among the refused values of --p, 1e-400 is smaller than the least positive double and so
  // cannot be held as a number above 0.
  const std::vector<Case> cases = {
      // The same base on both sides: no word leans either way.
      {{name_, name_},
       1,
       "quaridex-base: " + name_ + ": no word is relatively more frequent in it than in " + name_ + "\n"},
      {{name_, name_ + ".TXT", "--less"},
       1,
       "quaridex-base: " + name_ + ": no word is relatively less frequent in it than in " + name_ + ".TXT\n"},
      {{name_, reference_, "--min", "100000"},
       1,
       "quaridex-base: " + name_ + ": no word with --min 100000 is relatively more frequent in it than in " +
           reference_ + "\n"},
      {{name_}, 2, names},
      {{}, 2, names},
      {{name_, reference_, name_}, 2, names},
      {{name_, reference_, "--top"}, 2, top},
      {{name_, reference_, "--top", "-1"}, 2, top},
      {{name_, reference_, "--top", "1x"}, 2, top},
      {{name_, reference_, "--top", "1234567890"}, 2, top},
      {{name_, reference_, "--min"}, 2, min},
      {{name_, reference_, "--min", "many"}, 2, min},
      {{name_, reference_, "--p"}, 2, p},
      {{name_, reference_, "--p", ""}, 2, p},
      {{name_, reference_, "--p", "0"}, 2, p},
      {{name_, reference_, "--p", "-0.05"}, 2, p},
      {{name_, reference_, "--p", "1.5"}, 2, p},
      {{name_, reference_, "--p", "5%"}, 2, p},
      {{name_, reference_, "--p", "0.05x"}, 2, p},
      {{name_, reference_, "--p", " 0.05"}, 2, p},
      {{name_, reference_, "--p", "nan"}, 2, p},
      {{name_, reference_, "--p", "inf"}, 2, p},
      {{name_, reference_, "--p", "1e-400"}, 2, p},
      {{name_, reference_, "--ignore"}, 2, "quaridex-base: keywords: --ignore needs a file\n" + usage},
      {{name_, reference_, "--wide"}, 2, "quaridex-base: keywords: unknown option '--wide'\n" + usage},
      {{name_, reference_, "-\x1b[2J"}, 2, "quaridex-base: keywords: unknown option '-\\x1B[2J'\n" + usage},
      {{nowhere, reference_}, 2, "quaridex-base: " + nowhere + ".LST: cannot open: No such file or directory\n"},
      {{name_, nowhere}, 2, "quaridex-base: " + nowhere + ".LST: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.arguments) label += a + " ";
    const Outcome o = run(c.arguments);
    EXPECT_EQ(o.status, c.status) << label;
    // Holds for status 1 as well: a search that finds nothing writes its message to the error
    // stream alone.
    EXPECT_EQ(o.out, "") << label;
    EXPECT_EQ(o.err, c.err) << label;
  }
}

// The raw path is used to open the base and the escaped one is what gets printed, both in the
// message and in the column heading.
TEST_F(KeywordsCommand, NamesFromTheCommandLineAreShownEscaped) {
  // A folder whose name would clear the screen; the base is found in it as any other.
  std::filesystem::create_directory(dir_.path() / "x\x1b[2J");
  const std::string odd = build("x\x1b[2J/B", name_source_);
  const std::string shown = dir_.file("x\\x1B[2J/B");
  // The odd base is built from the same source as name_, so no word leans either way and the
  // message that quotes both names is certain to appear.
  const Outcome same = run({odd, name_});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err,
            "quaridex-base: " + shown + ": no word is relatively more frequent in it than in " + name_ + "\n");
  const Outcome listed = run({odd, reference_, "--top", "1"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string side = shown + " (" + std::to_string(total_of(name_counts_)) + ")";
  // The heading starts with the word column, 14 wide, and a blank. The side's title follows
  // without padding, being longer than 7 columns, and its width is that of the escaped form.
  EXPECT_EQ(lines_of(listed.out)[0].substr(0, 15 + side.size()), "word           " + side) << listed.out;
}

TEST_F(KeywordsCommand, AListedWordOfCodePage437BytesIsShownAsUtf8PaddedTo14Columns) {
  // A list written by hand: CAF and the code page 437 capital E-acute (byte 0x90), twice.
  const std::string name = dir_.file("K");
  // The base's three files are written directly, without the build command, so the test itself
  // fixes the byte that stands in the word list.
  dir_.write("K.TXT", testing::text_file({"caf\x90 caf\x90"}));
  dir_.write("K.LST", testing::word_entry("CAF\x90", 1));
  dir_.write("K.IDX", testing::index_file({{1, 1, 2}, {1, 2, 0}}));
  const Outcome plain = run({name, reference_, "--top", "1"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::string> lines = lines_of(plain.out);
  ASSERT_EQ(lines.size(), 2u) << plain.out;
  // The capital E-acute is two bytes in UTF-8 but one column on screen. CAF and that letter take
  // four columns, ten blanks fill up the 14 and one more divides the columns: 16 bytes in all, and
  // a row one byte longer than the header.
  EXPECT_EQ(lines[1].substr(0, 16), "CAF\xC3\x89" + std::string(10, ' ') + " ") << lines[1];
  // Every column but the word's stands where the header's does, the word taking 14 columns.
  EXPECT_EQ(lines[1].size(), lines[0].size() + 1) << plain.out;
  const Outcome json_out = run({name, reference_, "--json", "--top", "1"});
  // The JSON parser rejects a string that is not valid UTF-8, so a bare byte 0x90 in the output
  // would already fail in parse.
  EXPECT_EQ(json::parse(lines_of(json_out.out)[0])["word"], "CAF\xC3\x89");
}

// A set of volumes on either side counts the whole of its source.
class KeywordsOverVolumes : public KeywordsCommand {};

// Runs the set as NAME, then as REFERENCE, then one of its volumes against it. The expected rows
// come from one scan of the undivided source, so a volume left out or counted twice would change
// the counts.
TEST_F(KeywordsOverVolumes, ASetOnEitherSideIsItsWholeSource) {
  const std::string text = testing::concordance_text(17, 52000);
  const std::string set = dir_.file("V");
  const Outcome built = testing::run_command(run_build_command, {"--volumes", dir_.write("V.source", text), set, "-q"});
  ASSERT_EQ(built.status, 0) << built.err;
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(set, target, error)) << error;
  // The text must be long enough to be split. The second volume's starting line is read below, and
  // with three or more a total that stopped after two would be noticed.
  ASSERT_GE(target.volumes.size(), 3u);
  const Counts whole = ScannedText(text).word_counts();
  const long long n_set = total_of(whole);
  const long long n_base = total_of(reference_counts_);
  for (const bool less : {false, true}) {
    const std::string label = less ? " --less" : "";
    std::vector<std::string> as_name = {set, reference_, "--json", "--top", "0"};
    // The set is named here with its .volumes ending and above without it; both forms have to lead
    // to the same set.
    std::vector<std::string> as_reference = {reference_, set + ".volumes", "--json", "--top", "0"};
    if (less) as_name.push_back("--less"), as_reference.push_back("--less");
    expect_json_rows(run(as_name), expected_keywords(whole, reference_counts_, less, 1), n_set, n_base,
                     "set as NAME" + label);
    expect_json_rows(run(as_reference), expected_keywords(reference_counts_, whole, less, 1), n_base, n_set,
                     "set as REFERENCE" + label);
  }
  // A volume against its own set, the two under one lock: the volume's words are the scan's
  // of the source lines before the second volume starts.
  const ScannedText scan(text);
  Counts first_volume_words;
  for (int line = 1; line < target.volumes[1].source_line; ++line) {
    for (const std::string& word : scan.lines[static_cast<std::size_t>(line) - 1]) ++first_volume_words[word];
  }
  const Outcome volume = run({target.volumes[0].name, set, "--json", "--top", "0"});
  const std::vector<Expected> expected = expected_keywords(first_volume_words, whole, false, 1);
  // The set contains the volume, so the two sides overlap and may differ little. Which words lean
  // to the volume follows from the generated text, and an empty list is a valid result that ends
  // with status 1.
  if (expected.empty()) {
    EXPECT_EQ(volume.status, 1) << volume.out;
  } else {
    expect_json_rows(volume, expected, total_of(first_volume_words), n_set, "volume against its set");
  }
}

}  // namespace
}  // namespace quaridex::tools
