// Words left out at query time (--ignore FILE) and at build time (--stopwords), and words
// asks for one word exactly: every answer against a scan of the source of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/table_summary.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/clusters.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/keywords.hpp"
#include "tools/commands/plot.hpp"
#include "tools/commands/words.hpp"

namespace quaridex::tools {
namespace {

using json = nlohmann::json;
using testing::lines_of;
using testing::ScannedText;
using Outcome = testing::CommandOutcome;
using Counts = std::map<std::string, int>;

// Lines that end on a stop word and start with one, punctuation between words, the same word in
// three cases, an apostrophe, and two words past 14 letters that share their first 14.
const std::string kFirstText =
    "The Lord is my shepherd; I shall not want.\n"
    "He maketh me to lie down in green pastures: and\n"
    "THE still waters, and the counterrevolutionary of\n";
const std::string kSecondText =
    "\n"
    "counterrevolutionaries and OF of the shepherd's staff\n"
    "my shepherd and the lord, my shepherd the Lord is\n";
const std::string kSource = kFirstText + kSecondText;
// The list as build --stopwords reads it: any case, any punctuation or blanks between words.
const std::string kList = "the, AND\n\tof counterrevolutionaries;\n";
// Its words by their first 14 letters, as the list holds them.
const std::set<std::string> kIgnored = {"THE", "AND", "OF", "COUNTERREVOLUT"};

bool ignored(const std::string& word) { return kIgnored.count(word) != 0; }

class IgnoredWords : public testing::QuaridexTest {
 protected:
  void SetUp() override {
    testing::QuaridexTest::SetUp();
    list_ = dir_.write("stop.txt", kList);
    base_ = build("B", {dir_.write("source.txt", kSource)});
    stopped_ = build("S", {dir_.file("source.txt"), "--stopwords", list_});
    set_ = build("T", {dir_.write("first.txt", kFirstText), dir_.write("second.txt", kSecondText)});
    stopped_set_ = build("ST", {dir_.file("first.txt"), dir_.file("second.txt"), "--stopwords", list_});
    counts_ = ScannedText(kSource).word_counts();
  }

  std::string build(const std::string& name, std::vector<std::string> arguments) {
    arguments.push_back(dir_.file(name));
    arguments.push_back("-q");
    const Outcome o = testing::run_command(run_build_command, arguments);
    EXPECT_EQ(o.status, 0) << o.err;
    return dir_.file(name);
  }

  testing::ScopedTempDir dir_;
  std::string list_, base_, stopped_, set_, stopped_set_;
  Counts counts_;
};

std::string label_of(const std::vector<std::string>& arguments) {
  std::string label;
  for (const std::string& a : arguments) label += a + " ";
  return label;
}

// "WORD           count" as words prints a row: the word in 14 columns, the count in 6.
std::string word_row(const std::string& word, long long count) {
  char row[64];
  std::snprintf(row, sizeof row, "%-14s %6lld", word.c_str(), count);
  return row;
}

TEST_F(IgnoredWords, WordsListsNoIgnoredWordAndItsTotalsAreOfTheRowsListed) {
  // The scan's words beginning with `prefix`, the ignored ones left out, in the list's order.
  const auto expected_words = [&](const std::string& prefix) {
    Counts kept;
    for (const auto& [word, count] : counts_) {
      if (word.rfind(prefix, 0) == 0 && !ignored(word)) kept[word] = count;
    }
    return kept;
  };
  for (const std::string& prefix : {std::string(), std::string("S"), std::string("T")}) {
    const Counts kept = expected_words(prefix);
    ASSERT_FALSE(kept.empty()) << prefix;
    // A base's own list, a base in JSON by count, and a set of texts summed over its texts.
    for (const std::string& name : {base_, set_}) {
      std::vector<std::string> arguments = {name, "--ignore", list_};
      if (!prefix.empty()) arguments.insert(arguments.begin() + 1, prefix);
      const std::string label = label_of(arguments);
      const Outcome plain = testing::run_command(run_words_command, arguments);
      ASSERT_EQ(plain.status, 0) << label << plain.err;
      std::vector<std::string> rows;
      for (const auto& [word, count] : kept) rows.push_back(word_row(word, count));
      EXPECT_EQ(lines_of(plain.out), rows) << label;
      arguments.insert(arguments.end(), {"--json", "--by-count"});
      const Outcome by_count = testing::run_command(run_words_command, arguments);
      ASSERT_EQ(by_count.status, 0) << label << by_count.err;
      std::vector<std::pair<std::string, int>> order(kept.begin(), kept.end());
      std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      const std::vector<std::string> objects = lines_of(by_count.out);
      ASSERT_EQ(objects.size(), order.size() + 1) << label << by_count.out;
      long long occurrences = 0;
      for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(json::parse(objects[i]), (json{{"word", order[i].first}, {"count", order[i].second}})) << label;
        occurrences += order[i].second;
      }
      EXPECT_EQ(json::parse(testing::without_made(objects.back())),
                (json{{"total", order.size()}, {"occurrences", occurrences}}))
          << label;
    }
  }
  // The same list left out of the index at build time lists the same rows.
  EXPECT_EQ(testing::run_command(run_words_command, {stopped_}).out,
            testing::run_command(run_words_command, {base_, "--ignore", list_}).out);
  // Nothing left to list.
  const Outcome none = testing::run_command(run_words_command, {base_, "th", "--ignore", list_});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "quaridex-base: TH*: no word of " + base_ + ".LST matches\n");
}

TEST_F(IgnoredWords, WordsDispersionKeepsTheWholeTextsParts) {
  // DP weighs each part by all of its words: an ignored word leaves a part's size as it was.
  const Outcome all = testing::run_command(run_words_command, {set_, "--dispersion", "--json"});
  const Outcome kept = testing::run_command(run_words_command, {set_, "--dispersion", "--json", "--ignore", list_});
  ASSERT_EQ(all.status, 0) << all.err;
  ASSERT_EQ(kept.status, 0) << kept.err;
  std::vector<std::string> expected;
  long long occurrences = 0;
  const std::vector<std::string> rows = lines_of(all.out);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const json row = json::parse(rows[i]);
    if (ignored(row["word"])) continue;
    EXPECT_EQ(row["count"].get<int>(), counts_.at(row["word"])) << rows[i];
    expected.push_back(rows[i]);
    occurrences += row["count"].get<long long>();
  }
  ASSERT_LT(expected.size() + 1, rows.size());
  std::vector<std::string> listed = lines_of(kept.out);
  ASSERT_FALSE(listed.empty());
  const json summary = json::parse(listed.back());
  listed.pop_back();
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(summary["occurrences"].get<long long>(), occurrences);
  EXPECT_EQ(summary["parts"], json::parse(rows.back())["parts"]);
}

TEST_F(IgnoredWords, ClustersBreakAtAnIgnoredWordAsAtAStopWordOfTheBuild) {
  // The text's words in order, from the end of a line onto the next, an ignored word a break;
  // punctuation breaks nothing here (--stop-at none), so that the ignored words alone do.
  std::vector<std::string> words;
  for (const auto& line : ScannedText(kSource).lines) words.insert(words.end(), line.begin(), line.end());
  for (const int length : {2, 3}) {
    std::map<std::string, int> expected;
    for (std::size_t first = 0; first + static_cast<std::size_t>(length) <= words.size(); ++first) {
      std::string cluster;
      bool broken = false;
      for (int k = 0; k < length; ++k) {
        const std::string& w = words[first + static_cast<std::size_t>(k)];
        broken = broken || ignored(w);
        cluster += (k == 0 ? "" : " ") + w;
      }
      if (!broken) ++expected[cluster];
    }
    const std::string n = std::to_string(length);
    for (const std::string& name : {base_, set_}) {
      const std::vector<std::string> arguments = {name,     n,          "--min", "1",         "--top", "0",
                                                  "--json", "--ignore", list_,   "--stop-at", "none"};
      const Outcome o = testing::run_command(run_clusters_command, arguments);
      ASSERT_EQ(o.status, 0) << label_of(arguments) << o.err;
      std::map<std::string, int> found;
      const std::vector<std::string> rows = lines_of(o.out);
      for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const json row = json::parse(rows[i]);
        found[row["cluster"]] = row["count"];
      }
      // No sequence runs across a set's volumes, and here ignored words stand either side of
      // the edge: the set has the base's sequences.
      EXPECT_EQ(found, expected) << label_of(arguments);
    }
    // Rows, order and all as a build that left the same words out gives.
    for (const auto& [with_list, stopped] : {std::pair{base_, stopped_}, std::pair{set_, stopped_set_}}) {
      EXPECT_EQ(
          testing::run_command(run_clusters_command, {with_list, n, "--min", "1", "--top", "0", "--ignore", list_}).out,
          testing::run_command(run_clusters_command, {stopped, n, "--min", "1", "--top", "0"}).out)
          << with_list << " " << n;
    }
  }
  // WORD among them would have no sequence at all; a pattern that matches one still lists
  // the sequences of its other words.
  const Outcome word = testing::run_command(run_clusters_command, {base_, "2", "The", "--ignore", list_});
  EXPECT_EQ(word.status, 2);
  EXPECT_EQ(word.out, "");
  EXPECT_EQ(word.err, "quaridex-base: THE: WORD is a word of " + list_ + ", which --ignore leaves out\n");
  const Outcome pattern =
      testing::run_command(run_clusters_command, {base_, "2", "sh*", "--min", "1", "--json", "--ignore", list_});
  ASSERT_EQ(pattern.status, 0) << pattern.err;
  EXPECT_NE(pattern.out.find("\"MY SHEPHERD\""), std::string::npos) << pattern.out;
}

TEST_F(IgnoredWords, CollocatesListsNoIgnoredWordAndKeepsTheTablesCells) {
  const ScannedText scan(kSource);
  for (const std::string& name : {base_, set_}) {
    for (const std::string& span : {std::string("lines"), std::string("2L,2R")}) {
      const std::vector<std::string> arguments = {name, "shepherd", "--span", span, "--top", "0", "--json"};
      std::vector<std::string> with_list = arguments;
      with_list.insert(with_list.end(), {"--ignore", list_});
      const std::string label = label_of(with_list);
      const Outcome all = testing::run_command(run_collocates_command, arguments);
      const Outcome kept = testing::run_command(run_collocates_command, with_list);
      ASSERT_EQ(all.status, 0) << label << all.err;
      ASSERT_EQ(kept.status, 0) << label << kept.err;
      // Every row but an ignored word's, each as it was: the cells count the ignored words still.
      std::vector<std::string> expected, dropped;
      const std::vector<std::string> rows = lines_of(all.out);
      for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const json row = json::parse(rows[i]);
        EXPECT_EQ(row["total"].get<int>(), counts_.at(row["word"])) << rows[i];
        (ignored(row["word"]) ? dropped : expected).push_back(rows[i]);
      }
      std::vector<std::string> listed = lines_of(kept.out);
      ASSERT_FALSE(listed.empty()) << label;
      // The summary counts the rows listed; the node and the occurrences are the text's.
      json summary = json::parse(testing::without_made(rows.back()));
      summary["rows"] = expected.size();
      EXPECT_EQ(json::parse(testing::without_made(listed.back())), summary) << label;
      listed.pop_back();
      EXPECT_EQ(listed, expected) << label;
      if (span == "lines") {
        // The scan's words within two lines of SHEPHERD, all of them there to be dropped.
        std::set<std::string> near;
        for (const auto& [word, count] : counts_) {
          if (word != "SHEPHERD" && ignored(word) && scan.within_two_lines("SHEPHERD", word) > 0) near.insert(word);
        }
        std::set<std::string> dropped_words;
        for (const std::string& row : dropped) dropped_words.insert(json::parse(row)["word"].get<std::string>());
        EXPECT_EQ(dropped_words, near) << label;
        EXPECT_EQ(near.size(), kIgnored.size()) << label;
      }
    }
  }
  const Outcome node = testing::run_command(run_collocates_command, {base_, "and", "--ignore", list_});
  EXPECT_EQ(node.status, 2);
  EXPECT_EQ(node.out, "");
  EXPECT_EQ(node.err, "quaridex-base: AND: WORD is a word of " + list_ + ", which --ignore leaves out\n");
}

TEST_F(IgnoredWords, AListThatCannotBeReadIsNamed) {
  const std::string missing = dir_.file("no-such-list");
  const std::string cannot = "quaridex-base: " + missing + ": cannot open: No such file or directory\n";
  const std::vector<std::pair<testing::Command, std::vector<std::string>>> runs = {
      {run_words_command, {base_, "--ignore", missing}},
      {run_collocates_command, {base_, "lord", "--ignore", missing}},
      {run_clusters_command, {base_, "2", "--ignore", missing}},
      {run_keywords_command, {base_, set_, "--ignore", missing}},
  };
  for (const auto& [command, arguments] : runs) {
    const Outcome o = testing::run_command(command, arguments);
    EXPECT_EQ(o.status, 2) << label_of(arguments);
    EXPECT_EQ(o.out, "") << label_of(arguments);
    EXPECT_EQ(o.err, cannot) << label_of(arguments);
  }
}

TEST_F(IgnoredWords, WordsExactListsOneWordOrSaysWhyNot) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::string usage =
      "quaridex-base: words: --exact needs PATTERN to be one word, without *\n"
      "usage: quaridex-base words NAME [PATTERN] [--exact] [--by-count] [--by-text | --by FIELD] [--json | --tsv | "
      "--csv] "
      "[--dispersion [--parts K|texts]] [--ignore FILE] [--texts LIST] [--where COND] [--jobs N]\n";
  const std::string long_key = "COUNTERREVOLUT";
  const std::vector<Case> cases = {
      // S alone, not every word that begins with S.
      {{base_, "s", "--exact"}, 0, word_row("S", counts_.at("S")) + "\n", ""},
      {{base_, "--exact", "Shepherd"}, 0, word_row("SHEPHERD", counts_.at("SHEPHERD")) + "\n", ""},
      {{base_, "lord", "--exact", "--json"},
       0,
       "{\"word\":\"LORD\",\"count\":" + std::to_string(counts_.at("LORD")) +
           "}\n{\"total\":1,\"occurrences\":" + std::to_string(counts_.at("LORD")) + "}\n",
       ""},
      // Past 14 letters a word is its first 14, as the list holds it: both long words are one.
      {{base_, "counterrevolutionaries", "--exact"}, 0, word_row(long_key, counts_.at(long_key)) + "\n", ""},
      {{set_, "shepherd", "--exact"}, 0, word_row("SHEPHERD", counts_.at("SHEPHERD")) + "\n", ""},
      {{base_, "shepher", "--exact"},
       1,
       "",
       "quaridex-base: SHEPHER: no such word in " + base_ + ".LST; did you mean SHEPHERD?\n"},
      {{set_, "shepher", "--exact", "--json"},
       1,
       "{\"total\":0,\"occurrences\":0}\n",
       "quaridex-base: SHEPHER: no such word in " + set_ + ".volumes; did you mean SHEPHERD?\n"},
      {{base_, "the", "--exact", "--ignore", list_},
       2,
       "",
       "quaridex-base: THE: WORD is a word of " + list_ + ", which --ignore leaves out\n"},
      {{base_, "sh*", "--exact"}, 2, "", usage},
      {{base_, "--exact"}, 2, "", usage},
      {{base_, "", "--exact"}, 2, "", usage},
  };
  for (const Case& c : cases) {
    const Outcome o = testing::run_command(run_words_command, c.arguments);
    EXPECT_EQ(o.status, c.status) << label_of(c.arguments);
    EXPECT_EQ(testing::without_made(o.out), c.out) << label_of(c.arguments);
    EXPECT_EQ(o.err, c.err) << label_of(c.arguments);
  }
}

TEST_F(IgnoredWords, AWordTheBuildLeftOutIsSaidToBeSo) {
  // THE and OF stand in the text and the stop-word list left them out; a word of the list
  // the text does not have (and one it has nowhere) is simply not there.
  const std::string base_left_out = ": left out of " + stopped_ + ".IDX (built with --stopwords)\n";
  const std::string set_left_out =
      ": left out of the indexes of " + stopped_set_ + ".volumes (built with --stopwords)\n";
  struct Case {
    testing::Command command;
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {run_find_command, {stopped_, "the"}, 1, "quaridex-base: THE" + base_left_out},
      {run_find_command, {stopped_, "lord & of"}, 1, "quaridex-base: OF" + base_left_out},
      {run_find_command, {stopped_set_, "The"}, 1, "quaridex-base: THE" + set_left_out},
      // Named as find names any word, by its first 14 letters.
      {run_find_command, {stopped_, "counterrevolutionary"}, 1, "quaridex-base: COUNTERREVOLUT" + base_left_out},
      {run_find_command,
       {stopped_, "staf"},
       1,
       "quaridex-base: STAF: no such word in " + stopped_ + ".LST; did you mean STAFF?\n"},
      {run_plot_command, {stopped_, "and", "--width", "4"}, 1, "quaridex-base: AND" + base_left_out},
      {run_plot_command, {stopped_set_, "the", "--width", "4"}, 1, "quaridex-base: THE" + set_left_out},
      {run_collocates_command, {stopped_, "of"}, 1, "quaridex-base: OF" + base_left_out},
      {run_collocates_command, {stopped_set_, "and"}, 1, "quaridex-base: AND" + set_left_out},
      {run_collocates_command, {stopped_, "staf"}, 1, "quaridex-base: STAF: no such word in " + stopped_ + ".LST\n"},
      {run_words_command, {stopped_, "the", "--exact"}, 1, "quaridex-base: THE" + base_left_out},
      {run_words_command, {stopped_set_, "of", "--exact"}, 1, "quaridex-base: OF" + set_left_out},
      // The prefix THE lists the words that begin with it, and none does.
      {run_words_command, {stopped_, "the"}, 1, "quaridex-base: THE*: no word of " + stopped_ + ".LST matches\n"},
      // The same words in a base built without the list are there to be found.
      {run_find_command, {base_, "nowhere"}, 1, "quaridex-base: NOWHERE: no such word in " + base_ + ".LST\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = testing::run_command(c.command, c.arguments);
    EXPECT_EQ(o.status, c.status) << label_of(c.arguments);
    // plot draws its rows, an empty one too; only the message is the matter here.
    if (c.command != run_plot_command) {
      EXPECT_EQ(o.out, "") << label_of(c.arguments);
    }
    EXPECT_EQ(o.err, c.err) << label_of(c.arguments);
  }
  // A word of the list that the text never has is absent, as any other.
  const std::string list = dir_.write("more.txt", kList + "unicorn\n");
  const std::string more = build("M", {dir_.file("source.txt"), "--stopwords", list});
  const Outcome unicorn = testing::run_command(run_find_command, {more, "unicorn"});
  EXPECT_EQ(unicorn.status, 1);
  EXPECT_EQ(unicorn.err, "quaridex-base: UNICORN: no such word in " + more + ".LST\n");
  const Outcome found = testing::run_command(run_find_command, {base_, "the", "--count"});
  EXPECT_EQ(found.status, 0) << found.err;
}

TEST_F(IgnoredWords, KeywordsRankNoIgnoredWordAndCountEveryOccurrence) {
  // The first text against the whole, two bases built from scans of their own.
  const std::string name = build("K", {dir_.file("first.txt")});
  const Counts first = ScannedText(kFirstText).word_counts();
  long long n1 = 0, n2 = 0;
  for (const auto& [word, count] : first) n1 += count;
  for (const auto& [word, count] : counts_) n2 += count;
  // With --less: the stop words are relatively less frequent in the first text.
  const Outcome all = testing::run_command(run_keywords_command, {name, base_, "--json", "--top", "0", "--less"});
  const Outcome kept =
      testing::run_command(run_keywords_command, {name, base_, "--json", "--top", "0", "--less", "--ignore", list_});
  ASSERT_EQ(all.status, 0) << all.err;
  ASSERT_EQ(kept.status, 0) << kept.err;
  std::vector<std::string> expected;
  const std::vector<std::string> rows = lines_of(all.out);
  std::size_t dropped = 0;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const json row = json::parse(rows[i]);
    if (ignored(row["word"])) {
      ++dropped;
      continue;
    }
    EXPECT_EQ(row["count"].get<int>(), first.count(row["word"]) != 0 ? first.at(row["word"]) : 0) << rows[i];
    EXPECT_EQ(row["reference_count"].get<int>(), counts_.at(row["word"])) << rows[i];
    expected.push_back(rows[i]);
  }
  EXPECT_EQ(dropped, kIgnored.size());
  std::vector<std::string> listed = lines_of(kept.out);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(json::parse(testing::without_made(listed.back())),
            (json{{"total", expected.size()}, {"tokens", n1}, {"reference_tokens", n2}}));
  listed.pop_back();
  EXPECT_EQ(listed, expected);
  // A text of a set against the rest of it: the second text's words against the first's.
  const Counts second = ScannedText(kSecondText).word_counts();
  const Outcome texts = testing::run_command(
      run_keywords_command, {set_, "--texts", "second.txt", "--json", "--top", "0", "--ignore", list_, "--p", "1"});
  ASSERT_EQ(texts.status, 0) << texts.err;
  const std::vector<std::string> text_rows = lines_of(texts.out);
  ASSERT_GE(text_rows.size(), 2u);
  for (std::size_t i = 0; i + 1 < text_rows.size(); ++i) {
    const json row = json::parse(text_rows[i]);
    EXPECT_FALSE(ignored(row["word"])) << text_rows[i];
    EXPECT_EQ(row["count"].get<int>(), second.at(row["word"])) << text_rows[i];
  }
  EXPECT_EQ(json::parse(text_rows.back())["tokens"].get<long long>(), n2 - n1);
}

TEST_F(IgnoredWords, TheOutputIsTheSameForAnyJobs) {
  const std::vector<std::pair<testing::Command, std::vector<std::string>>> runs = {
      {run_words_command, {set_, "--json", "--ignore", list_}},
      {run_words_command, {set_, "--by-text", "--json", "--ignore", list_}},
      {run_collocates_command, {set_, "shepherd", "--span", "3L,3R", "--json", "--ignore", list_}},
  };
  for (const auto& [command, arguments] : runs) {
    std::vector<std::string> one = arguments, two = arguments;
    one.insert(one.end(), {"--jobs", "1"});
    two.insert(two.end(), {"--jobs", "2"});
    const Outcome by_one = testing::run_command(command, one);
    ASSERT_EQ(by_one.status, 0) << label_of(one) << by_one.err;
    EXPECT_EQ(testing::run_command(command, two).out, by_one.out) << label_of(two);
    for (const std::string& word : kIgnored) {
      EXPECT_EQ(by_one.out.find("\"" + word + "\""), std::string::npos) << label_of(one) << word;
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
