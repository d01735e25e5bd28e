#pragma once
// A seeded text with natural word frequencies: a few very frequent words and a long tail
// (the word of rank r drawn with weight 1/r), in lines of at most 72 characters, so that
// quaridex-base keeps every line as it is. The same seed gives the same text everywhere:
// the draws use the Mersenne twister's raw output only.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::bench {

// The most frequent words come first; rank 1 and rank 3 are the two "frequent words" that
// the benchmarks and bench/compare.sh query.
inline constexpr std::array<std::string_view, 24> kCommonWords{
    "the", "of", "and", "to",  "in", "is",   "that", "for", "it",  "as",   "was", "with",
    "be",  "by", "on",  "not", "he", "this", "are",  "or",  "his", "from", "at",  "which"};

inline constexpr int kVocabulary = 30000;
// A maximal base: close to the 99,999 records the index can number.
inline constexpr int kMaximalOccurrences = 99990;
inline constexpr std::uint32_t kSeed = 19890101;

// The word of rank r (from 1): a common word, or one made of syllables from the rank, some
// of them longer than 14 letters.
inline std::string vocabulary_word(int rank) {
  if (rank <= static_cast<int>(kCommonWords.size()))
    return std::string(kCommonWords[static_cast<std::size_t>(rank - 1)]);
  static constexpr std::array<std::string_view, 20> kSyllables{"ka",  "lo",  "mer", "tin", "sa",  "ve",  "ro",
                                                               "dun", "pe",  "li",  "zor", "ba",  "qui", "te",
                                                               "fa",  "nos", "gri", "hu",  "wel", "ja"};
  std::string word;
  for (int n = rank; n > 0; n /= 20) word += kSyllables[static_cast<std::size_t>(n % 20)];
  if (rank % 97 == 0) word += "ification";  // now and then a word beyond 14 letters
  return word;
}

// The text: words drawn until `occurrences` of them are placed, as lines of 4 to 12 words,
// now and then a comma or a full stop after a word and a capital after a full stop.
inline std::string generate_text(int occurrences = kMaximalOccurrences, std::uint32_t seed = kSeed) {
  std::vector<double> cumulative(kVocabulary);
  double sum = 0;
  for (int r = 1; r <= kVocabulary; ++r) cumulative[static_cast<std::size_t>(r - 1)] = sum += 1.0 / r;
  std::vector<std::string> words(kVocabulary);
  for (int r = 1; r <= kVocabulary; ++r) words[static_cast<std::size_t>(r - 1)] = vocabulary_word(r);

  std::mt19937 random(seed);
  const auto uniform = [&] { return static_cast<double>(random() >> 8) / 16777216.0; };
  std::string text;
  std::string line;
  int placed = 0;
  int words_in_line = 0;
  int line_target = 8;
  bool capital = true;
  while (placed < occurrences) {
    const double u = uniform() * sum;
    const auto rank = std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin();
    std::string word = words[static_cast<std::size_t>(std::min<std::ptrdiff_t>(rank, kVocabulary - 1))];
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    const std::uint32_t mark = random() % 16;
    capital = mark == 0;
    if (mark == 0) word += '.';
    if (mark == 1) word += ',';
    if (!line.empty() && (line.size() + 1 + word.size() > 72 || words_in_line >= line_target)) {
      text += line;
      text += '\n';
      line.clear();
      words_in_line = 0;
      line_target = 4 + static_cast<int>(random() % 9);
    }
    if (!line.empty()) line += ' ';
    line += word;
    ++words_in_line;
    ++placed;
  }
  if (!line.empty()) text += line + '\n';
  return text;
}

}  // namespace quaridex::bench
