/*
 * Feeds typed query lines to parse_query and checks how they split into one or two words and an
 * operator. A result of 1 means the outputs hold a query, with a bare blank between two words read
 * as AND; 0 means the line was refused.
 */
#include "textbase/query_parser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quaridex::textbase {
namespace {

TEST(ParseQueryTest, TableOfLines) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  // Longer words are cut to 14 letters, the width of the word field in the list file, where words
  // are cut the same way.
  const std::string fourteen = twenty.substr(0, 14);
  struct Case {
    std::string line;
    int result;
    std::string word1, word2;
    QueryOperator op;
  } cases[] = {
      {"LIFE", 1, "LIFE", "", kOneWord},
      {"   LIFE   ", 1, "LIFE", "", kOneWord},
      {"LIFE FAMILY", 1, "LIFE", "FAMILY", kAnd},
      {"LIFE & FAMILY", 1, "LIFE", "FAMILY", kAnd},
      {"LIFE&FAMILY", 1, "LIFE", "FAMILY", kAnd},
      {"LIFE | HEALTH", 1, "LIFE", "HEALTH", kOr},
      {"LIFE|HEALTH", 1, "LIFE", "HEALTH", kOr},
      {"INSURANCE ! LIFE", 1, "INSURANCE", "LIFE", kNot},
      {"INSURANCE   !   LIFE", 1, "INSURANCE", "LIFE", kNot},
      {"LIFE FAMILY HEALTH", 1, "LIFE", "FAMILY", kAnd},
      {"LIFE & FAMILY ! HEALTH", 1, "LIFE", "FAMILY", kAnd},
      {"LIFE & FAMILY2", 1, "LIFE", "FAMILY", kAnd},  // nothing after word 2 is looked at
      {twenty, 1, fourteen, "", kOneWord},
      {twenty + " FAMILY", 1, fourteen, "FAMILY", kAnd},
      {"LIFE | " + twenty, 1, "LIFE", fourteen, kOr},
      {"LIFE &", 0, "", "", kOneWord},
      {"LIFE &   ", 0, "", "", kOneWord},
      {"LIFE & & FAMILY", 0, "", "", kOneWord},
      {"LIFE2", 0, "", "", kOneWord},
      {"LIFE-FAMILY", 0, "", "", kOneWord},
      {"LIFE life", 0, "", "", kOneWord},  // small letters are no letters
      {"LIFE \xC4", 0, "", "", kOneWord},
      {"& LIFE", 0, "", "", kOneWord},
      {"   ", 0, "", "", kOneWord},
      {"", 0, "", "", kOneWord},
      {"life", 0, "", "", kOneWord},
  };
  for (const Case& c : cases) {
    // The outputs start with values that no row expects, so one that parse_query leaves unassigned
    // fails the comparison.
    std::string word1 = "junk", word2 = "junk";
    QueryOperator op = 9;
    ASSERT_EQ(parse_query(c.line, word1, word2, op), c.result) << "'" << c.line << "'";
    // For a refused line the return value alone is compared; the words in those rows are not
    // looked at.
    if (c.result == 1) {
      EXPECT_EQ(word1, c.word1) << "'" << c.line << "'";
      EXPECT_EQ(word2, c.word2) << "'" << c.line << "'";
      EXPECT_EQ(op, c.op) << "'" << c.line << "'";
    }
  }
}

// The operator starts as kAnd and the line names OR, so kOneWord at the end can be neither the old
// value nor the one just parsed.
TEST(ParseQueryTest, ASecondWordMissingSetsTheOperatorBackToNone) {
  std::string word1, word2;
  QueryOperator op = kAnd;
  EXPECT_EQ(parse_query("LIFE |", word1, word2, op), 0);
  EXPECT_EQ(op, kOneWord);
}

}  // namespace
}  // namespace quaridex::textbase
