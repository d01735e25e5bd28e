#pragma once
// Small text bases written byte for byte: the text in 78-byte slots, every run of letters of
// it indexed, the word list sorted bytewise and the occurrence records grouped word by word
// in the order of the list, each chain in the order of the text. Helpers named for the
// damage they do make broken indexes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::testing {

namespace fmt = textbase;

// One line's slot: 4 prefix bytes, the text blank-padded to 72, CR LF.
inline std::string text_slot(std::string_view text) {
  EXPECT_LE(text.size(), static_cast<std::size_t>(fmt::kTextCharacters)) << "line too long: " << text;
  std::string slot(fmt::kTextPrefixBytes, ' ');
  slot += text.substr(0, fmt::kTextCharacters);
  slot.resize(fmt::kTextPrefixBytes + fmt::kTextCharacters, ' ');
  slot += "\r\n";
  return slot;
}

// A number right-aligned in a blank-padded field of `width`.
inline std::string number_field(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%*d", width, value);
  return buffer;
}

inline std::string word_entry(std::string_view word, int chain_head) {
  std::string entry(word.substr(0, fmt::kWordFieldBytes));
  entry.resize(fmt::kWordFieldBytes, ' ');
  entry += std::string(fmt::kWordGapBytes, ' ');
  entry += number_field(chain_head, fmt::kChainHeadBytes);
  return entry;
}

inline std::string occurrence_record(int line, int word_number, int next) {
  return std::string(fmt::kUnusedWidth, ' ') + number_field(line, fmt::kLineNumberWidth) +
         number_field(word_number, fmt::kWordNumberWidth) + number_field(next, fmt::kNextRecordWidth);
}

class BaseBytes {
 public:
  explicit BaseBytes(const std::vector<std::string>& lines) {
    // word (blank-padded, so that the map sorts like the list) -> its (line, word number)s
    std::map<std::string, std::vector<std::pair<int, int>>> words;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      text_ += text_slot(lines[n]);
      const std::string& line = lines[n];
      int number = 0;
      for (std::size_t i = 0; i < line.size();) {
        if (!std::isalpha(static_cast<unsigned char>(line[i]))) {
          ++i;
          continue;
        }
        std::string word;
        while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) {
          word += static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
          ++i;
        }
        word.resize(fmt::kWordFieldBytes, ' ');
        words[word].emplace_back(static_cast<int>(n + 1), ++number);
      }
    }
    int record = 0;
    for (const auto& [word, places] : words) {
      const int head = record + 1;
      std::string trimmed = word.substr(0, word.find(' '));
      chains_[trimmed] = head;
      entries_[trimmed] = static_cast<int>(entries_.size()) + 1;
      list_ += word_entry(word, head);
      for (std::size_t i = 0; i < places.size(); ++i) {
        ++record;
        const int next = i + 1 < places.size() ? record + 1 : 0;
        index_ += occurrence_record(places[i].first, places[i].second, next);
      }
    }
  }

  const std::string& text() const { return text_; }
  const std::string& list() const { return list_; }
  const std::string& index() const { return index_; }
  int records() const { return static_cast<int>(index_.size()) / fmt::kOccurrenceBytes; }

  // The record number of the `nth` (from 1) occurrence of `word` (in capitals).
  int record_of(std::string_view word, int nth) const { return chains_.at(std::string(word)) + nth - 1; }

  // Makes the `nth` occurrence of `word` point on to record `next`.
  void set_next_record(std::string_view word, int nth, int next) {
    const auto at = static_cast<std::size_t>((record_of(word, nth) - 1) * fmt::kOccurrenceBytes +
                                             fmt::kNextRecordColumn - 1);
    index_.replace(at, fmt::kNextRecordWidth, number_field(next, fmt::kNextRecordWidth));
  }
  // Makes the word list name record `head` as the start of `word`'s chain.
  void set_chain_head(std::string_view word, int head) {
    const auto at = static_cast<std::size_t>((entries_.at(std::string(word)) - 1) * fmt::kWordEntryBytes +
                                             fmt::kWordFieldBytes + fmt::kWordGapBytes);
    list_.replace(at, fmt::kChainHeadBytes, number_field(head, fmt::kChainHeadBytes));
  }
  // Cuts the last `bytes` bytes off the index.
  void truncate_index_by(std::size_t bytes) { index_.resize(index_.size() - bytes); }

  // Writes NAME.TXT, NAME.LST and NAME.IDX into `dir`; returns the path of NAME.
  std::string write(const ScopedTempDir& dir, std::string_view name) const {
    const std::string base(name);
    dir.write(base + ".TXT", text_);
    dir.write(base + ".LST", list_);
    dir.write(base + ".IDX", index_);
    return dir.file(base);
  }

 private:
  std::string text_;
  std::string list_;
  std::string index_;
  std::map<std::string, int> chains_;   // word -> its first record
  std::map<std::string, int> entries_;  // word -> its entry in the list
};

}  // namespace quaridex::testing
