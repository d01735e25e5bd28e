#pragma once
// The source a base was built from, read back for find --source, so that a row shows the
// line as its source has it, accents as written. The file its map names is read only when
// it is the very file the base was built from (its size and the hash of its bytes), so a
// map can never make find print some other file; its lines are shown as UTF-8, read in the
// encoding the build read them in.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/base/source_map.hpp"
#include "tools/output/rows.hpp"

namespace quaridex::tools {

class SourceLines {
 public:
  // Reads the source `facts` describes. False, with `why` ("changed since the base was
  // built"), when it cannot be read as that file.
  bool read(const SourceFacts& facts, std::string& why);

  // Line `n` (from 1) as UTF-8, its line end removed; empty past the last.
  std::string_view line(std::int64_t n) const;

  // Where a hit stands in line `n`: the `word`-th word counted from source column `column`
  // (where a line of the base starts), and the `words` words from it, by the base's word
  // rule; nothing (length 0) when the line does not hold that many words. The rows of a long
  // source line come in the order of their columns: each goes on from where the last one's
  // column was found, so that a line is walked once for all its rows.
  HitMark hit(std::int64_t n, std::int64_t column, int word, int words) const;

 private:
  // The bytes in the source of the UTF-8 character `character` of a line.
  std::size_t source_bytes_of(std::string_view character) const;

  std::string text_;                     // the source as UTF-8
  std::vector<std::string_view> lines_;  // into text_
  std::string encoding_;
  std::function<std::size_t(std::string_view)> source_bytes_;  // for a converted source
  bool cp437_ = false;  // the source is code-page-437 bytes: one byte a character
  bool folded_ = true;
  // Where the last hit's column was found: its line, the column, and the place in the line and
  // the source bytes before it.
  struct ColumnFound {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::size_t at = 0;
    std::size_t before = 0;
  };
  mutable ColumnFound last_;
};

}  // namespace quaridex::tools
