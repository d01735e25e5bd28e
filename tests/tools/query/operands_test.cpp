// Phrases and patterns as find's operands, against a scan of the source made here: every
// row's line, in order, and every total.
#include "tools/query/operands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/plot.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {
namespace {

using testing::ScannedText;

// A place in the scanned text: line (from 1) and word (from 1).
struct Place {
  int line;
  int word;
  bool operator==(const Place&) const = default;
};

// The scan's places of an operand: a word (its first 14 letters), a pattern (its words
// matched letter by letter here), or a phrase whose words follow each other along the
// lines, from a line's last word onto the next line's first.
std::vector<Place> places(const ScannedText& scan, const std::vector<std::string>& words) {
  const auto matches = [](const std::string& pattern, const std::string& word) {
    // The pattern's pieces between its stars, in order, the first at the start and the last
    // at the end.
    std::vector<std::string> pieces{""};
    for (const char c : pattern) {
      if (c == '*') {
        pieces.emplace_back();
      } else {
        pieces.back() += c;
      }
    }
    if (pieces.size() == 1) return word == pattern.substr(0, 14);
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string& p = pieces[i];
      if (i == 0) {
        if (word.compare(0, p.size(), p) != 0) return false;
        at = p.size();
      } else if (i + 1 == pieces.size()) {
        return word.size() >= at + p.size() && word.compare(word.size() - p.size(), p.size(), p) == 0;
      } else {
        const std::size_t found = word.find(p, at);
        if (found == std::string::npos) return false;
        at = found + p.size();
      }
    }
    return true;
  };
  std::vector<Place> found;
  for (std::size_t l = 0; l < scan.lines.size(); ++l) {
    for (std::size_t w = 0; w < scan.lines[l].size(); ++w) {
      std::size_t line = l;
      std::size_t word = w;
      bool follows = true;
      for (std::size_t i = 0; i < words.size() && follows; ++i) {
        if (i > 0 && ++word == scan.lines[line].size()) {
          word = 0;
          ++line;
        }
        follows =
            line < scan.lines.size() && word < scan.lines[line].size() && matches(words[i], scan.lines[line][word]);
      }
      if (follows) found.push_back({static_cast<int>(l) + 1, static_cast<int>(w) + 1});
    }
  }
  return found;
}

// The lines of the rows a query lists, by the program's rule: AND keeps the places of the
// first with one of the second within two lines, NOT those without, OR lists both, the
// first's before the second's on one line.
std::vector<int> expected_lines(const std::vector<Place>& a, char op, const std::vector<Place>& b) {
  const auto near = [&](const Place& p) {
    return std::any_of(b.begin(), b.end(), [&](const Place& q) { return std::abs(q.line - p.line) <= 2; });
  };
  std::vector<int> lines;
  if (op == '|') {
    for (const Place& p : a) lines.push_back(p.line);
    for (const Place& p : b) lines.push_back(p.line);
    std::stable_sort(lines.begin(), lines.end());
    return lines;
  }
  for (const Place& p : a) {
    if (op == 0 || (op == '&') == near(p)) lines.push_back(p.line);
  }
  return lines;
}

class Operands : public BuiltBaseTest {
 protected:
  void SetUp() override {
    BuiltBaseTest::SetUp();
    build(testing::concordance_text(5, 3000));
  }
  // The lines find lists for `query`, read from its JSON rows, and its status.
  std::vector<int> found_lines(const std::string& query, int& status, std::string& err) {
    const testing::CommandOutcome o = testing::run_command(run_find_command, {name_, query, "--json"});
    status = o.status;
    err = o.err;
    std::vector<int> lines;
    for (const std::string& row : testing::lines_of(o.out)) {
      const nlohmann::json j = nlohmann::json::parse(row);
      if (j.contains("line")) lines.push_back(j["line"].get<int>());
    }
    return lines;
  }
};

TEST_F(Operands, PhrasesAndPatternsListWhatAScanOfTheSourceFinds) {
  const ScannedText scan(source_);
  struct Case {
    std::string query;
    std::vector<std::string> first;
    char op;
    std::vector<std::string> second;
  };
  const std::vector<Case> cases = {
      {"\"the lord\"", {"THE", "LORD"}, 0, {}},
      {"\"lord god of\"", {"LORD", "GOD", "OF"}, 0, {}},
      {"l*", {"L*"}, 0, {}},
      {"*d", {"*D"}, 0, {}},
      {"l*d", {"L*D"}, 0, {}},
      {"*o*e*", {"*O*E*"}, 0, {}},
      {"counterrevolutionaryism*", {"COUNTERREVOLUTIONARYISM*"}, 0, {}},
      {"\"counterrevolutionaries the\"", {"COUNTERREVOLUT", "THE"}, 0, {}},
      {"\"the lord\" & god", {"THE", "LORD"}, '&', {"GOD"}},
      {"\"the lord\" ! zebra", {"THE", "LORD"}, '!', {"ZEBRA"}},
      {"l* | \"zebra stone\"", {"L*"}, '|', {"ZEBRA", "STONE"}},
      {"king \"water night\"", {"KING"}, '&', {"WATER", "NIGHT"}},
  };
  for (const Case& c : cases) {
    const std::vector<int> expected = expected_lines(places(scan, c.first), c.op, places(scan, c.second));
    int status = 0;
    std::string err;
    const std::vector<int> lines = found_lines(c.query, status, err);
    EXPECT_EQ(lines, expected) << c.query << ": " << err;
    EXPECT_EQ(status, expected.empty() ? 1 : 0) << c.query << ": " << err;
    const testing::CommandOutcome count = testing::run_command(run_find_command, {name_, c.query, "--count"});
    EXPECT_EQ(count.out, std::to_string(expected.size()) + "\n") << c.query;
  }
}

TEST_F(Operands, APhraseRunsFromTheEndOfALineOntoTheNext) {
  const ScannedText scan(source_);
  // The last word of some line and the first of the next.
  std::size_t l = 0;
  while (scan.lines[l].empty() || scan.lines[l + 1].empty()) ++l;
  const std::string phrase = "\"" + scan.lines[l].back() + " " + scan.lines[l + 1].front() + "\"";
  int status = 0;
  std::string err;
  const std::vector<int> lines = found_lines(phrase, status, err);
  EXPECT_NE(std::find(lines.begin(), lines.end(), static_cast<int>(l) + 1), lines.end()) << phrase << ": " << err;
  EXPECT_EQ(lines, expected_lines(places(scan, {scan.lines[l].back(), scan.lines[l + 1].front()}), 0, {})) << phrase;
}

TEST_F(Operands, WhatIsNotThereIsSaidByName) {
  struct Case {
    std::string query;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"\"the lords\"", 1, "quaridex-base: LORDS: no such word in " + name_ + ".LST; did you mean LORD, WORD?\n"},
      {"q*", 1, "quaridex-base: Q*: no word of " + name_ + ".LST matches\n"},
      {"q* & god", 1, "quaridex-base: Q*: no word of " + name_ + ".LST matches\n"},
      {"\"zebra zebra zebra zebra zebra\"", 1,
       "quaridex-base: \"ZEBRA ZEBRA ZEBRA ZEBRA ZEBRA\": its words never stand in a row\n"},
      {"\"the lord", 2,
       "quaridex-base: '\"the lord': a query is WORD, or WORD1 &, |, ! or blank, WORD2; a word may be a PATTERN* or a "
       "\"phrase of words\"\n"},
      {"the lord god", 2,
       "quaridex-base: 'the lord god': a query joins at most two words or phrases; 'GOD' would be left over; for the "
       "words in a row, quote them as a phrase: '\"THE LORD GOD\"'\n"},
      {"the | lord | god", 2,
       "quaridex-base: 'the | lord | god': a query joins at most two words or phrases; '| GOD' would be left over\n"},
  };
  for (const Case& c : cases) {
    const testing::CommandOutcome o = testing::run_command(run_find_command, {name_, c.query});
    EXPECT_EQ(o.status, c.status) << c.query;
    EXPECT_EQ(o.out, "") << c.query;
    EXPECT_EQ(o.err, c.err) << c.query;
  }
  // A pattern says how many words it took.
  const testing::CommandOutcome o = testing::run_command(run_find_command, {name_, "l*", "--count"});
  EXPECT_EQ(o.err, "quaridex-base: L*: matches 3 words\n");
}

TEST_F(Operands, APatternIsOneNodeOfCollocates) {
  // L* takes LAND, LIGHT and LORD: none of them is a collocate of the others.
  const testing::CommandOutcome o = testing::run_command(run_collocates_command, {name_, "l*", "--top", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "quaridex-base: L*: matches 3 words\n");
  for (const std::string& row : testing::lines_of(o.out)) {
    EXPECT_NE(row.substr(0, 1), "L") << row;
  }
}

TEST_F(Operands, APlotCountsAPhraseOrAPatternAsFindListsIt) {
  const std::vector<std::string> queries = {"l*", "\"the lord\"", "*d & king", "\"lord god\" | z*"};
  std::vector<std::string> arguments = {name_};
  arguments.insert(arguments.end(), queries.begin(), queries.end());
  arguments.insert(arguments.end(), {"--width", "40", "--ascii"});
  const testing::CommandOutcome plot = testing::run_command(run_plot_command, arguments);
  ASSERT_EQ(plot.status, 0) << plot.err;
  const std::vector<std::string> rows = testing::lines_of(plot.out);
  ASSERT_EQ(rows.size(), queries.size() + 1);
  for (std::size_t q = 0; q < queries.size(); ++q) {
    const std::string counted = testing::run_command(run_find_command, {name_, queries[q], "--count"}).out;
    // The row's label, then its total.
    std::string total;
    std::istringstream fields(rows[q].substr(rows[q].find_first_of("0123456789")));
    fields >> total;
    EXPECT_EQ(total + "\n", counted) << queries[q] << ": " << rows[q];
  }
}

}  // namespace
}  // namespace quaridex::tools
