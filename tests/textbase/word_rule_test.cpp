/*
 * Checks the letter tests, the capital fold, the word boundaries and the word key. One test
 * compares the helpers and the table over the 256 byte values; the other passes the start found by
 * word_start on to word_end, so a wrong start spoils both results.
 */
#include "textbase/word_rule.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quaridex::textbase {
namespace {

TEST(WordRuleTest, LettersAreExactlyTheFiftyTwoOfAToZInBothCases) {
  int letters = 0;
  for (int b = 0; b < 256; ++b) {
    // Where char is signed, bytes from 128 up turn negative here, so the helpers are asked about
    // those too.
    const auto c = static_cast<char>(b);
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    EXPECT_EQ(is_letter(c), letter) << "byte " << b;
    EXPECT_EQ(is_capital(c), b >= 'A' && b <= 'Z') << "byte " << b;
    letters += is_letter(c) ? 1 : 0;
    // The fold moves only small letters, and the table agrees with the fold.
    const char folded = b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : c;
    EXPECT_EQ(to_capital(c), folded) << "byte " << b;
    // Indexed by b, not c: a negative c would become a huge index.
    EXPECT_EQ(kLetterCapitals[static_cast<std::size_t>(b)], letter ? folded : '\0') << "byte " << b;
  }
  EXPECT_EQ(letters, 52);
}

TEST(WordRuleTest, WordsAreRunsOfLettersKeyedByFourteenCapitals) {
  // The literal with \x84 is split because c and d are hex digits and would join the escape.
  struct Case {
    const char* text;
    std::size_t from;
    std::size_t start, end;
  } cases[] = {
      {"  Hello, world", 0, 2, 7},
      {"  Hello, world", 7, 9, 14},
      {"don't", 3, 4, 5},  // the apostrophe ends a word
      {"A4B", 1, 2, 3},    // so does a digit
      {"ab\x84"
       "cd",
       2, 3, 5},         // and a byte above 127
      {"...", 0, 3, 3},  // no word: the end
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string_view text(c.text);
    const std::size_t start = word_start(text, c.from);
    EXPECT_EQ(start, c.start) << "'" << c.text << "' from " << c.from;
    EXPECT_EQ(word_end(text, start), c.end) << "'" << c.text << "' from " << c.from;
  }
  // Twenty letters cut to the first fourteen.
  EXPECT_EQ(word_key("Counterrevolutionary"), "COUNTERREVOLUT");
  EXPECT_EQ(word_key("life"), "LIFE");
  EXPECT_EQ(static_cast<int>(word_key(std::string(40, 'q')).size()), kKeyLetters);
  EXPECT_EQ(to_capitals("Life & family 1a"), "LIFE & FAMILY 1A");
}

}  // namespace
}  // namespace quaridex::textbase
