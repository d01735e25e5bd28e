#pragma once
// What a word is, for the builder, the checker, the excerpts and the queries alike: a run of
// the letters A-Z and a-z, listed by its first 14 letters in capitals. Every other byte
// separates words: blanks, digits, the apostrophe of "don't", every byte above 127.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

// A word's key holds its first 14 letters, the width of the word list's word field.
inline constexpr int kKeyLetters = kWordFieldBytes;

constexpr bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_letter(char c) { return is_capital(c) || (c >= 'a' && c <= 'z'); }

// The capital-letter fold: a-z become A-Z, every other byte stays as it is.
constexpr char to_capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The capital of each letter byte and 0 for every other byte, for loops that test and fold
// a byte at once.
inline constexpr std::array<char, 256> kLetterCapitals = [] {
  std::array<char, 256> capitals{};
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    capitals[static_cast<std::size_t>(b)] = is_letter(c) ? to_capital(c) : '\0';
  }
  return capitals;
}();

// The capital of a byte known to be a letter: the fold without its test, for the builder's
// keys, whose letters the word loop has tested already.
constexpr char letter_capital(char letter) { return static_cast<char>(letter & ~0x20); }

// The word walks below test a byte by one look in the table, the fewest instructions a
// byte: they are the inner loops of the build and of every count of a line's words.
constexpr bool is_letter_byte(char c) { return kLetterCapitals[static_cast<unsigned char>(c)] != '\0'; }

// Where the first word of `text` at or after `from` begins; text.size() when there is none.
constexpr std::size_t word_start(std::string_view text, std::size_t from) {
  while (from < text.size() && !is_letter_byte(text[from])) ++from;
  return from;
}

// One past the last letter of the word that begins at `start`.
constexpr std::size_t word_end(std::string_view text, std::size_t start) {
  while (start < text.size() && is_letter_byte(text[start])) ++start;
  return start;
}

// A word of a line: the place of its first letter (from 0) and its number of letters.
struct WordPlace {
  std::size_t start = 0;
  std::size_t length = 0;
};

// The one walk over a line's words, in order: `visit(start, length)` for each, by the rule
// above. Every part of the system that numbers, counts or keys words walks them here, so
// the builder's word numbers, the excerpts' columns and the statistics' counts cannot part.
// A `visit` that returns bool ends the walk by returning false.
template <typename Visit>
constexpr void for_each_word(std::string_view text, Visit&& visit) {
  for (std::size_t start = word_start(text, 0); start < text.size();) {
    const std::size_t end = word_end(text, start);
    if constexpr (std::is_same_v<decltype(visit(start, end - start)), bool>) {
      if (!visit(start, end - start)) return;
    } else {
      visit(start, end - start);
    }
    start = word_start(text, end);
  }
}

// The number of words of `text`.
constexpr int word_count(std::string_view text) {
  int count = 0;
  for_each_word(text, [&count](std::size_t, std::size_t) { ++count; });
  return count;
}

// The `number`-th word of `text` (from 1; 0 or below is the first). Where the text has fewer
// words, its start is text.size() and its length 0.
constexpr WordPlace nth_word(std::string_view text, int number) {
  WordPlace found{text.size(), 0};
  int seen = 0;
  for_each_word(text, [&](std::size_t start, std::size_t length) {
    if (++seen < number) return true;
    found = {start, length};
    return false;
  });
  return found;
}

// The key of a run of letters: folded to capitals and cut to kKeyLetters.
inline std::string word_key(std::string_view letters) {
  std::string key;
  for (const char c : letters.substr(0, static_cast<std::size_t>(kKeyLetters))) key += to_capital(c);
  return key;
}

// `text` with every letter folded to its capital.
inline std::string to_capitals(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = to_capital(c);
  return folded;
}

}  // namespace quaridex::textbase
