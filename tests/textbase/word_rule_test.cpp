/*
 * Checks the rules that split text into words: which bytes are letters, how they fold to capitals,
 * where a word starts and ends, and how its key is cut. The byte tests run through all 256 values
 * and compare the functions with ranges written out here. The word loop tests turn a walk into a
 * string of starts and lengths, then check that counting, lookup by number and the start and end
 * functions agree with that walk.
 */
#include "textbase/word_rule.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quaridex::textbase {
namespace {

TEST(WordRuleTest, LettersAreExactlyTheFiftyTwoOfAToZInBothCases) {
  int letters = 0;
  // The counter is an int because a char could not reach 256. The expected values are worked out
  // from b, since a char holding a byte above 127 may be negative.
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    EXPECT_EQ(is_letter(c), letter) << "byte " << b;
    EXPECT_EQ(is_capital(c), b >= 'A' && b <= 'Z') << "byte " << b;
    letters += is_letter(c) ? 1 : 0;
    // The fold moves only small letters, and the table agrees with the fold.
    const char folded = b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : c;
    EXPECT_EQ(to_capital(c), folded) << "byte " << b;
    // The table holds the capital for a letter and NUL for any other byte, unlike to_capital,
    // which returns a non-letter unchanged.
    EXPECT_EQ(kLetterCapitals[static_cast<std::size_t>(b)], letter ? folded : '\0') << "byte " << b;
  }
  EXPECT_EQ(letters, 52);
}

TEST(WordRuleTest, WordsAreRunsOfLettersKeyedByFourteenCapitals) {
  // The literal with \x84 is split in two because a hex escape takes in all the hex digits after
  // it, and c and d would count as such.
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
    // The search may begin between words: from 7 in "  Hello, world" it passes the comma and the
    // blank and stops at 9, and the word ends at 14. With no letter left, both calls give the
    // text's size.
    const std::size_t start = word_start(text, c.from);
    EXPECT_EQ(start, c.start) << "'" << c.text << "' from " << c.from;
    EXPECT_EQ(word_end(text, start), c.end) << "'" << c.text << "' from " << c.from;
  }
  EXPECT_EQ(word_key("Counterrevolutionary"), "COUNTERREVOLUT");
  EXPECT_EQ(word_key("life"), "LIFE");
  EXPECT_EQ(static_cast<int>(word_key(std::string(40, 'q')).size()), kKeyLetters);
  EXPECT_EQ(to_capitals("Life & family 1a"), "LIFE & FAMILY 1A");
}

// The words for_each_word gives, as "start+length" each, blank-separated.
std::string walked(std::string_view text) {
  std::string out;
  // This visitor returns nothing, so the walk runs to the end of the text.
  for_each_word(text, [&out](std::size_t start, std::size_t length) {
    if (!out.empty()) out += ' ';
    out += std::to_string(start) + "+" + std::to_string(length);
  });
  return out;
}

TEST(WordLoopTest, GivesEachWordsStartAndLengthByTheRule) {
  // A line's 72 characters, its last word cut by the field's end.
  const std::string field = std::string(66, ' ') + "abcdef";
  // The text runs on for 76 characters, but the row passes only the first 72, so the word at 66
  // must come out 6 long, not 10.
  const std::string cut_field = field + "ghij";
  struct Case {
    const char* name;
    std::string text;
    const char* words;
  } cases[] = {
      {"no text", "", ""},
      {"no letters", " ,.;'0123\t", ""},
      {"one letter", "a", "0+1"},
      {"words at the line's start and end", "Life is good", "0+4 5+2 8+4"},
      {"blanks around", "  Life  ", "2+4"},
      {"digits split a word", "A4B 1999 x2", "0+1 2+1 9+1"},
      {"the apostrophe splits a word", "don't o'clock", "0+3 4+1 6+1 8+5"},
      {"bytes above 127 split a word", "caf\x82s \xFFz\x80", "0+3 4+1 7+1"},
      {"tabs and control bytes split a word",
       "a\tb\x01"
       "c\rd",
       "0+1 2+1 4+1 6+1"},
      {"a NUL splits a word", std::string("ab\0cd", 5), "0+2 3+2"},
      {"a word cut by the field's end", cut_field.substr(0, 72), "66+6"},
      {"the field's last letter alone", std::string(71, '.') + "q", "71+1"},
      {"a word of more than 14 letters keeps its length", "Counterrevolutionary!", "0+20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(walked(c.text), c.words) << c.name;
    // The count, and each word by its number, agree with the walk.
    int count = 0;
    for_each_word(c.text, [&](std::size_t start, std::size_t length) {
      ++count;
      // The count was raised first, so numbers start at 1. In "A4B 1999 x2" word 3 is 9+1, and
      // asking for word 4 gives the text's size, 11, with length 0.
      const WordPlace place = nth_word(c.text, count);
      EXPECT_EQ(place.start, start) << c.name << ", word " << count;
      EXPECT_EQ(place.length, length) << c.name << ", word " << count;
      EXPECT_EQ(word_end(c.text, word_start(c.text, start)), start + length) << c.name;
    });
    EXPECT_EQ(word_count(c.text), count) << c.name;
    // Past the last word: the text's end, no letters.
    const WordPlace past = nth_word(c.text, count + 1);
    EXPECT_EQ(past.start, c.text.size()) << c.name;
    EXPECT_EQ(past.length, 0u) << c.name;
  }
  // Ties the 72 written out in these rows to the constant, so a change of field width shows up
  // here.
  EXPECT_EQ(field.size(), static_cast<std::size_t>(kTextCharacters));
}

TEST(WordLoopTest, WordNumberZeroOrBelowIsTheFirstAndAFalseVisitStops) {
  for (const int number : {-3, 0, 1}) {
    const WordPlace first = nth_word("  to be", number);
    EXPECT_EQ(first.start, 2u) << number;
    EXPECT_EQ(first.length, 2u) << number;
  }
  EXPECT_EQ(nth_word("", 0).start, 0u);
  std::string seen;
  // Each visit adds four characters, so the size is 4 after "one" and 8 after "two"; 8 < 8 is
  // false and the walk ends there.
  for_each_word("one two three four", [&seen](std::size_t start, std::size_t length) {
    seen += std::to_string(start) + "+" + std::to_string(length) + ";";
    return seen.size() < 8;  // stops after the second word
  });
  EXPECT_EQ(seen, "0+3;4+3;");
}

TEST(WordLoopTest, KnownLettersFoldAsTheCapitalFoldDoes) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    EXPECT_EQ(is_letter_byte(c), is_letter(c)) << "byte " << b;
    // letter_capital is compared for letters only; nothing is expected of it for other bytes, so
    // callers need to know they hold a letter.
    if (is_letter(c)) {
      EXPECT_EQ(letter_capital(c), to_capital(c)) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace quaridex::textbase
