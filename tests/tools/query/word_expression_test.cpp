// Regular expressions between slashes as find's, words', plot's and collocates' words, against
// a scan of the source made here, the words matched by the standard library's own regular
// expressions: the rows' lines, the counts and the words' notes.
#include "tools/query/word_expression.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/plot.hpp"
#include "tools/commands/words.hpp"

namespace quaridex::tools {
namespace {

using testing::ScannedText;

// Every line within 72 columns; words that share a stem (LOVE, BELOVED, LOVED), small and
// capital letters, punctuation against the words, a word past 14 letters and one of 14, and
// runs of A for the expressions that backtrack.
constexpr std::string_view kSource =
    "I love thee, and thou lovest me; Beloved, LOVE is loved.\n"
    "The lover loves; lowe and lowed, LOVES!\n"
    "Thy lovingkindnesses and LOVINGKINDNESS endure;\n"
    "hate hated hates, hatred.\n"
    "\n"
    "aaaaaaaaaaaaaaaa aaaaaaaa aaab love\n"
    "they hated the lover, and he loved them\n";

// The expression between the slashes as the standard library reads it, whole and caseless.
std::regex scan_expression(const std::string& typed) {
  return std::regex(typed.substr(1, typed.size() - 2), std::regex::ECMAScript | std::regex::icase);
}

// The lines of the scan's occurrences of the words `typed` matches, in text order, and those
// words.
std::vector<int> scan_lines(const ScannedText& scan, const std::string& typed, std::set<std::string>& words) {
  const std::regex expression = scan_expression(typed);
  std::vector<int> lines;
  for (std::size_t l = 0; l < scan.lines.size(); ++l) {
    for (const std::string& w : scan.lines[l]) {
      if (!std::regex_match(w, expression)) continue;
      lines.push_back(static_cast<int>(l) + 1);
      words.insert(w);
    }
  }
  return lines;
}

// The program's rule over the operands' lines: AND keeps the first's with one of the second's
// within two lines, NOT those without, OR both, the first's before the second's on a line.
std::vector<int> expected_lines(const std::vector<int>& a, char op, const std::vector<int>& b) {
  const auto near = [&](int line) {
    return std::any_of(b.begin(), b.end(), [&](int other) { return std::abs(other - line) <= 2; });
  };
  std::vector<int> lines;
  if (op == '|') {
    lines = a;
    lines.insert(lines.end(), b.begin(), b.end());
    std::stable_sort(lines.begin(), lines.end());
    return lines;
  }
  for (const int line : a) {
    if (op == 0 || (op == '&') == near(line)) lines.push_back(line);
  }
  return lines;
}

// "quaridex-base: /LO.E/: matches 3 words", a backslash doubled as in every name a message quotes.
std::string matches_note(const std::string& typed, std::size_t words) {
  std::string named;
  for (const char c : typed) named += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "quaridex-base: " + named + ": matches " + std::to_string(words) + (words == 1 ? " word" : " words") + "\n";
}

class WordExpressions : public BuiltBaseTest {
 protected:
  void SetUp() override {
    BuiltBaseTest::SetUp();
    build(std::string(kSource));
  }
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

TEST_F(WordExpressions, FindListsTheUnionOfTheWordsAnExpressionMatchesWhole) {
  const ScannedText scan(kSource);
  struct Case {
    std::string first;
    char op;
    std::string second;
  };
  const std::vector<Case> cases = {
      {"/LOVE/", 0, ""},              // anchored: not BELOVED, LOVED or LOVER
      {"/lo[vw]e[ds]?/", 0, ""},      // a class and an optional letter, typed small
      {"/love|hate/", 0, ""},         // alternation, each side whole
      {"/hat(e|ed|es)/", 0, ""},      // not HATRED
      {"/.*ED/", 0, ""},              // a suffix
      {"/[a-z]{14}/", 0, ""},         // the listed form: LOVINGKINDNESSES is LOVINGKINDNESS
      {"/BE.*/", 0, ""},              // a prefix
      {"/lo.e./", '&', "/ha.*/"},     // AND of two expressions
      {"/lov.*/", '!', "/hat.*/"},    // NOT
      {"/hated?/", '|', "/lo.es?/"},  // OR
      {"/\\bLOVE\\b/", 0, ""},        // a backslash keeps its meaning
  };
  for (const Case& c : cases) {
    std::set<std::string> first_words, second_words;
    const std::vector<int> first = scan_lines(scan, c.first, first_words);
    const std::vector<int> second = c.op == 0 ? std::vector<int>{} : scan_lines(scan, c.second, second_words);
    const std::vector<int> expected = expected_lines(first, c.op, second);
    const std::string query = c.op == 0 ? c.first : c.first + ' ' + c.op + ' ' + c.second;
    ASSERT_FALSE(first_words.empty()) << query;
    int status = 0;
    std::string err;
    const std::vector<int> lines = found_lines(query, status, err);
    EXPECT_EQ(lines, expected) << query << ": " << err;
    EXPECT_EQ(status, expected.empty() ? 1 : 0) << query << ": " << err;
    EXPECT_NE(err.find(matches_note(c.first, first_words.size())), std::string::npos) << query << ": " << err;
    if (c.op != 0) {
      EXPECT_NE(err.find(matches_note(c.second, second_words.size())), std::string::npos) << query << ": " << err;
    }
    const testing::CommandOutcome count = testing::run_command(run_find_command, {name_, query, "--count"});
    EXPECT_EQ(count.out, std::to_string(expected.size()) + "\n") << query;
  }
}

TEST_F(WordExpressions, AnExpressionInAPhraseStandsForEachOfItsWordsAtItsPlace) {
  const ScannedText scan(kSource);
  // The text's words in a row, each with its line: a phrase runs from a line's end onto the
  // next line, but not across a line without words, which stands here as a line feed that
  // no word and none of the expressions below matches.
  std::vector<std::pair<std::string, int>> tokens;
  for (std::size_t l = 0; l < scan.lines.size(); ++l) {
    if (scan.lines[l].empty()) tokens.emplace_back("\n", static_cast<int>(l) + 1);
    for (const std::string& w : scan.lines[l]) tokens.emplace_back(w, static_cast<int>(l) + 1);
  }
  const std::vector<std::vector<std::string>> phrases = {
      {"/lo.e/", "THEE"},  {"THE", "/lover?s?/"},    {"/lo.*/", "/.*/"},  {"/lo.e[sd]/", "THE"}, {"/.*ED/", "THEM"},
      {"/LOVE/", "/i.*/"}, {"ME", "/be.*/", "LOVE"}, {"/loves?/", "THY"}, {"/hat.*/", "/a+/"},
  };
  for (const std::vector<std::string>& phrase : phrases) {
    std::vector<int> expected;
    std::map<std::string, std::set<std::string>> words;  // each expression's words over the text
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      bool follows = t + phrase.size() <= tokens.size();
      for (std::size_t i = 0; i < phrase.size() && follows; ++i) {
        const std::string& word = tokens[t + i].first;
        follows = phrase[i].front() == '/' ? std::regex_match(word, scan_expression(phrase[i])) : word == phrase[i];
      }
      if (follows) expected.push_back(tokens[t].second);
    }
    std::string query = "\"";
    std::string notes;
    for (const std::string& w : phrase) {
      query += (query.size() > 1 ? " " : "") + w;
      if (w.front() != '/') continue;
      std::set<std::string> matched;
      scan_lines(scan, w, matched);
      notes += matches_note(w, matched.size());
    }
    query += '"';
    int status = 0;
    std::string err;
    EXPECT_EQ(found_lines(query, status, err), expected) << query << ": " << err;
    EXPECT_EQ(status, expected.empty() ? 1 : 0) << query;
    for (const std::string& note : testing::lines_of(notes)) {
      EXPECT_NE(err.find(note + '\n'), std::string::npos) << query << ": " << err;
    }
  }
}

TEST_F(WordExpressions, WhatIsNotThereOrNotAnExpressionIsSaidByName) {
  struct Case {
    std::string query;
    int status;
    std::string err;
  };
  const std::string list = name_ + ".LST";
  const std::vector<Case> cases = {
      {"/lox/", 1, "quaridex-base: /lox/: no word of " + list + " matches\n"},
      {"/LOVINGKINDNESSES/", 1, "quaridex-base: /LOVINGKINDNESSES/: no word of " + list + " matches\n"},
      {"/lox/ & love", 1, "quaridex-base: /lox/: no word of " + list + " matches\n"},
      {"/LO[VE/", 2,
       "quaridex-base: /LO[VE/: not a regular expression: missing terminating ] for character class at offset 6\n"},
      {"love & /(ha/", 2, "quaridex-base: /(ha/: not a regular expression: missing closing parenthesis at offset 4\n"},
      {"/LOVE", 2, "quaridex-base: /LOVE: not a regular expression: no / closes it\n"},
      {"\"/lox/ thee\"", 1, "quaridex-base: /lox/: no word of " + list + " matches\n"},
      {"\"/lo[/ thee\"", 2,
       "quaridex-base: /lo[/: not a regular expression: missing terminating ] for character class at offset 4\n"},
      {"\"/love/ thee", 2,
       "quaridex-base: '\"/love/ thee': a query is WORD, or WORD1 &, |, ! or blank, WORD2; a word may be a PATTERN* "
       "or a \"phrase of words\"\n"},
      {"/a/ /b/ /c/", 2,
       "quaridex-base: '/a/ /b/ /c/': a query joins at most two words or phrases; '/c/' would be left over\n"},
  };
  for (const Case& c : cases) {
    const testing::CommandOutcome o = testing::run_command(run_find_command, {name_, c.query});
    EXPECT_EQ(o.status, c.status) << c.query;
    EXPECT_EQ(o.out, "") << c.query;
    EXPECT_EQ(o.err, c.err) << c.query;
  }
}

TEST_F(WordExpressions, AnExpressionThatBacktracksTooFarOnAWordIsRefusedByEveryCommand) {
  // ((A+)+)+ tries every way to cut the 14 A's the list holds for the 16 of the text; on the
  // 8 of AAAAAAAA it is done within the limit, as (A+)+ is on the 14.
  const std::string runaway = "/((a+)+)+(b|c)/";
  const std::string said = "quaridex-base: " + runaway +
                           ": at the word AAAAAAAAAAAAAA: match limit exceeded (the expression backtracks too far)\n";
  const std::vector<std::pair<testing::Command, std::vector<std::string>>> commands = {
      {run_find_command, {name_, runaway}},
      {run_find_command, {name_, "love & " + runaway, "--count"}},
      {run_find_command, {name_, "\"" + runaway + " love\""}},
      {run_words_command, {name_, runaway}},
      {run_words_command, {name_, runaway, "--json"}},
      {run_collocates_command, {name_, runaway}},
      {run_plot_command, {name_, runaway}},
  };
  for (const auto& [command, arguments] : commands) {
    const testing::CommandOutcome o = testing::run_command(command, arguments);
    EXPECT_EQ(o.status, 2) << arguments[1];
    EXPECT_EQ(o.out, "") << arguments[1];
    EXPECT_EQ(o.err, said) << arguments[1];
  }
  const testing::CommandOutcome within = testing::run_command(run_find_command, {name_, "/(a+)+(b|c)/", "--count"});
  EXPECT_EQ(within.status, 0) << within.err;
  EXPECT_EQ(within.out, "1\n");
  EXPECT_EQ(within.err, matches_note("/(a+)+(b|c)/", 1));
}

TEST_F(WordExpressions, WordsListsTheMatchedWordsWithTheirCounts) {
  const ScannedText scan(kSource);
  const std::regex expression = scan_expression("/lo.*|.*ed/");
  std::string expected;
  for (const auto& [word, count] : scan.word_counts()) {
    if (!std::regex_match(word, expression)) continue;
    std::string padded = word;
    padded.resize(14, ' ');
    char n[16];
    std::snprintf(n, sizeof n, " %6d\n", count);
    expected += padded + n;
  }
  const testing::CommandOutcome o = testing::run_command(run_words_command, {name_, "/lo.*|.*ed/"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, expected);
  const testing::CommandOutcome none = testing::run_command(run_words_command, {name_, "/lox/"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "quaridex-base: /lox/: no word of " + name_ + ".LST matches\n");
  const testing::CommandOutcome two = testing::run_command(run_words_command, {name_, "/lo.e/ /hate/"});
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.err, "quaridex-base: '/lo.e/ /hate/': a regular expression is one /EXPRESSION/ alone\n");
  const testing::CommandOutcome bad = testing::run_command(run_words_command, {name_, "/lo[/"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "quaridex-base: /lo[/: not a regular expression: missing terminating ] for character class at offset 4\n");
}

TEST_F(WordExpressions, APlotCountsEachExpressionAsTheScanDoes) {
  const ScannedText scan(kSource);
  const std::vector<std::string> queries = {"/lov.*/", "/hat.*/"};
  const testing::CommandOutcome plot =
      testing::run_command(run_plot_command, {name_, queries[0], queries[1], "--width", "40", "--ascii"});
  ASSERT_EQ(plot.status, 0) << plot.err;
  const std::vector<std::string> rows = testing::lines_of(plot.out);
  ASSERT_EQ(rows.size(), queries.size() + 1);
  std::string notes;
  for (std::size_t q = 0; q < queries.size(); ++q) {
    std::set<std::string> words;
    const std::vector<int> lines = scan_lines(scan, queries[q], words);
    notes += matches_note(queries[q], words.size());
    // The row's label, then its total.
    EXPECT_EQ(rows[q].substr(0, queries[q].size()), queries[q]) << rows[q];
    std::string total;
    std::istringstream fields(rows[q].substr(queries[q].size()));
    fields >> total;
    EXPECT_EQ(total, std::to_string(lines.size())) << queries[q] << ": " << rows[q];
  }
  EXPECT_EQ(plot.err, notes);
}

TEST_F(WordExpressions, ACollocatesNodeIsEveryWordTheExpressionMatches) {
  const ScannedText scan(kSource);
  const std::string node = "/lo.es?|lover/";
  const std::regex expression = scan_expression(node);
  // The text's words in a row across line ends: a node's span of one word either side.
  std::vector<std::string> tokens;
  for (const std::vector<std::string>& line : scan.lines) tokens.insert(tokens.end(), line.begin(), line.end());
  std::set<std::string> node_words;
  std::map<std::string, int> near;  // W: the node occurrences with W beside them
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    if (!std::regex_match(tokens[t], expression)) continue;
    node_words.insert(tokens[t]);
    std::set<std::string> beside;
    if (t > 0) beside.insert(tokens[t - 1]);
    if (t + 1 < tokens.size()) beside.insert(tokens[t + 1]);
    for (const std::string& w : beside) {
      if (!std::regex_match(w, expression)) ++near[w];
    }
  }
  const testing::CommandOutcome o =
      testing::run_command(run_collocates_command, {name_, node, "--span", "1L,1R", "--top", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, matches_note(node, node_words.size()));
  std::map<std::string, int> counted;
  const std::vector<std::string> rows = testing::lines_of(o.out);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::istringstream fields(rows[r]);
    std::string word;
    int count = 0;
    fields >> word >> count;
    counted[word] = count;
  }
  EXPECT_EQ(counted, near);
}

TEST(WordExpressionsOverVolumes, ASetCountsTheWordsOfEveryVolume) {
  testing::ScopedTempDir dir;
  const std::string text = testing::concordance_text(29, 52000);
  const std::string set = dir.file("V");
  ASSERT_EQ(testing::run_command(run_build_command, {"--volumes", "-q", dir.write("source.txt", text), set}).status, 0);
  const ScannedText scan(text);
  for (const std::string query : {"/l[aeiou].*d/", "/(god|king)s?/"}) {
    std::set<std::string> words;
    const std::vector<int> lines = scan_lines(scan, query, words);
    ASSERT_FALSE(lines.empty()) << query;
    for (const std::string jobs : {"1", "3"}) {
      const testing::CommandOutcome o =
          testing::run_command(run_find_command, {set + ".volumes", query, "--count", "--jobs", jobs});
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out, std::to_string(lines.size()) + "\n") << query;
      EXPECT_EQ(o.err, matches_note(query, words.size())) << query;
    }
  }
  // The words' counts summed over the volumes.
  const std::regex expression = scan_expression("/l[aeiou].*d/");
  std::string expected;
  for (const auto& [word, count] : scan.word_counts()) {
    if (std::regex_match(word, expression)) expected += word + ' ' + std::to_string(count) + '\n';
  }
  const testing::CommandOutcome o =
      testing::run_command(run_words_command, {set + ".volumes", "/l[aeiou].*d/", "--json", "--jobs", "3"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string listed;
  for (const std::string& row : testing::lines_of(o.out)) {
    const nlohmann::json j = nlohmann::json::parse(row);
    if (j.contains("word")) listed += j["word"].get<std::string>() + ' ' + std::to_string(j["count"].get<int>()) + '\n';
  }
  EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace quaridex::tools
