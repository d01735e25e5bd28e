#pragma once
// The one writer of text bases for tests of every layer, byte for byte from the layout
// constants, and the damage helpers that break a file in one named way. It shares no code
// with quaridex-base or with the reader: the tests check the program against bytes they
// laid out themselves.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::testing {

// One slot: four prefix bytes, the text blank-padded (or cut) to 72 characters, CR LF.
inline std::string text_slot(std::string_view text) {
  std::string slot(textbase::kTextPrefixBytes, ' ');
  std::string body(text.substr(0, textbase::kTextCharacters));
  body.resize(textbase::kTextCharacters, ' ');
  return slot + body + "\r\n";
}

inline std::string text_file(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += text_slot(line);
  return bytes;
}

// One word entry: the word blank-padded to 14, four gap bytes, the chain head in 5 columns.
inline std::string word_entry(std::string_view word, int chain_head) {
  char head[16];  // a head too large for the field shows whole
  std::snprintf(head, sizeof head, "%5d", chain_head);
  std::string entry(word.substr(0, textbase::kWordFieldBytes));
  entry.resize(textbase::kWordFieldBytes, ' ');
  return entry + std::string(textbase::kWordGapBytes, ' ') + head;
}

// One occurrence record: three unused columns, line, word number, next record.
inline std::string occurrence_record(int line, int word, int next) {
  char record[textbase::kOccurrenceBytes + 1];
  std::snprintf(record, sizeof record, "   %5d%2d%5d", line, word, next);
  return record;
}

// An occurrence as a test lays it out: its line, its word number and its next record.
struct Occurrence {
  int line;
  int word;
  int next;
};

inline std::string index_file(const std::vector<Occurrence>& records) {
  std::string bytes;
  for (const Occurrence& r : records) bytes += occurrence_record(r.line, r.word, r.next);
  return bytes;
}

// The three files of a base made from plain lines the plain way: words are runs of A-Z and
// a-z, listed in capitals cut to 14 letters, sorted bytewise; records in text order, each
// word's chain in ascending line order.
struct BaseFiles {
  std::string text;
  std::string list;
  std::string index;
};

inline BaseFiles make_base(const std::vector<std::string>& lines) {
  std::map<std::string, std::vector<int>> chains;  // key -> record numbers, in text order
  std::vector<Occurrence> records;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string line = lines[n].substr(0, textbase::kTextCharacters);
    int word_number = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (!std::isalpha(static_cast<unsigned char>(line[i])) || static_cast<unsigned char>(line[i]) > 127) {
        ++i;
        continue;
      }
      std::string key;
      while (i < line.size() && static_cast<unsigned char>(line[i]) < 128 &&
             std::isalpha(static_cast<unsigned char>(line[i]))) {
        if (key.size() < textbase::kWordFieldBytes)
          key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(line[i]))));
        ++i;
      }
      ++word_number;
      records.push_back({static_cast<int>(n) + 1, word_number, 0});
      chains[key].push_back(static_cast<int>(records.size()));
    }
  }
  BaseFiles files;
  files.text = text_file(lines);
  for (const auto& [key, chain] : chains) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) records[chain[i] - 1].next = chain[i + 1];
    files.list += word_entry(key, chain.front());
  }
  files.index = index_file(records);
  return files;
}

// Damage, each named for what it does to the bytes of a file.
inline std::string truncate_by(std::string bytes, std::size_t count) {
  bytes.resize(bytes.size() > count ? bytes.size() - count : 0);
  return bytes;
}
inline std::string drop_final_crlf(std::string bytes) {
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) bytes.resize(bytes.size() - 2);
  return bytes;
}
inline std::string put_ctrl_z_at(std::string bytes, std::size_t offset) {
  if (offset < bytes.size()) bytes[offset] = textbase::kCtrlZ;
  return bytes;
}
inline std::string put_at(std::string bytes, std::size_t offset, std::string_view piece) {
  if (offset + piece.size() > bytes.size()) bytes.resize(offset + piece.size(), ' ');
  bytes.replace(offset, piece.size(), piece);
  return bytes;
}

// Writes the three files as NAME.TXT, NAME.LST and NAME.IDX in `dir` and opens them into
// `base`; true when all three opened.
inline bool install_base(textbase::TextBase& base, const quaridex::testing::ScopedTempDir& dir, const BaseFiles& files,
                         std::string_view name = "BASE") {
  const std::string stem(name);
  dir.write(stem + ".TXT", files.text);
  dir.write(stem + ".LST", files.list);
  dir.write(stem + ".IDX", files.index);
  return textbase::open_text_base_named(base, dir.file(stem)) == 1;
}

// A base laid out the other way a sound base may be: the records grouped word by word in the
// order of the list, each chain in the order of the text, so that a test can name the nth
// record of a word and damage it.
class BaseBytes {
 public:
  explicit BaseBytes(const std::vector<std::string>& lines) {
    // word -> its occurrences; std::map sorts the words bytewise, as the list is sorted (a
    // shorter word before a longer one that it begins, as its padding blanks sort).
    std::map<std::string, std::vector<Occurrence>> words;
    for (std::size_t n = 0; n < lines.size(); ++n) {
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
        words[word.substr(0, textbase::kWordFieldBytes)].push_back({static_cast<int>(n + 1), ++number, 0});
      }
    }
    text_ = text_file(lines);
    std::vector<Occurrence> records;
    for (auto& [word, places] : words) {
      const int head = static_cast<int>(records.size()) + 1;
      chains_[word] = head;
      entries_[word] = static_cast<int>(entries_.size()) + 1;
      list_ += word_entry(word, head);
      for (std::size_t i = 0; i < places.size(); ++i) {
        places[i].next = i + 1 < places.size() ? head + static_cast<int>(i) + 1 : 0;
        records.push_back(places[i]);
      }
    }
    index_ = index_file(records);
  }

  const std::string& text() const { return text_; }
  const std::string& list() const { return list_; }
  const std::string& index() const { return index_; }
  int records() const { return static_cast<int>(index_.size()) / textbase::kOccurrenceBytes; }

  // The record number of the `nth` (from 1) occurrence of `word` (in capitals).
  int record_of(std::string_view word, int nth) const { return chains_.at(std::string(word)) + nth - 1; }

  // Makes the `nth` occurrence of `word` point on to record `next`.
  void set_next_record(std::string_view word, int nth, int next) {
    const int record = record_of(word, nth);
    const auto at = static_cast<std::size_t>((record - 1) * textbase::kOccurrenceBytes);
    const std::string old = index_.substr(at, textbase::kOccurrenceBytes);
    index_.replace(at, textbase::kOccurrenceBytes,
                   old.substr(0, textbase::kNextRecordColumn - 1) +
                       occurrence_record(0, 0, next).substr(textbase::kNextRecordColumn - 1));
  }
  // Makes the word list name record `head` as the start of `word`'s chain.
  void set_chain_head(std::string_view word, int head) {
    const auto at = static_cast<std::size_t>((entries_.at(std::string(word)) - 1) * textbase::kWordEntryBytes);
    list_.replace(at, textbase::kWordEntryBytes, word_entry(word, head));
  }
  // Cuts the last `bytes` bytes off the index.
  void truncate_index_by(std::size_t bytes) { index_ = truncate_by(index_, bytes); }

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
