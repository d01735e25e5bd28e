#include "tools/commands/clusters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/table_summary.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/commands/build.hpp"
#include "tools/make/base_builder.hpp"

namespace quaridex::tools {
namespace {

using testing::ScannedText;
using Outcome = testing::CommandOutcome;
using testing::lines_of;

Outcome run(const std::vector<std::string>& arguments) { return testing::run_command(run_clusters_command, arguments); }

using Words = std::vector<std::string>;
using Row = std::pair<Words, long long>;  // a sequence's words and its count

// Splits on any run of blanks, so a doubled blank between words would not be noticed here.
Words split_words(const std::string& text) {
  Words words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The rows of --json output, checking the summary object that ends them.
std::vector<Row> json_rows(const Outcome& o, int length) {
  std::vector<Row> rows;
  const std::vector<std::string> lines = lines_of(o.out);
  EXPECT_FALSE(lines.empty());
  // An EXPECT goes on after it fails, so the return keeps lines.back() from being called on an
  // empty list.
  if (lines.empty()) return rows;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const nlohmann::json row = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(row.size(), 2u) << lines[i];
    rows.emplace_back(split_words(row["cluster"].get<std::string>()), row["count"].get<long long>());
  }
  const nlohmann::json summary = nlohmann::json::parse(lines.back());
  // total is the number of rows, not of occurrences: two sequences that occur twice each give 2.
  EXPECT_EQ(summary["total"].get<std::size_t>(), rows.size());
  EXPECT_EQ(summary["length"].get<int>(), length);
  return rows;
}

// The rows of plain output under its header line, each "%7lld  WORD WORD ...".
std::vector<Row> plain_rows(const Outcome& o) {
  std::vector<Row> rows;
  const std::vector<std::string> lines = lines_of(o.out);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return rows;
  EXPECT_EQ(lines[0], "  count  cluster");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_GT(line.size(), 9u) << line;
    // The count fills columns 0 to 6 and two blanks follow, so the words begin at column 9. A line
    // too short for that has already failed and is skipped, as it holds no word to read.
    if (line.size() <= 9) continue;
    EXPECT_EQ(line.substr(7, 2), "  ") << line;
    EXPECT_NE(line[9], ' ') << line;
    rows.emplace_back(split_words(line.substr(9)), std::stoll(line.substr(0, 7)));
  }
  return rows;
}

// Runs of words that stand one after another in the text, as a scan sees them: a stop word
// or a volume's edge ends a run.
using Runs = std::vector<Words>;

// The whole text as one run: a line's end and an empty line break nothing.
Runs one_run(const ScannedText& scan, int first_line = 1, int end_line = -1) {
  Words run;
  if (end_line < 0) end_line = scan.line_count() + 1;
  for (int l = first_line; l < end_line; ++l) {
    for (const std::string& w : scan.lines[static_cast<std::size_t>(l) - 1]) run.push_back(w);
  }
  return {run};
}

using Wanted = std::function<bool(const Words&)>;

// Every sequence of n words within a run that `wanted` takes, with the times it occurs.
std::map<Words, long long> scan_sequences(const Runs& runs, int n, const Wanted& wanted = nullptr) {
  // Counts from all runs add up in one map, so a sequence seen once in each of two runs counts 2.
  std::map<Words, long long> counts;
  for (const Words& run : runs) {
    // The test adds to i rather than taking n from the size, which is unsigned and would wrap
    // round for a run shorter than n. A run of 4 words with n = 3 gives the starts 0 and 1, and a
    // run of 2 gives none.
    for (std::size_t i = 0; i + static_cast<std::size_t>(n) <= run.size(); ++i) {
      const Words sequence(run.begin() + static_cast<std::ptrdiff_t>(i),
                           run.begin() + static_cast<std::ptrdiff_t>(i) + n);
      // Without `wanted`, every sequence is taken. It is tested first because calling an empty
      // std::function throws.
      if (!wanted || wanted(sequence)) ++counts[sequence];
    }
  }
  return counts;
}

// The rows the command should print: at least `min` times, most first, then by the words.
std::vector<Row> expected_rows(const std::map<Words, long long>& counts, long long min, std::size_t top) {
  std::vector<Row> rows;
  for (const auto& [words, count] : counts) {
    if (count >= min) rows.emplace_back(words, count);
  }
  // The map hands out its rows in order of their words, and a stable sort keeps that order among
  // equal counts. A plain std::sort could shuffle ties, and the comparison with the command's rows
  // could then fail by chance.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.second > y.second; });
  // Cut only after sorting, so the highest counts are kept; 0 keeps everything.
  if (top != 0 && rows.size() > top) rows.resize(top);
  return rows;
}

using ClustersCommand = BuiltBaseTest;

TEST_F(ClustersCommand, EverySequenceIsCountedAsAScanOfTheTextCountsIt) {
  build(testing::concordance_text(23, 500));
  const ScannedText scan(source_);
  for (const int n : {2, 3, 5}) {
    const std::string label = "N " + std::to_string(n);
    const Outcome o = run({name_, std::to_string(n), "--stop-at", "none", "--min", "1", "--top", "0", "--json"});
    ASSERT_EQ(o.status, 0) << label << o.err;
    EXPECT_EQ(o.err, "") << label;
    const std::map<Words, long long> counts = scan_sequences(one_run(scan), n);
    // Every sequence, once each, in the order: the count, then the words word by word.
    EXPECT_EQ(json_rows(o, n), expected_rows(counts, 1, 0)) << label;
    // Without --min, those that recur; without --top, the first 20; plain as JSON.
    const Outcome plain = run({name_, std::to_string(n), "--stop-at", "none"});
    ASSERT_EQ(plain.status, 0) << label << plain.err;
    EXPECT_EQ(plain_rows(plain), expected_rows(counts, 2, 20)) << label;
  }
}

TEST_F(ClustersCommand, MinAndTopKeepTheRowsThatPassInTheirOrder) {
  build(testing::concordance_text(5, 1500));
  const ScannedText scan(source_);
  const std::map<Words, long long> counts = scan_sequences(one_run(scan), 3);
  long long most = 0;
  for (const auto& [words, count] : counts) most = std::max(most, count);
  ASSERT_GE(most, 6);
  struct Case {
    long long min;
    std::size_t top;
  };
  for (const Case c :
       {Case{1, 0}, Case{2, 0}, Case{3, 7}, Case{most / 2, 0}, Case{most / 2, 1}, Case{most, 0}, Case{1, 5}}) {
    const std::string label = "--min " + std::to_string(c.min) + " --top " + std::to_string(c.top);
    const std::vector<Row> want = expected_rows(counts, c.min, c.top);
    ASSERT_FALSE(want.empty()) << label;
    const Outcome o =
        run({name_, "3", "--stop-at", "none", "--min", std::to_string(c.min), "--top", std::to_string(c.top)});
    ASSERT_EQ(o.status, 0) << label << o.err;
    EXPECT_EQ(plain_rows(o), want) << label;
  }
  // The text has equal counts, so the rows above held the order among them too: by the words.
  const std::vector<Row> all = expected_rows(counts, 1, 0);
  const auto tie =
      std::adjacent_find(all.begin(), all.end(), [](const Row& x, const Row& y) { return x.second == y.second; });
  EXPECT_NE(tie, all.end());
  const Outcome none = run({name_, "3", "--stop-at", "none", "--min", std::to_string(most + 1)});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "quaridex-base: " + name_ + ": no sequence of 3 words occurs " + std::to_string(most + 1) +
                          " times or more\n");
}

TEST_F(ClustersCommand, WordAnywhereOrAtAPlaceAndPatterns) {
  build(testing::concordance_text(31, 500));
  const ScannedText scan(source_);
  const Runs runs = one_run(scan);
  const auto is = [](const std::string& word) { return [word](const std::string& w) { return w == word; }; };
  const auto starts = [](const std::string& prefix) {
    return [prefix](const std::string& w) { return w.rfind(prefix, 0) == 0; };
  };
  struct Case {
    std::string word;
    std::vector<std::string> at;  // --at and its value, or nothing
    int length;
    std::function<bool(const std::string&)> matches;
    int place;  // the index of the word that must match, -1 for any
  };
  const std::vector<Case> cases = {
      {"lord", {}, 3, is("LORD"), -1},
      {"lord", {"--at", "1L"}, 3, is("LORD"), 0},
      {"Lord", {"--at", "2L"}, 3, is("LORD"), 1},
      {"lord", {"--at", "1r"}, 3, is("LORD"), 2},
      {"god", {"--at", "2R"}, 4, is("GOD"), 2},
      {"the", {"--at", "2L"}, 2, is("THE"), 1},
      {"l*", {}, 2, starts("L"), -1},
      {"l*", {"--at", "1L"}, 2, starts("L"), 0},
      {"l*", {"--at", "3R"}, 5, starts("L"), 2},
      {"counterrevolutionary", {"--at", "1R"}, 2, is("COUNTERREVOLUT"), 1},
  };
  std::set<std::string> starting_with_l;
  for (const auto& [word, count] : scan.word_counts()) {
    if (word[0] == 'L') starting_with_l.insert(word);
  }
  for (const Case& c : cases) {
    const std::string label = c.word + (c.at.empty() ? "" : " --at " + c.at[1]) + " N " + std::to_string(c.length);
    std::vector<std::string> arguments = {
        name_, std::to_string(c.length), c.word, "--stop-at", "none", "--min", "1", "--top", "0", "--json"};
    arguments.insert(arguments.end(), c.at.begin(), c.at.end());
    const Outcome o = run(arguments);
    ASSERT_EQ(o.status, 0) << label << o.err;
    const std::map<Words, long long> counts = scan_sequences(runs, c.length, [&](const Words& s) {
      if (c.place >= 0) return c.matches(s[static_cast<std::size_t>(c.place)]);
      return std::any_of(s.begin(), s.end(), c.matches);
    });
    EXPECT_EQ(json_rows(o, c.length), expected_rows(counts, 1, 0)) << label;
    if (c.word == "l*") {
      EXPECT_EQ(o.err, "quaridex-base: L*: matches " + std::to_string(starting_with_l.size()) + " words\n") << label;
    } else if (c.word.size() > 14) {
      EXPECT_EQ(o.err.rfind("quaridex-base: COUNTERREVOLUTIONARY: matched by its first 14 letters, COUNTERREVOLUT", 0),
                0u)
          << o.err;
    } else {
      EXPECT_EQ(o.err, "") << label;
    }
  }
}

TEST_F(ClustersCommand, WhatIsMissingOrRecursTooSeldomIsSaid) {
  build("alpha beta gamma\nalpha beta delta\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::string b = name_;
  // ALPHA BETA is the only pair that occurs twice, and each sequence of three occurs once. That is
  // why GAMMA, ALPHA in last place and the plain N of 3 find nothing at the default of 2. The text
  // has 6 words, so 8 cannot be found even with --min 1.
  const std::vector<Case> cases = {
      {{b, "2", "zebra"}, 1, "quaridex-base: ZEBRA: no such word in " + b + ".LST\n"},
      {{b, "2", "z*"}, 1, "quaridex-base: Z*: no word of " + b + ".LST matches\n"},
      {{b, "3"}, 1, "quaridex-base: " + b + ": no sequence of 3 words occurs 2 times or more\n"},
      {{b, "2", "gamma"}, 1, "quaridex-base: " + b + ": no sequence of 2 words with GAMMA occurs 2 times or more\n"},
      {{b, "2", "alpha", "--at", "1R"},
       1,
       "quaridex-base: " + b + ": no sequence of 2 words with ALPHA at 1R occurs 2 times or more\n"},
      {{b, "2", "*a", "--at", "2L", "--min", "3"},
       1,
       "quaridex-base: *A: matches 4 words\nquaridex-base: " + b +
           ": no sequence of 2 words with *A at 2L occurs 3 times or more\n"},
      {{b, "8", "--min", "1"}, 1, "quaridex-base: " + b + ": no sequence of 8 words occurs 1 time or more\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments[1] << " " << c.arguments.size();
    EXPECT_EQ(o.out, "") << c.arguments[1];
    EXPECT_EQ(o.err, c.err) << c.arguments[1];
  }
}

TEST_F(ClustersCommand, ASequenceRunsOnOverALineEndAndAnEmptyLine) {
  // ONE TWO THREE stands twice, both times over a line's end; TWO THREE ONE once over an
  // empty line, which holds no word to come between.
  build("one two\nthree\n\none two\nthree four\n");
  const Outcome three = run({name_, "3", "--stop-at", "none", "--min", "1", "--top", "0"});
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(three.out,
            "  count  cluster\n"
            "      2  ONE TWO THREE\n"
            "      1  THREE ONE TWO\n"
            "      1  TWO THREE FOUR\n"
            "      1  TWO THREE ONE\n");
  const Outcome two = run({name_, "2", "--stop-at", "none", "--json"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(testing::without_made(two.out),
            "{\"cluster\":\"ONE TWO\",\"count\":2}\n"
            "{\"cluster\":\"TWO THREE\",\"count\":2}\n"
            "{\"total\":2,\"length\":2}\n");
}

TEST_F(ClustersCommand, AStopWordBreaksASequenceWhereItStands) {
  const std::string text = testing::concordance_text(41, 500);
  const std::string stop = dir_.write("stop.txt", "the\nof\na\n");
  const std::string name = dir_.file("S");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({"-q", "--stopwords", stop, dir_.write("s.txt", text), name}, out, err), 0) << err.str();
  const ScannedText scan(text);
  // The scan's runs end at each stop word, which itself is in no sequence.
  const std::set<std::string> stop_words = {"THE", "OF", "A"};
  Runs runs(1);
  for (const Words& line : scan.lines) {
    for (const std::string& w : line) {
      if (stop_words.count(w) != 0) {
        runs.emplace_back();
      } else {
        runs.back().push_back(w);
      }
    }
  }
  Runs run_together(1);
  for (const Words& r : runs) run_together[0].insert(run_together[0].end(), r.begin(), r.end());
  for (const int n : {2, 3, 5}) {
    const Outcome o = run({name, std::to_string(n), "--stop-at", "none", "--min", "1", "--top", "0", "--json"});
    ASSERT_EQ(o.status, 0) << n << o.err;
    const std::map<Words, long long> counts = scan_sequences(runs, n);
    EXPECT_EQ(json_rows(o, n), expected_rows(counts, 1, 0)) << n;
    // The same text without its stop words, run together, would have sequences it has not.
    EXPECT_NE(counts, scan_sequences(run_together, n)) << n;
  }
  const Outcome word =
      run({name, "3", "--stop-at", "none", "lord", "--at", "2L", "--min", "1", "--top", "0", "--json"});
  ASSERT_EQ(word.status, 0) << word.err;
  EXPECT_EQ(json_rows(word, 3),
            expected_rows(scan_sequences(runs, 3, [](const Words& s) { return s[1] == "LORD"; }), 1, 0));
}

TEST_F(ClustersCommand, BadArgumentsAreRefusedWithTheirMessages) {
  build("alpha beta\nalpha beta\n");
  const std::string usage =
      "usage: quaridex-base clusters NAME N [WORD] [--at PLACE] [--stop-at S] [--min N] [--top N] [--ignore FILE] "
      "[--texts LIST] "
      "[--where COND] [--json | --tsv | --csv]\n";
  const std::string at_needs =
      "quaridex-base: clusters: --at needs a place such as 1L (the first word) or 1R (the last)\n" + usage;
  const std::string word_is = "': WORD is one word of the letters A-Z, a PATTERN* of them or a /REGULAR EXPRESSION/\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, "quaridex-base: clusters: needs NAME and N\n" + usage},
      {{name_}, "quaridex-base: clusters: needs NAME and N\n" + usage},
      {{name_, "2", "alpha", "beta"}, "quaridex-base: clusters: needs NAME and N\n" + usage},
      {{name_, "1"}, "quaridex-base: clusters: '1': N is a number of words, 2 to 8\n" + usage},
      {{name_, "9"}, "quaridex-base: clusters: '9': N is a number of words, 2 to 8\n" + usage},
      {{name_, "02"}, "quaridex-base: clusters: '02': N is a number of words, 2 to 8\n" + usage},
      {{name_, "two"}, "quaridex-base: clusters: 'two': N is a number of words, 2 to 8\n" + usage},
      {{name_, "\x1b[2J"}, "quaridex-base: clusters: '\\x1B[2J': N is a number of words, 2 to 8\n" + usage},
      {{name_, "2", "--at", "1L"},
       "quaridex-base: clusters: --at needs WORD, the word to stand at its place\n" + usage},
      {{name_, "3", "alpha", "--at", "4L"},
       "quaridex-base: clusters: --at 4L: a sequence of 3 words has no such place\n" + usage},
      {{name_, "2", "alpha", "--at", "3r"},
       "quaridex-base: clusters: --at 3R: a sequence of 2 words has no such place\n" + usage},
      {{name_, "2", "alpha", "--at", "0L"}, at_needs},
      {{name_, "2", "alpha", "--at", "9L"}, at_needs},
      {{name_, "2", "alpha", "--at", "L1"}, at_needs},
      {{name_, "2", "alpha", "--at", "1"}, at_needs},
      {{name_, "2", "alpha", "--at", "12L"}, at_needs},
      {{name_, "2", "alpha", "--at"}, at_needs},
      {{name_, "2", "--min", "0"}, "quaridex-base: clusters: --min needs a number of occurrences, 1 or more\n" + usage},
      {{name_, "2", "--min", "x"}, "quaridex-base: clusters: --min needs a number of occurrences, 1 or more\n" + usage},
      {{name_, "2", "--top", "-1"}, "quaridex-base: clusters: --top needs a number of rows (0 for all)\n" + usage},
      {{name_, "2", "--top"}, "quaridex-base: clusters: --top needs a number of rows (0 for all)\n" + usage},
      {{name_, "2", "--span", "1L,1R"}, "quaridex-base: clusters: unknown option '--span'\n" + usage},
      {{name_, "2", "--stop-at", "commas"},
       "quaridex-base: clusters: --stop-at needs punctuation, lines or none\n" + usage},
      {{name_, "2", "--stop-at", "Lines"},
       "quaridex-base: clusters: --stop-at needs punctuation, lines or none\n" + usage},
      {{name_, "2", "--stop-at"}, "quaridex-base: clusters: --stop-at needs punctuation, lines or none\n" + usage},
      {{name_, "2", "alpha & beta"}, "quaridex-base: clusters: 'alpha & beta" + word_is},
      {{name_, "2", "\"alpha beta\""}, "quaridex-base: clusters: '\"alpha beta\"" + word_is},
      {{name_, "2", "\x1b[2J"}, "quaridex-base: clusters: '\\x1B[2J" + word_is},
      {{dir_.file("NONE"), "2"}, ""},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.arguments);
    const std::string label = c.arguments.empty() ? "none" : c.arguments.back();
    EXPECT_EQ(o.status, 2) << label;
    EXPECT_EQ(o.out, "") << label;
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, c.err) << label;
    } else {
      EXPECT_NE(o.err.find("NONE"), std::string::npos) << o.err;
    }
  }
}

// Holds a directory and nothing built, because the test runs the build itself to pass --volumes.
class ClustersOverVolumes : public testing::QuaridexTest {
 protected:
  testing::ScopedTempDir dir_;
};

TEST_F(ClustersOverVolumes, TheWholeSetIsCountedAndNoSequenceCrossesAVolumesEdge) {
  const std::string text = testing::concordance_text(17, 52000);
  const std::string name = dir_.file("V");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({"-q", "--volumes", dir_.write("source.txt", text), name}, out, err), 0) << err.str();
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  ASSERT_GE(target.volumes.size(), 3u);
  const ScannedText scan(text);
  // One run for each volume, its lines from where it starts to where the next starts.
  Runs runs;
  for (std::size_t v = 0; v < target.volumes.size(); ++v) {
    const int end =
        v + 1 < target.volumes.size() ? static_cast<int>(target.volumes[v + 1].source_line) : scan.line_count() + 1;
    runs.push_back(one_run(scan, static_cast<int>(target.volumes[v].source_line), end)[0]);
  }
  for (const int n : {3, 5}) {
    const Outcome o = run({name, std::to_string(n), "--stop-at", "none", "--top", "0", "--json"});
    ASSERT_EQ(o.status, 0) << n << o.err;
    const std::map<Words, long long> counts = scan_sequences(runs, n);
    EXPECT_EQ(json_rows(o, n), expected_rows(counts, 2, 0)) << n;
    // The text taken whole would run sequences over the volumes' edges.
    EXPECT_NE(counts, scan_sequences(one_run(scan), n)) << n;
  }
  const Outcome word =
      run({name + ".volumes", "4", "--stop-at", "none", "zebra", "--at", "1R", "--top", "0", "--json"});
  ASSERT_EQ(word.status, 0) << word.err;
  EXPECT_EQ(json_rows(word, 4),
            expected_rows(scan_sequences(runs, 4, [](const Words& s) { return s[3] == "ZEBRA"; }), 2, 0));
  const Outcome absent = run({name, "2", "warbler"});
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "quaridex-base: WARBLER: no such word in " + name + ".volumes\n");
}

// Counting what has been gathered collapses equal sequences and adds their counts to those
// already counted, keeping the counted ones distinct and in order.
TEST(CountGathered, MergesEqualSequencesIntoTheCountedOnes) {
  struct Case {
    std::string label;
    std::vector<int> first;   // gathered, then counted
    std::vector<int> second;  // gathered after that, then counted
    std::vector<int> counted;
    std::vector<std::int64_t> counts;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}, {}},
      {"one gathering", {4, 0, 1, 2, 4, 0, 1, 2, 1, 2}, {}, {1, 2, 4, 0}, {3, 2}},
      {"into nothing counted", {}, {3, 3, 0, 1}, {0, 1, 3, 3}, {1, 1}},
      {"every one counted already", {0, 9, 5, 5}, {5, 5, 0, 9, 5, 5}, {0, 9, 5, 5}, {2, 3}},
      {"before, between and after",
       {2, 2, 4, 4},
       {5, 0, 3, 1, 2, 2, 0, 7},
       {0, 7, 2, 2, 3, 1, 4, 4, 5, 0},
       {1, 2, 1, 1, 1}},
      // The second number decides between sequences whose first numbers are equal.
      {"by the later number", {7, 3, 7, 1}, {7, 2, 7, 3}, {7, 1, 7, 2, 7, 3}, {1, 1, 2}},
  };
  for (const Case& c : cases) {
    CountedSequences sequences;
    sequences.length = 2;
    sequences.gathered = c.first;
    count_gathered(sequences);
    EXPECT_TRUE(sequences.gathered.empty()) << c.label;
    sequences.gathered = c.second;
    count_gathered(sequences);
    EXPECT_TRUE(sequences.gathered.empty()) << c.label;
    EXPECT_EQ(sequences.counted, c.counted) << c.label;
    EXPECT_EQ(sequences.counts, c.counts) << c.label;
  }
}

std::vector<Row> rows_of(const std::vector<Cluster>& ranked) {
  std::vector<Row> rows;
  for (const Cluster& c : ranked) rows.emplace_back(c.words, c.count);
  return rows;
}

struct Tallied {
  std::vector<Row> rows;  // every sequence, ranked
  std::size_t distinct = 0;
};

// Counts the sequences of every volume of `name` (a base or a set) as the command does, with
// `bound` sequences gathered at most before they are counted.
Tallied tally_volumes(const std::string& name, int length, std::size_t bound, const ClusterFilter& filter = {}) {
  Tallied tallied;
  QueryTarget target;
  std::string error;
  EXPECT_TRUE(resolve_query_target(name, target, error)) << error;
  CountedSequences sequences;
  sequences.length = length;
  sequences.bound = bound;
  WordNumbers numbers;
  for (const Volume& v : target.volumes) {
    MappedBase base;
    EXPECT_TRUE(map_base(v.name, base, error)) << error;
    if (!error.empty()) return tallied;
    ClusterFilter volume_filter = filter;
    if (!filter.any_sequence) volume_filter.entries = {base.image().entry_count() / 2, 1};
    EXPECT_TRUE(tally_clusters(base.image(), volume_filter, numbers, sequences)) << v.name;
    EXPECT_TRUE(sequences.gathered.empty()) << v.name;
  }
  tallied.distinct = sequences.counts.size();
  tallied.rows = rows_of(rank_clusters(sequences, numbers, 1, 0));
  return tallied;
}

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

// Builds a base of each text and a set NAME.volumes of them in order, its k-th volume NAMEk.
std::string build_set(testing::ScopedTempDir& dir, const std::string& name, const std::vector<std::string>& texts) {
  std::string listing = "# volume and the line of the source it starts at\n";
  int line = 1;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const std::string volume = name + std::to_string(k + 1);
    std::ostringstream out, err;
    EXPECT_EQ(run_build_command({"-q", dir.write(volume + ".txt", texts[k]), dir.file(volume)}, out, err), 0)
        << err.str();
    listing += volume + " " + std::to_string(line) + "\n";
    line += static_cast<int>(lines_of(texts[k]).size());
  }
  return dir.write(name + ".volumes", listing);
}

TEST_F(ClustersOverVolumes, CountingAtAnyBoundRanksTheSame) {
  const std::vector<std::string> texts = {testing::concordance_text(29, 150), testing::concordance_text(30, 120),
                                          testing::concordance_text(29, 90)};
  const std::string base = build_set(dir_, "B", {texts[0]});
  const std::string set = build_set(dir_, "V", texts);
  Runs volume_runs;
  for (const std::string& t : texts) volume_runs.push_back(one_run(ScannedText(t))[0]);
  struct Target {
    std::string name;
    Runs runs;
  };
  ClusterFilter some;  // a word near the middle of each volume's list, and its first
  some.any_sequence = false;
  for (const Target& t : {Target{base, {volume_runs[0]}}, Target{set, volume_runs}}) {
    for (const int n : {2, 3, 8}) {
      for (const ClusterFilter& filter : {ClusterFilter{}, some}) {
        const std::string label = t.name + " N " + std::to_string(n) + (filter.any_sequence ? "" : " with a word");
        const Tallied whole = tally_volumes(t.name, n, kUnbounded, filter);
        ASSERT_FALSE(whole.rows.empty()) << label;
        EXPECT_EQ(whole.distinct, whole.rows.size()) << label;
        for (const std::size_t bound : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
          const Tallied bounded = tally_volumes(t.name, n, bound, filter);
          EXPECT_EQ(bounded.rows, whole.rows) << label << " bound " << bound;
          EXPECT_EQ(bounded.distinct, whole.distinct) << label << " bound " << bound;
        }
        if (!filter.any_sequence) continue;
        // And they are what a scan of the text counts, and what the command prints.
        EXPECT_EQ(whole.rows, expected_rows(scan_sequences(t.runs, n), 1, 0)) << label;
        const Outcome o = run({t.name, std::to_string(n), "--stop-at", "none", "--min", "1", "--top", "0", "--json"});
        ASSERT_EQ(o.status, 0) << label << o.err;
        EXPECT_EQ(json_rows(o, n), whole.rows) << label;
      }
    }
  }
}

TEST_F(ClustersOverVolumes, VolumesThatRepeatOneTextAddUpItsCounts) {
  // A text that begins and ends with words it has nowhere else, so that only a volume's edge
  // keeps ZORILLA QUAGGA from standing where one copy runs into the next.
  const std::string text = "quagga zorilla wombat\n" + testing::concordance_text(37, 300) + "quagga zorilla\n";
  constexpr int kCopies = 4;
  const std::string one = build_set(dir_, "O", {text});
  const std::string set = build_set(dir_, "R", std::vector<std::string>(kCopies, text));
  for (const int n : {2, 3, 5}) {
    const std::string label = "N " + std::to_string(n);
    const Tallied copy = tally_volumes(one, n, kUnbounded);
    const Tallied all = tally_volumes(set, n, 7);
    // The set holds each sequence once, however many volumes repeat it.
    EXPECT_EQ(all.distinct, copy.distinct) << label;
    std::vector<Row> times = copy.rows;
    for (Row& r : times) r.second *= kCopies;
    EXPECT_EQ(all.rows, times) << label;
    const Outcome o =
        run({set, std::to_string(n), "--stop-at", "none", "--min", std::to_string(kCopies), "--top", "0", "--json"});
    ASSERT_EQ(o.status, 0) << label << o.err;
    EXPECT_EQ(json_rows(o, n), times) << label;
  }
  const Outcome across =
      run({set, "2", "--stop-at", "none", "zorilla", "--at", "1L", "--min", "1", "--top", "0", "--json"});
  ASSERT_EQ(across.status, 0) << across.err;
  EXPECT_EQ(json_rows(across, 2), (std::vector<Row>{{{"ZORILLA", "WOMBAT"}, kCopies}}));
}

// The source's runs of words as a reader would stop them, found by a walk over the source's
// own bytes: a word is a run of A-Z and a-z, listed by its first 14 letters in capitals.
// Between two words, under "punctuation", any byte but a blank, an apostrophe, a hyphen, a
// line end or one beyond ASCII stops a run, and so do two line ends; under "lines" one line
// end does; under "none" nothing does.
Runs stopped_runs(const std::string& source, const std::string& stop) {
  Runs runs(1);
  std::string word;
  bool marked = false;  // a stopping byte since the word before
  int line_ends = 0;    // since the word before
  const auto end_word = [&] {
    if (word.empty()) return;
    const bool stops = stop == "lines" ? marked || line_ends >= 1 : stop == "punctuation" && (marked || line_ends >= 2);
    if (stops && !runs.back().empty()) runs.emplace_back();
    std::string key;
    for (const char c : word.substr(0, 14)) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    runs.back().push_back(key);
    word.clear();
    marked = false;
    line_ends = 0;
  };
  for (const char c : source) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      word += c;
      continue;
    }
    end_word();
    if (c == '\n') {
      ++line_ends;
    } else if (c != ' ' && c != '\t' && c != '\'' && c != '-' && static_cast<unsigned char>(c) < 0x80) {
      marked = true;
    }
  }
  end_word();
  return runs;
}

// A text with what stops a sentence and what does not: commas, full stops, a colon, quotes
// and digits; a line end with a mark before it and without; an empty line; apostrophes and
// hyphens, a dash of two; a word past 14 letters.
const std::string kMarkedText =
    "In the beginning, the LORD and the people\n"
    "said: \"the LORD and the land\" -- the LORD,\n"
    "and the well-known king's house. The LORD\n"
    "and the day\n"
    "\n"
    "the LORD and 3 the LORD and the people's\n"
    "counterrevolutionary words, counterrevolutionary words\n"
    "then the LORD and the people\n";

TEST_F(ClustersCommand, EachStopRuleCountsAsAScanOfTheSourceStopsIt) {
  const std::vector<std::string> texts = {kMarkedText, testing::concordance_text(43, 400)};
  for (const std::string& text : texts) {
    build(text);
    std::map<std::string, std::map<Words, long long>> by_rule;
    for (const std::string stop : {"punctuation", "lines", "none"}) {
      for (const int n : {2, 3, 4}) {
        const std::string label = stop + " N " + std::to_string(n) + " of " + text.substr(0, 20);
        const Outcome o = run({name_, std::to_string(n), "--stop-at", stop, "--min", "1", "--top", "0", "--json"});
        ASSERT_EQ(o.status, 0) << label << o.err;
        const std::map<Words, long long> counts = scan_sequences(stopped_runs(text, stop), n);
        EXPECT_EQ(json_rows(o, n), expected_rows(counts, 1, 0)) << label;
        if (n == 3) by_rule[stop] = counts;
      }
    }
    // The rules differ on these texts, each stopping where the one before it does and more.
    EXPECT_NE(by_rule["punctuation"], by_rule["none"]);
    EXPECT_NE(by_rule["lines"], by_rule["punctuation"]);
    for (const auto& [sequence, count] : by_rule["lines"]) EXPECT_LE(count, by_rule["punctuation"][sequence]);
    for (const auto& [sequence, count] : by_rule["punctuation"]) EXPECT_LE(count, by_rule["none"][sequence]);
    // Without --stop-at, punctuation stops, plain output as JSON.
    const Outcome plain = run({name_, "3"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain_rows(plain), expected_rows(by_rule["punctuation"], 2, 20));
  }
  // THE LORD AND as a reader counts it in the marked text, line by line: 1, 1, then over
  // "LORD,\nand" only without a stop, over "LORD\nand" unless lines stop, 2 on the line with
  // the digit and 1 on the last.
  build(kMarkedText);
  struct Case {
    std::string stop;
    long long count;
  };
  for (const Case& c : {Case{"punctuation", 6}, Case{"lines", 5}, Case{"none", 7}}) {
    const Outcome o = run({name_, "3", "lord", "--at", "2L", "--stop-at", c.stop, "--top", "1", "--json"});
    EXPECT_EQ(o.status, 0) << c.stop << o.err;
    EXPECT_EQ(testing::without_made(o.out),
              "{\"cluster\":\"THE LORD AND\",\"count\":" + std::to_string(c.count) + "}\n{\"total\":1,\"length\":3}\n")
        << c.stop;
    EXPECT_EQ(scan_sequences(stopped_runs(kMarkedText, c.stop), 3).at({"THE", "LORD", "AND"}), c.count) << c.stop;
  }
}

TEST_F(ClustersCommand, ALetterBeyondAToZIsNoMarkToStopAt) {
  // Kept as cp437 letters, e-acute splits CAFE into CAF and a letter the index does not list,
  // which a sentence runs on over; the plus-minus sign is a mark, and stops it.
  const std::string name = dir_.file("K");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({"-q", "--keep-letters",
                               dir_.write("k.txt",
                                          "the caf\xc3\xa9 au lait\nthe caf\xc3\xa9 au lait\n"
                                          "the caf\xc2\xb1 au\nthe caf\xc2\xb1 au\n"),
                               name},
                              out, err),
            0)
      << err.str();
  // The runs: THE CAF AU LAIT THE CAF AU LAIT THE CAF, then AU THE CAF, then AU.
  const Outcome o = run({name, "3", "--min", "1", "--top", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "  count  cluster\n"
            "      2  AU LAIT THE\n"
            "      2  CAF AU LAIT\n"
            "      2  LAIT THE CAF\n"
            "      2  THE CAF AU\n"
            "      1  AU THE CAF\n");
}

TEST_F(ClustersOverVolumes, EachStopRuleHoldsInEveryVolumeOfASet) {
  const std::vector<std::string> texts = {kMarkedText, testing::concordance_text(47, 200), kMarkedText};
  const std::string set = build_set(dir_, "P", texts);
  for (const std::string stop : {"punctuation", "lines", "none"}) {
    Runs runs;
    for (const std::string& t : texts) {
      for (const Words& r : stopped_runs(t, stop)) runs.push_back(r);
    }
    for (const int n : {2, 5}) {
      const std::string label = stop + " N " + std::to_string(n);
      const Outcome o = run({set, std::to_string(n), "--stop-at", stop, "--min", "2", "--top", "0", "--json"});
      ASSERT_EQ(o.status, 0) << label << o.err;
      EXPECT_EQ(json_rows(o, n), expected_rows(scan_sequences(runs, n), 2, 0)) << label;
    }
    const Outcome word = run({set, "2", "lord", "--stop-at", stop, "--min", "1", "--top", "0", "--json"});
    ASSERT_EQ(word.status, 0) << stop << word.err;
    EXPECT_EQ(
        json_rows(word, 2),
        expected_rows(scan_sequences(runs, 2, [](const Words& w) { return w[0] == "LORD" || w[1] == "LORD"; }), 1, 0))
        << stop;
  }
}

}  // namespace
}  // namespace quaridex::tools
