// Case-sensitive queries of find, plot and collocates, against a scan of the sources made
// here: the words as the text spells them, runs of A-Z and a-z, numbered along each line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/plot.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {
namespace {

using json = nlohmann::json;
using testing::lines_of;
using Outcome = testing::CommandOutcome;

// A word of a source as it is spelt there, with its line (from 1).
struct SpeltWord {
  std::string text;
  int line;
};

// The words of `source` in order, across its lines.
std::vector<SpeltWord> spelt_words(const std::string& source) {
  std::vector<SpeltWord> words;
  std::string word;
  int line = 1;
  for (const char c : source + '\n') {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      word += c;
      continue;
    }
    if (!word.empty()) words.push_back({word, line});
    word.clear();
    if (c == '\n') ++line;
  }
  return words;
}

std::string upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// A pattern of the test's queries: letters with one '*' for any letters, case by case.
bool spelt_like(const std::string& pattern, const std::string& word) {
  const std::size_t star = pattern.find('*');
  if (star == std::string::npos) return word == pattern;
  const std::string before = pattern.substr(0, star);
  const std::string after = pattern.substr(star + 1);
  return word.size() >= before.size() + after.size() && word.compare(0, before.size(), before) == 0 &&
         word.compare(word.size() - after.size(), after.size(), after) == 0;
}

// The lines of the places where `phrase` (one word, a pattern, or words in a row) stands in
// `words` spelt letter for letter, one for each place, at its first word.
std::vector<int> spelt_lines(const std::vector<SpeltWord>& words, const std::vector<std::string>& phrase) {
  std::vector<int> lines;
  for (std::size_t i = 0; i + phrase.size() <= words.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < phrase.size() && all; ++k) all = spelt_like(phrase[k], words[i + k].text);
    if (all) lines.push_back(words[i].line);
  }
  return lines;
}

// The places of `phrase` (a word, or words in a row) in any case but its own.
int other_cases(const std::vector<SpeltWord>& words, const std::vector<std::string>& phrase) {
  int places = 0;
  for (std::size_t i = 0; i + phrase.size() <= words.size(); ++i) {
    bool same_letters = true;
    bool same_case = true;
    for (std::size_t k = 0; k < phrase.size(); ++k) {
      same_letters = same_letters && upper(words[i + k].text) == upper(phrase[k]);
      same_case = same_case && words[i + k].text == phrase[k];
    }
    places += same_letters && !same_case ? 1 : 0;
  }
  return places;
}

// Two texts with the name in each of its cases at the edges of lines and next to
// punctuation, an apostrophe, a hyphen and a digit, a phrase across a line end, and words
// longer than 14 letters that share their first 14.
const std::string kFirst =
    "The LORD said unto my Lord, and the lord heard it.\n"
    "Lord\n"
    "lord's house; LORD-God and Lord2 lords LoRd\n"
    "and the\n"
    "Lord spake to the LORD, LORD, LORD.\n"
    "Lighthousekeepers and LIGHTHOUSEKEEPERS keep Lighthousekeeper lamps\n"
    "O lord\n";
const std::string kSecond =
    "Lord of lords\n"
    "and the lord\n"
    "LORD\n";

class CaseSensitive : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string first = dir_.write("first.txt", kFirst);
    const std::string second = dir_.write("second.txt", kSecond);
    ASSERT_EQ(testing::run_command(run_build_command, {"-q", first, base_}).status, 0);
    ASSERT_EQ(testing::run_command(run_build_command, {"-q", first, second, set_}).status, 0);
  }

  // Each target with its texts' names and words.
  struct Target {
    std::string name;
    std::vector<std::pair<std::string, std::vector<SpeltWord>>> texts;
  };
  std::vector<Target> targets() const {
    return {{base_, {{"", spelt_words(kFirst)}}},
            {set_, {{"first.txt", spelt_words(kFirst)}, {"second.txt", spelt_words(kSecond)}}}};
  }

  testing::ScopedTempDir dir_;
  std::string base_ = dir_.file("B");
  std::string set_ = dir_.file("S");
};

Outcome find(std::vector<std::string> arguments) {
  arguments.emplace_back("--case-sensitive");
  return testing::run_command(run_find_command, arguments);
}

// Queries of one operand: each with its words as the scan matches them.
struct OneOperand {
  std::string query;
  std::vector<std::string> words;
};
const std::vector<OneOperand> kOneOperand = {
    {"LORD", {"LORD"}},
    {"Lord", {"Lord"}},
    {"lord", {"lord"}},
    {"LoRd", {"LoRd"}},
    {"Lo*", {"Lo*"}},
    {"*ORD", {"*ORD"}},
    {"\"the Lord\"", {"the", "Lord"}},
    {"\"the lord\"", {"the", "lord"}},
    {"Lighthousekeepers", {"Lighthousekeepers"}},
    {"LIGHTHOUSEKEEPERS", {"LIGHTHOUSEKEEPERS"}},
    {"Lighthousekeeper", {"Lighthousekeeper"}},
};

TEST_F(CaseSensitive, FindListsCountsAndNumbersOnlyTheOccurrencesSpeltSo) {
  for (const Target& target : targets()) {
    for (const OneOperand& q : kOneOperand) {
      const std::string label = target.name + " " + q.query;
      // The rows the scan finds, by text and line, in order.
      std::vector<std::pair<std::string, int>> expected;
      std::map<std::string, int> by_text;
      for (const auto& [text, words] : target.texts) {
        for (const int line : spelt_lines(words, q.words)) expected.emplace_back(text, line);
        by_text[text] = static_cast<int>(spelt_lines(words, q.words).size());
      }
      ASSERT_FALSE(expected.empty()) << label;
      const Outcome counted = find({target.name, q.query, "--count"});
      EXPECT_EQ(counted.status, 0) << label << counted.err;
      EXPECT_EQ(counted.out, std::to_string(expected.size()) + "\n") << label;

      const Outcome as_json = find({target.name, q.query, "--json"});
      ASSERT_EQ(as_json.status, 0) << label << as_json.err;
      const std::vector<std::string> objects = lines_of(as_json.out);
      ASSERT_EQ(objects.size(), expected.size() + 1) << label;
      std::vector<std::pair<std::string, int>> found;
      for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        const json row = json::parse(objects[i]);
        // The running number goes on 1, 2, ... over the rows kept, through the set.
        EXPECT_EQ(row["id"].get<std::size_t>(), i + 1) << label;
        found.emplace_back(row.value("text_name", ""), row.value("text_line", row["line"].get<int>()));
      }
      EXPECT_EQ(found, expected) << label;
      const json summary = json::parse(objects.back());
      EXPECT_EQ(summary["total"], expected.size()) << label;
      EXPECT_EQ(summary["made"]["case_sensitive"], true) << label;

      // The plain rows are as many, numbered the same, and the same for any number of jobs.
      const Outcome plain = find({target.name, q.query, "--jobs", "1"});
      ASSERT_EQ(plain.status, 0) << label;
      const std::vector<std::string> rows = lines_of(plain.out);
      ASSERT_EQ(rows.size(), expected.size()) << label;
      for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].substr(0, rows[i].find(' ')), std::to_string(i + 1));
      EXPECT_EQ(find({target.name, q.query, "--jobs", "4"}).out, plain.out) << label;

      // --source rows name the same texts and lines: FILE:LINE:COLUMN: text.
      const Outcome sourced = find({target.name, q.query, "--source"});
      ASSERT_EQ(sourced.status, 0) << label << sourced.err;
      std::vector<std::pair<std::string, int>> placed;
      for (const std::string& row : lines_of(sourced.out)) {
        const std::size_t colon = row.find(':');
        const std::string file = row.substr(0, colon);
        const std::string text = file.substr(file.rfind('/') + 1);
        placed.emplace_back(target.texts.size() > 1 ? text : "", std::stoi(row.substr(colon + 1)));
        if (target.texts.size() == 1) {
          EXPECT_EQ(text, "first.txt") << label;
        }
      }
      EXPECT_EQ(placed, expected) << label;

      if (target.texts.size() > 1) {
        const Outcome texts = find({target.name, q.query, "--count", "--by-text", "--json"});
        ASSERT_EQ(texts.status, 0) << label << texts.err;
        const std::vector<std::string> lines = lines_of(texts.out);
        ASSERT_EQ(lines.size(), by_text.size() + 1) << label;
        for (std::size_t t = 0; t < by_text.size(); ++t) {
          const json line = json::parse(lines[t]);
          EXPECT_EQ(line["count"].get<int>(), by_text.at(line["text"].get<std::string>())) << label;
        }
      }
    }
  }
}

TEST_F(CaseSensitive, BothSidesOfAndOrAndNotAreSpeltSo) {
  struct Case {
    std::string query;
    std::string first, second;
    char op;
  };
  const std::vector<Case> cases = {
      {"Lord & heard", "Lord", "heard", '&'}, {"lord & LORD", "lord", "LORD", '&'}, {"LORD ! God", "LORD", "God", '!'},
      {"lord ! LORD", "lord", "LORD", '!'},   {"LoRd | Lord", "LoRd", "Lord", '|'},
  };
  for (const Target& target : targets()) {
    for (const Case& c : cases) {
      // The program's rule over the lines of each text: AND a first word with the second at
      // most two lines away, NOT one without, OR either word's rows merged in line order.
      std::int64_t expected = 0;
      for (const auto& [text, words] : target.texts) {
        const std::vector<int> first = spelt_lines(words, {c.first});
        const std::vector<int> second = spelt_lines(words, {c.second});
        if (c.op == '|') {
          std::set<std::pair<int, int>> places;
          for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].text == c.first || words[i].text == c.second)
              places.insert({words[i].line, static_cast<int>(i)});
          }
          expected += static_cast<std::int64_t>(places.size());
          continue;
        }
        for (const int line : first) {
          const bool near =
              std::any_of(second.begin(), second.end(), [&](int l) { return l >= line - 2 && l <= line + 2; });
          expected += (c.op == '&') == near ? 1 : 0;
        }
      }
      const Outcome counted = find({target.name, c.query, "--count"});
      EXPECT_EQ(counted.out, std::to_string(expected) + "\n") << target.name << " " << c.query << counted.err;
    }
  }
}

TEST_F(CaseSensitive, AKwicRowHasTheWordAsSpeltAtItsMiddleColumn) {
  constexpr std::size_t kWidth = 100;
  constexpr std::size_t kPrefix = 11;  // the running number and the line
  constexpr std::size_t kMiddle = (kWidth - kPrefix) / 2;
  for (const std::string word : {"LORD", "Lord", "lord"}) {
    const Outcome kwic = find({base_, word, "--kwic", "--raw", "--width", std::to_string(kWidth)});
    ASSERT_EQ(kwic.status, 0) << word << kwic.err;
    const std::vector<std::string> rows = lines_of(kwic.out);
    ASSERT_EQ(rows.size(), spelt_lines(spelt_words(kFirst), {word}).size()) << word;
    for (const std::string& row : rows) {
      ASSERT_GE(row.size(), kPrefix + kMiddle + word.size()) << row;
      EXPECT_EQ(row.substr(kPrefix + kMiddle, word.size()), word) << row;
      // The whole word: no letter goes on after it.
      const std::size_t after = kPrefix + kMiddle + word.size();
      EXPECT_TRUE(after == row.size() || std::isalpha(static_cast<unsigned char>(row[after])) == 0) << row;
    }
  }
}

TEST_F(CaseSensitive, NothingSpeltSoIsSaidWithTheOccurrencesInOtherCases) {
  for (const Target& target : targets()) {
    std::vector<SpeltWord> all;
    for (const auto& [text, words] : target.texts) all.insert(all.end(), words.begin(), words.end());
    const std::string list = target.name + (target.texts.size() > 1 ? ".volumes" : ".LST");
    const auto others = [&](const std::string& word) { return std::to_string(other_cases(all, {word})); };
    struct Case {
      std::string query;
      std::string message;
    };
    const std::vector<Case> cases = {
        {"lorD",
         "quaridex-base: lorD: no occurrence spelt so (LORD occurs " + others("lorD") + " times in other cases)\n"},
        {"Lamps", "quaridex-base: Lamps: no occurrence spelt so (LAMPS occurs once in another case)\n"},
        // A word beyond 14 letters is compared whole: the words that share its first 14 are
        // other words.
        {"Lighthousekeeperz", "quaridex-base: Lighthousekeeperz: no occurrence spelt so\n"},
        {"\"The lord\"", "quaridex-base: \"The lord\": no occurrence spelt so (\"THE LORD\" occurs " +
                             std::to_string(other_cases(all, {"The", "lord"})) + " times in other cases)\n"},
        {"lorD & heard",
         "quaridex-base: lorD: no occurrence spelt so (LORD occurs " + others("lorD") + " times in other cases)\n"},
        {"lorD | LorD", "quaridex-base: lorD: no occurrence spelt so (LORD occurs " + others("lorD") +
                            " times in other cases)\nquaridex-base: LorD: no occurrence spelt so (LORD occurs " +
                            others("LorD") + " times in other cases)\n"},
        // What the list does not hold is said as without --case-sensitive.
        {"zebra", "quaridex-base: ZEBRA: no such word in " + list + "\n"},
        {"LoRd & lamps", "quaridex-base: LoRd & lamps: no LoRd within 2 lines of lamps\n"},
    };
    for (const Case& c : cases) {
      const Outcome found = find({target.name, c.query});
      EXPECT_EQ(found.status, 1) << target.name << " " << c.query;
      EXPECT_EQ(found.out, "") << target.name << " " << c.query;
      EXPECT_EQ(found.err, c.message) << target.name << " " << c.query;
    }
  }
}

TEST_F(CaseSensitive, AWordOnlyOneTextHoldsSpeltOtherwiseIsSaidForTheWholeSet) {
  // GOD stands only in the first text, spelt God; the second has no such word.
  const Outcome found = find({set_, "GOD"});
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.err, "quaridex-base: GOD: no occurrence spelt so (GOD occurs once in another case)\n");
  EXPECT_EQ(find({set_, "God", "--count"}).out, "1\n");
}

TEST_F(CaseSensitive, PlotTotalsAreTheOccurrencesSpeltSo) {
  for (const Target& target : targets()) {
    std::vector<std::string> arguments = {
        target.name, "LORD", "Lord", "lord", "\"the Lord\"", "--json", "--width", "5", "--case-sensitive"};
    const Outcome plotted = testing::run_command(run_plot_command, arguments);
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    const std::vector<std::string> lines = lines_of(plotted.out);
    ASSERT_EQ(lines.size(), 5u) << plotted.out;
    const std::vector<std::vector<std::string>> words = {{"LORD"}, {"Lord"}, {"lord"}, {"the", "Lord"}};
    for (std::size_t q = 0; q < words.size(); ++q) {
      std::size_t expected = 0;
      for (const auto& [text, spelt] : target.texts) expected += spelt_lines(spelt, words[q]).size();
      const json row = json::parse(lines[q]);
      EXPECT_EQ(row["total"].get<std::size_t>(), expected) << target.name << " " << lines[q];
      std::size_t in_cells = 0;
      for (const json& cell : row["cells"]) in_cells += cell.get<std::size_t>();
      EXPECT_EQ(in_cells, expected) << target.name << " " << lines[q];
    }
    // Each query is labelled as typed.
    EXPECT_EQ(json::parse(lines[1])["query"], "Lord");
    EXPECT_EQ(json::parse(lines[3])["query"], "\"the Lord\"");
  }
  // A query with nothing spelt so has its row, and its line on standard error.
  const Outcome none = testing::run_command(run_plot_command, {base_, "lorD", "--width", "5", "--case-sensitive"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "quaridex-base: lorD: no occurrence spelt so (LORD occurs " +
                          std::to_string(other_cases(spelt_words(kFirst), {"lorD"})) + " times in other cases)\n");
}

TEST_F(CaseSensitive, CollocatesTakeOnlyTheNodesSpeltSo) {
  for (const Target& target : targets()) {
    for (const std::string node : {"LORD", "Lord", "lord"}) {
      // The words next to each node spelt so, within its own text, in capitals by their
      // first 14 letters; LORD itself, the node's word, is never a collocate.
      std::size_t node_total = 0;
      std::map<std::string, long long> expected;
      for (const auto& [text, words] : target.texts) {
        for (std::size_t i = 0; i < words.size(); ++i) {
          if (words[i].text != node) continue;
          ++node_total;
          std::set<std::string> near;
          for (const std::size_t j : {i - 1, i + 1}) {
            if (j < words.size() && upper(words[j].text) != "LORD") near.insert(upper(words[j].text).substr(0, 14));
          }
          for (const std::string& w : near) ++expected[w];
        }
      }
      const Outcome listed = testing::run_command(
          run_collocates_command, {target.name, node, "--span", "1L,1R", "--top", "0", "--json", "--case-sensitive"});
      ASSERT_EQ(listed.status, 0) << target.name << " " << node << listed.err;
      const std::vector<std::string> lines = lines_of(listed.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(json::parse(lines.back())["node_total"].get<std::size_t>(), node_total) << target.name << " " << node;
      std::map<std::string, long long> counted;
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const json row = json::parse(lines[i]);
        counted[row["word"].get<std::string>()] = row["count"].get<long long>();
      }
      EXPECT_EQ(counted, expected) << target.name << " " << node;
      // Two lines either way, the default span, has the same node.
      const Outcome by_lines =
          testing::run_command(run_collocates_command, {target.name, node, "--json", "--case-sensitive"});
      ASSERT_EQ(by_lines.status, 0) << by_lines.err;
      EXPECT_EQ(json::parse(lines_of(by_lines.out).back())["node_total"].get<std::size_t>(), node_total);
    }
  }
  const Outcome none = testing::run_command(run_collocates_command, {base_, "lorD", "--case-sensitive"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "quaridex-base: lorD: no occurrence spelt so (LORD occurs " +
                          std::to_string(other_cases(spelt_words(kFirst), {"lorD"})) + " times in other cases)\n");
}

TEST(CaseSensitiveFold, AFoldedLetterComparesAsTheLettersTheBaseWritesForIt) {
  testing::ScopedTempDir dir;
  const std::string base = dir.file("C");
  const std::string source = "Caf\xC3\xA9 caf\xC3\xA9 CAFE\n";
  ASSERT_EQ(testing::run_command(run_build_command, {"-q", dir.write("cafe.txt", source), base}).status, 0);
  // The scan of the text as the build writes it: each accented letter its unaccented one.
  std::string folded = source;
  for (const auto& [accented, plain] : {std::pair{"\xC3\xA9", "e"}, std::pair{"\xC3\x89", "E"}}) {
    for (std::size_t at = folded.find(accented); at != std::string::npos; at = folded.find(accented)) {
      folded.replace(at, 2, plain);
    }
  }
  const std::vector<SpeltWord> words = spelt_words(folded);
  struct Case {
    std::string typed;
    std::string spelt;  // as the scan compares it
  };
  for (const Case& c : std::vector<Case>{{"Caf\xC3\xA9", "Cafe"},
                                         {"caf\xC3\xA9", "cafe"},
                                         {"CAF\xC3\x89", "CAFE"},
                                         {"Cafe", "Cafe"},
                                         {"CAFE", "CAFE"}}) {
    const Outcome kwic = find({base, c.typed, "--kwic", "--raw", "--width", "40"});
    ASSERT_EQ(kwic.status, 0) << c.typed << kwic.err;
    const std::vector<std::string> rows = lines_of(kwic.out);
    ASSERT_EQ(rows.size(), spelt_lines(words, {c.spelt}).size()) << c.typed;
    ASSERT_EQ(rows.size(), 1u) << c.typed;
    // The hit at the middle column of the context is the word spelt so.
    constexpr std::size_t kPrefix = 11;
    EXPECT_EQ(rows[0].substr(kPrefix + (40 - kPrefix) / 2, 4), c.spelt) << rows[0];
  }
  const Outcome none = find({base, "cAF\xC3\x89"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "quaridex-base: cAFE: no occurrence spelt so (CAFE occurs 3 times in other cases)\n");
  // Without --case-sensitive every case is one word.
  EXPECT_EQ(testing::run_command(run_find_command, {base, "Caf\xC3\xA9", "--count"}).out, "3\n");
}

TEST(CaseSensitiveQuery, TheQueryKeepsEachWordAsTypedBesideItsCapitals) {
  struct Case {
    std::string typed;
    std::vector<std::string> first_spelt, second_spelt;
    std::string shown;  // query_as_spelt once case-sensitive
    std::string plain;  // query_text, as before
  };
  const std::vector<Case> cases = {
      {"Lord", {"Lord"}, {}, "Lord", "LORD"},
      {"  Caf\xC3\xA9 ! God ", {"Cafe"}, {"God"}, "Cafe ! God", "CAFE ! GOD"},
      {"\"the Lord\" | Lo*", {"the", "Lord"}, {"Lo*"}, "\"the Lord\" | Lo*", "\"THE LORD\" | LO*"},
      {"Konfigurationsdateien", {"Konfigurationsdateien"}, {}, "Konfigurationsdateien", "KONFIGURATIONS"},
  };
  for (const Case& c : cases) {
    ParsedQuery query;
    std::string error;
    ASSERT_TRUE(parse_query_argument(c.typed, query, error)) << error;
    EXPECT_EQ(query.first.spelt, c.first_spelt) << c.typed;
    EXPECT_EQ(query.second.spelt, c.second_spelt) << c.typed;
    EXPECT_FALSE(query.case_sensitive()) << c.typed;
    EXPECT_EQ(query_as_spelt(query), c.plain) << c.typed;
    make_case_sensitive(query);
    EXPECT_TRUE(query.case_sensitive() && query.extended()) << c.typed;
    EXPECT_EQ(query_as_spelt(query), c.shown) << c.typed;
    EXPECT_EQ(query_text(query), c.plain) << c.typed;
  }
}

}  // namespace
}  // namespace quaridex::tools
