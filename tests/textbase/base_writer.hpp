#pragma once
// A small writer of text bases for tests, byte for byte from the layout constants, and the
// damage helpers that break a file in one named way. It shares no code with quaridex-base:
// the tests check the reader against bytes they laid out themselves.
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

namespace quaridex::textbase::testing {

// One slot: four prefix bytes, the text blank-padded (or cut) to 72 characters, CR LF.
inline std::string text_slot(std::string_view text) {
  std::string slot(kTextPrefixBytes, ' ');
  std::string body(text.substr(0, kTextCharacters));
  body.resize(kTextCharacters, ' ');
  return slot + body + "\r\n";
}

inline std::string text_file(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += text_slot(line);
  return bytes;
}

// One word entry: the word blank-padded to 14, four gap bytes, the chain head in 5 columns.
inline std::string word_entry(std::string_view word, int chain_head) {
  char head[kChainHeadBytes + 1];
  std::snprintf(head, sizeof head, "%5d", chain_head);
  std::string entry(word.substr(0, kWordFieldBytes));
  entry.resize(kWordFieldBytes, ' ');
  return entry + std::string(kWordGapBytes, ' ') + head;
}

// One occurrence record: three unused columns, line, word number, next record.
inline std::string occurrence_record(int line, int word, int next) {
  char record[kOccurrenceBytes + 1];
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
    const std::string line = lines[n].substr(0, kTextCharacters);
    int word_number = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (!std::isalpha(static_cast<unsigned char>(line[i])) || static_cast<unsigned char>(line[i]) > 127) {
        ++i;
        continue;
      }
      std::string key;
      while (i < line.size() && static_cast<unsigned char>(line[i]) < 128 && std::isalpha(static_cast<unsigned char>(line[i]))) {
        if (key.size() < kWordFieldBytes) key.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(line[i]))));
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
  if (offset < bytes.size()) bytes[offset] = kCtrlZ;
  return bytes;
}
inline std::string put_at(std::string bytes, std::size_t offset, std::string_view piece) {
  if (offset + piece.size() > bytes.size()) bytes.resize(offset + piece.size(), ' ');
  bytes.replace(offset, piece.size(), piece);
  return bytes;
}

// Writes the three files as NAME.TXT, NAME.LST and NAME.IDX in `dir` and opens them as
// the text base; true when all three opened.
inline bool install_base(const quaridex::testing::ScopedTempDir& dir, const BaseFiles& files,
                         std::string_view name = "BASE") {
  const std::string stem(name);
  dir.write(stem + ".TXT", files.text);
  dir.write(stem + ".LST", files.list);
  dir.write(stem + ".IDX", files.index);
  return open_text_base_named(dir.file(stem)) == 1;
}

}  // namespace quaridex::textbase::testing
