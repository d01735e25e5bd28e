#pragma once
// A model of a source text for the concordance commands' tests, made by scanning the text
// itself: its lines (the tests' sources keep every line within 72 characters, so that the
// base's lines are the source's lines) and each line's words in capitals, cut to 14 letters.
// It shares no code with the builder, the index or the page builder.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::testing {

struct ScannedText {
  std::vector<std::vector<std::string>> lines;  // lines[0] is line 1

  explicit ScannedText(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    const auto end_word = [&] {
      if (!word.empty()) words.push_back(word.substr(0, 14));
      word.clear();
    };
    for (const char c : text) {
      if (c == '\n') {
        end_word();
        lines.push_back(words);
        words.clear();
      } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        word += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
      } else {
        end_word();
      }
    }
    end_word();
    if (!words.empty()) lines.push_back(words);
  }

  int line_count() const { return static_cast<int>(lines.size()); }

  // The lines (from 1) of every occurrence of `word`, in text order.
  std::vector<int> occurrences(const std::string& word) const {
    std::vector<int> found;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      for (const std::string& w : lines[l]) {
        if (w == word) found.push_back(static_cast<int>(l) + 1);
      }
    }
    return found;
  }

  bool on_line(const std::string& word, int line) const {
    if (line < 1 || line > line_count()) return false;
    for (const std::string& w : lines[static_cast<std::size_t>(line) - 1]) {
      if (w == word) return true;
    }
    return false;
  }

  // The occurrences of `a` with an occurrence of `b` at most 2 lines away.
  int within_two_lines(const std::string& a, const std::string& b) const {
    int count = 0;
    for (const int line : occurrences(a)) {
      bool near = false;
      for (int l = line - 2; l <= line + 2; ++l) near = near || on_line(b, l);
      count += near ? 1 : 0;
    }
    return count;
  }

  // Every word and its occurrences.
  std::map<std::string, int> word_counts() const {
    std::map<std::string, int> counts;
    for (const auto& line : lines) {
      for (const std::string& w : line) ++counts[w];
    }
    return counts;
  }
};

// A seeded text of `lines` lines of up to 9 words from a vocabulary of skewed frequencies,
// each line within 72 characters, now and then an empty line.
inline std::string concordance_text(unsigned seed, int lines) {
  static constexpr const char* kWords[] = {"the",    "lord",  "god",   "and",   "of",
                                           "people", "land",  "king",  "day",   "house",
                                           "son",    "word",  "light", "water", "counterrevolutionary",
                                           "a",      "zebra", "stone", "night", "bread"};
  std::mt19937 random(seed);
  std::string text;
  for (int n = 0; n < lines; ++n) {
    const auto words = random() % 10;
    std::string line;
    for (std::uint_fast32_t w = 0; w < words; ++w) {
      const auto a = random() % std::size(kWords);
      const auto b = random() % std::size(kWords);
      const std::string word = kWords[std::min(a, b)];
      if (line.size() + word.size() + 2 > 72) break;
      if (!line.empty()) line += random() % 5 == 0 ? ", " : " ";
      line += word;
    }
    text += line + '\n';
  }
  return text;
}

}  // namespace quaridex::testing
