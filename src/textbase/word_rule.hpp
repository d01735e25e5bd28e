#pragma once
// What a word is, for the builder, the checker, the excerpts and the queries alike: a run of
// the letters A-Z and a-z, listed by its first 14 letters in capitals. Every other byte
// separates words: blanks, digits, the apostrophe of "don't", every byte above 127.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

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

// Where the first word of `text` at or after `from` begins; text.size() when there is none.
constexpr std::size_t word_start(std::string_view text, std::size_t from) {
  while (from < text.size() && !is_letter(text[from])) ++from;
  return from;
}

// One past the last letter of the word that begins at `start`.
constexpr std::size_t word_end(std::string_view text, std::size_t start) {
  while (start < text.size() && is_letter(text[start])) ++start;
  return start;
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
