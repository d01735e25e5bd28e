// AND and NOT by the distance in words (find and plot --within), against a plain scan of the
// source's words: the place of each word counted through the whole text, line end or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/plot.hpp"

namespace quaridex::tools {
namespace {

using nlohmann::json;
using Outcome = testing::CommandOutcome;
using testing::lines_of;

Outcome find(const std::vector<std::string>& arguments) { return testing::run_command(run_find_command, arguments); }
Outcome plot(const std::vector<std::string>& arguments) { return testing::run_command(run_plot_command, arguments); }

// Pairs of LIGHT and DARKNESS at 1, 2, 3, 5 and 6 words, either way round, most across a
// line end; a stop word (OF, in the base built with --stopwords) between some; a line of
// eight other words between one pair and the next, so that no pair is nearer than seven
// words to another's word. At most one LIGHT a line, so a row's line names its occurrence.
constexpr std::string_view kPairs =
    "The first light\n"  // LIGHT, DARKNESS: 1, across the line's end
    "darkness came upon the water.\n"
    "and so it was in those days then\n"
    "Deep in the darkness,\n"  // DARKNESS, LIGHT: 1, across the line's end
    "light shone and was seen there\n"
    "and so it was in those days then\n"
    "out of the light\n"  // 2: one word between, across the line's end
    "then darkness\n"
    "and so it was in those days then\n"
    "darkness fell\n"  // 2, DARKNESS first
    "and light\n"
    "and so it was in those days then\n"
    "a light of\n"  // 3: the stop word is one of the words between
    "the darkness\n"
    "and so it was in those days then\n"
    "darkness, as\n"  // 5, DARKNESS first
    "it were, at the light\n"
    "and so it was in those days then\n"
    "light one two\n"  // 5, LIGHT first
    "three four darkness\n"
    "and so it was in those days then\n"
    "light one two\n"  // 6, LIGHT first
    "three four five darkness\n"
    "and so it was in those days then\n"
    "darkness one two three\n"  // 6, DARKNESS first
    "four five light\n"
    "and so it was in those days then\n"
    "darkness light darkness\n"  // 1 on either side, on one line
    "and so it was in those days then\n"
    "the light without its other\n"  // none near
    "and so it was in those days then\n"
    "in darkness the light\n"  // the phrase THE LIGHT the next word after DARKNESS
    "and so it was in those days then\n"
    "the darkness of the light\n";  // the phrase THE LIGHT three words after DARKNESS

// The source's words one after another, each with its line: a scan of its own.
struct Placed {
  int line;
  std::string word;
};

std::vector<Placed> words_in_order(std::string_view text) {
  const testing::ScannedText scan(text);
  std::vector<Placed> words;
  for (std::size_t l = 0; l < scan.lines.size(); ++l) {
    for (const std::string& w : scan.lines[l]) words.push_back({static_cast<int>(l) + 1, w});
  }
  return words;
}

// The first places of `phrase` (one word or more, in capitals) in `words`.
std::vector<int> places_of(const std::vector<Placed>& words, const std::vector<std::string>& phrase) {
  std::vector<int> places;
  for (std::size_t p = 0; p + phrase.size() <= words.size(); ++p) {
    bool all = true;
    for (std::size_t k = 0; k < phrase.size() && all; ++k) all = words[p + k].word == phrase[k];
    if (all) places.push_back(static_cast<int>(p));
  }
  return places;
}

// The lines of the occurrences of `first` that have `second` (near) or lack it (not near)
// within `n` words of either end, the two sharing no word.
std::vector<int> expected_lines(std::string_view text, const std::vector<std::string>& first,
                                const std::vector<std::string>& second, int n, bool near) {
  const std::vector<Placed> words = words_in_order(text);
  const auto k1 = static_cast<int>(first.size());
  const auto k2 = static_cast<int>(second.size());
  std::vector<int> lines;
  for (const int p : places_of(words, first)) {
    bool found = false;
    for (const int q : places_of(words, second)) {
      const int after = q - (p + k1 - 1);
      const int before = p - (q + k2 - 1);
      found = found || (after >= 1 && after <= n) || (before >= 1 && before <= n);
    }
    if (found == near) lines.push_back(words[static_cast<std::size_t>(p)].line);
  }
  return lines;
}

// The lines of plain rows ("1    12    excerpt"), columns 6 to 11.
std::vector<int> row_lines(const std::string& rows) {
  std::vector<int> lines;
  for (const std::string& row : lines_of(rows)) lines.push_back(std::stoi(row.substr(5, 6)));
  return lines;
}

struct Query {
  std::string typed;
  std::vector<std::string> first;
  std::vector<std::string> second;
  bool near;  // AND; else NOT
};

const std::vector<Query>& queries() {
  static const std::vector<Query> all = {
      {"light & darkness", {"LIGHT"}, {"DARKNESS"}, true},
      {"darkness & light", {"DARKNESS"}, {"LIGHT"}, true},
      {"light ! darkness", {"LIGHT"}, {"DARKNESS"}, false},
      {"darkness ! light", {"DARKNESS"}, {"LIGHT"}, false},
      // A phrase counts from whichever of its ends is nearer.
      {"\"the light\" & darkness", {"THE", "LIGHT"}, {"DARKNESS"}, true},
      {"light & \"the darkness\"", {"LIGHT"}, {"THE", "DARKNESS"}, true},
      {"\"the light\" ! darkness", {"THE", "LIGHT"}, {"DARKNESS"}, false},
  };
  return all;
}

class FindWithin : public BuiltBaseTest {};

TEST_F(FindWithin, RowsAreTheFirstOperandsWithTheSecondWithinNWordsOrWithout) {
  build(std::string(kPairs));
  // The same text built with OF left out of the index: OF still stands between its words.
  const std::string stopped = dir_.file("S");
  {
    std::ostringstream out, err;
    ASSERT_EQ(run_build_command({"-q", "--stopwords", dir_.write("stop.txt", "of\n"), dir_.file("source.txt"), stopped},
                                out, err),
              0)
        << err.str();
  }
  for (const std::string& name : {name_, stopped}) {
    for (const Query& q : queries()) {
      for (const int n : {1, 2, 5}) {
        const std::string label = name + " '" + q.typed + "' within " + std::to_string(n);
        const std::vector<int> expected = expected_lines(kPairs, q.first, q.second, n, q.near);
        ASSERT_FALSE(expected.empty()) << label;  // each case lists something
        const std::string within = std::to_string(n);
        const Outcome rows = find({name, q.typed, "--within", within});
        ASSERT_EQ(rows.status, 0) << label << rows.err;
        EXPECT_EQ(row_lines(rows.out), expected) << label;
        const Outcome count = find({name, q.typed, "--within", within, "--count"});
        EXPECT_EQ(count.out, std::to_string(expected.size()) + "\n") << label;
        // Every other form lists the same rows.
        const Outcome as_json = find({name, q.typed, "--within", within, "--json"});
        std::vector<int> json_lines;
        for (const std::string& object : lines_of(as_json.out)) {
          const json row = json::parse(object);
          if (row.contains("line")) json_lines.push_back(row["line"].get<int>());
        }
        EXPECT_EQ(json_lines, expected) << label;
        const Outcome sourced = find({name, q.typed, "--within", within, "--source"});
        std::vector<int> source_lines;
        for (const std::string& row : lines_of(sourced.out)) {
          const std::size_t colon = row.find(':', row.find("source.txt"));
          source_lines.push_back(std::stoi(row.substr(colon + 1)));
        }
        EXPECT_EQ(source_lines, expected) << label << sourced.err;
        const Outcome kwic = find({name, q.typed, "--within", within, "--kwic", "--width", "60"});
        EXPECT_EQ(lines_of(kwic.out).size(), expected.size()) << label;
      }
    }
  }
}

TEST_F(FindWithin, TheNearestPairsDecideBetweenNAndOneMore) {
  // The pairs at exactly 5 and 6 words: 5 is within 5, 6 is not.
  build(std::string(kPairs));
  const std::vector<int> at_five = expected_lines(kPairs, {"LIGHT"}, {"DARKNESS"}, 5, true);
  const std::vector<int> at_four = expected_lines(kPairs, {"LIGHT"}, {"DARKNESS"}, 4, true);
  const std::vector<int> at_six = expected_lines(kPairs, {"LIGHT"}, {"DARKNESS"}, 6, true);
  ASSERT_LT(at_four.size(), at_five.size());
  ASSERT_LT(at_five.size(), at_six.size());
  for (const int n : {4, 5, 6}) {
    const Outcome rows = find({name_, "light", "darkness", "--within", std::to_string(n)});
    EXPECT_EQ(row_lines(rows.out), n == 4 ? at_four : n == 5 ? at_five : at_six) << n;
  }
}

TEST_F(FindWithin, NothingFoundNamesTheDistanceInWords) {
  build("light one two three darkness\n");
  struct Case {
    std::string query;
    std::string within;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"light & darkness", "1", "quaridex-base: LIGHT & DARKNESS: no LIGHT within 1 word of DARKNESS\n"},
      {"light & darkness", "3", "quaridex-base: LIGHT & DARKNESS: no LIGHT within 3 words of DARKNESS\n"},
      {"darkness ! light", "4", "quaridex-base: DARKNESS ! LIGHT: every DARKNESS has LIGHT within 4 words\n"},
      {"\"one two\" & darkness", "1",
       "quaridex-base: \"ONE TWO\" & DARKNESS: no \"ONE TWO\" within 1 word of DARKNESS\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = find({name_, c.query, "--within", c.within});
    EXPECT_EQ(o.status, 1) << c.query;
    EXPECT_EQ(o.out, "") << c.query;
    EXPECT_EQ(o.err, c.message) << c.query;
  }
  // The two-line window says what it said.
  const Outcome lines = find({name_, "light ! darkness"});
  EXPECT_EQ(lines.err, "quaridex-base: LIGHT ! DARKNESS: every LIGHT has DARKNESS within 2 lines\n");
}

TEST_F(FindWithin, OrAndOneOperandAndBadDistancesAreRefused) {
  build("light one two three darkness\n");
  const std::string refused = "--within needs a query of WORD1 & WORD2 or WORD1 ! WORD2\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string find_usage =
      "usage: quaridex-base find NAME QUERY... [--json | --tsv | --csv] [--count [--by-text | --by FIELD] | --kwic "
      "[--width N] [--sort KEYS]] [--source] [--raw] [--within N] [--case-sensitive] [--color[=WHEN]] [--texts LIST] "
      "[--where COND] "
      "[--jobs N]\n";
  const std::string bad = "quaridex-base: find: --within needs a number of words, 1 to 999\n";
  const std::vector<Case> cases = {
      {{name_, "light | darkness", "--within", "2"}, "quaridex-base: LIGHT | DARKNESS: " + refused},
      {{name_, "light", "--within", "2"}, "quaridex-base: LIGHT: " + refused},
      {{name_, "light*", "--within", "2"}, "quaridex-base: LIGHT*: " + refused},
      {{name_, "\"one two\"", "--within", "2"}, "quaridex-base: \"ONE TWO\": " + refused},
      {{name_, "light & darkness", "--within", "0"}, bad + find_usage},
      {{name_, "light & darkness", "--within", "1000"}, bad + find_usage},
      {{name_, "light & darkness", "--within", "two"}, bad + find_usage},
      {{name_, "light & darkness", "--within", "-1"}, bad + find_usage},
      {{name_, "light & darkness", "--within="}, bad + find_usage},
      {{name_, "light & darkness", "--within"}, bad + find_usage},
  };
  for (const Case& c : cases) {
    const Outcome o = find(c.arguments);
    EXPECT_EQ(o.status, 2) << c.arguments[1] << ' ' << c.arguments.back();
    EXPECT_EQ(o.out, "") << c.arguments.back();
    EXPECT_EQ(o.err, c.err) << c.arguments[1] << ' ' << c.arguments.back();
  }
  // The most it reaches is taken; the pair is four words apart.
  EXPECT_EQ(find({name_, "light & darkness", "--within", "999", "--count"}).out, "1\n");
  EXPECT_EQ(find({name_, "light & darkness", "--within", "4", "--count"}).out, "1\n");
  // plot measures every query alike, so each must be AND or NOT.
  const Outcome plotted = plot({name_, "light & darkness", "light", "--within", "2"});
  EXPECT_EQ(plotted.status, 2);
  EXPECT_EQ(plotted.out, "");
  EXPECT_EQ(plotted.err, "quaridex-base: LIGHT: " + refused);
  const Outcome plot_bad = plot({name_, "light & darkness", "--within", "0"});
  EXPECT_EQ(plot_bad.status, 2);
  EXPECT_EQ(plot_bad.err.substr(0, plot_bad.err.find('\n') + 1),
            "quaridex-base: plot: --within needs a number of words, 1 to 999\n");
}

// The queries' totals in plot --json, one a query, in order.
std::vector<long long> plot_totals(const Outcome& plotted) {
  std::vector<long long> totals;
  for (const std::string& object : lines_of(plotted.out)) {
    const json row = json::parse(object);
    if (row.contains("query")) totals.push_back(row["total"].get<long long>());
  }
  return totals;
}

TEST_F(FindWithin, PlotTotalsAreFindsCounts) {
  build(std::string(kPairs));
  for (const int n : {1, 2, 5}) {
    const std::string within = std::to_string(n);
    std::vector<std::string> arguments = {name_};
    std::vector<long long> counts;
    for (const Query& q : queries()) {
      arguments.push_back(q.typed);
      counts.push_back(std::stoll(find({name_, q.typed, "--within", within, "--count"}).out));
    }
    arguments.insert(arguments.end(), {"--within", within, "--json", "--width", "20"});
    const Outcome plotted = plot(arguments);
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_EQ(plot_totals(plotted), counts) << n;
  }
}

// A set of two texts: the first ends with LIGHT, the second begins with DARKNESS, one word
// apart through the set but in volumes of their own.
class FindWithinOverASet : public ::testing::Test {
 protected:
  void SetUp() override {
    texts_ = {std::string(kPairs) + "light\n", "darkness first of all\n" + std::string(kPairs)};
    std::ostringstream out, err;
    ASSERT_EQ(
        run_build_command({"-q", dir_.write("a.txt", texts_[0]), dir_.write("b.txt", texts_[1]), name_}, out, err), 0)
        << err.str();
  }

  testing::ScopedTempDir dir_;
  std::string name_ = dir_.file("T");
  std::vector<std::string> texts_;
};

TEST_F(FindWithinOverASet, NoDistanceRunsAcrossAVolumesEdge) {
  const std::vector<std::string> names = {"a.txt", "b.txt"};
  for (const Query& q : queries()) {
    for (const int n : {1, 2, 5}) {
      const std::string label = "'" + q.typed + "' within " + std::to_string(n);
      std::vector<std::pair<std::string, int>> expected;
      std::string by_text = "  count  text\n";
      for (std::size_t t = 0; t < texts_.size(); ++t) {
        const std::vector<int> lines = expected_lines(texts_[t], q.first, q.second, n, q.near);
        for (const int line : lines) expected.emplace_back(names[t], line);
        char row[32];
        std::snprintf(row, sizeof row, "%7zu  %s\n", lines.size(), names[t].c_str());
        by_text += row;
      }
      const std::string within = std::to_string(n);
      const Outcome as_json = find({name_, q.typed, "--within", within, "--json"});
      ASSERT_EQ(as_json.status, expected.empty() ? 1 : 0) << label << as_json.err;
      std::vector<std::pair<std::string, int>> found;
      for (const std::string& object : lines_of(as_json.out)) {
        const json row = json::parse(object);
        if (row.contains("text_name")) found.emplace_back(row["text_name"], row["text_line"]);
      }
      EXPECT_EQ(found, expected) << label;
      EXPECT_EQ(find({name_, q.typed, "--within", within, "--count", "--by-text"}).out, by_text) << label;
      // The same rows whichever number of volumes is read at once.
      const Outcome one = find({name_, q.typed, "--within", within, "--jobs", "1"});
      const Outcome several = find({name_, q.typed, "--within", within, "--jobs", "4"});
      EXPECT_EQ(lines_of(one.out).size(), expected.size()) << label;
      EXPECT_EQ(one.out, several.out) << label;
      const Outcome plotted = plot({name_, q.typed, "--within", within, "--json", "--width", "20"});
      EXPECT_EQ(plot_totals(plotted), std::vector<long long>{static_cast<long long>(expected.size())}) << label;
    }
  }
  // Through the set the first text's last LIGHT would be one word from DARKNESS.
  const std::vector<int> last = expected_lines(texts_[0] + texts_[1], {"LIGHT"}, {"DARKNESS"}, 1, true);
  EXPECT_GT(last.size(), expected_lines(texts_[0], {"LIGHT"}, {"DARKNESS"}, 1, true).size() +
                             expected_lines(texts_[1], {"LIGHT"}, {"DARKNESS"}, 1, true).size());
}

}  // namespace
}  // namespace quaridex::tools
