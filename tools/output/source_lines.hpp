#pragma once
// The source a base was built from, read back for find --source, so that a row shows the
// line as its source has it, accents as written. The file its map names is read only when
// it is the very file the base was built from (its size and the hash of its bytes), so a
// map can never make find print some other file; its lines are shown as UTF-8, read in the
// encoding the build read them in.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/base/source_map.hpp"
#include "tools/output/rows.hpp"
#include "tools/text/encodings.hpp"

namespace quaridex::tools {

// The source is read whole once, in pieces, to check its hash and to find the places of
// every kCheckpointLines-th line; after that only the lines asked for are read and decoded,
// from the nearest such line before them, so that memory does not grow with the source.
// A source that is converted to UTF-8 (UTF-16, or an encoding named to iconv, which may
// keep a state from one line to the next) is decoded from the file's start instead, going
// on from the last line asked for where the next is after it, as rows ask for them.
class SourceLines {
 public:
  // Reads the source `facts` describes. False, with `why` ("changed since the base was
  // built"), when it cannot be read as that file.
  bool read(const SourceFacts& facts, std::string& why);

  // Line `n` (from 1) as UTF-8, its line end removed; empty past the last. The text stays
  // as it is until a line other than `n` is asked for. The last kRecentLines lines asked for
  // are kept, so that rows that show the lines around their own (KWIC rows) read each once.
  std::string_view line(std::int64_t n) const;

  // Where a hit stands in line `n`: the `word`-th word counted from source column `column`
  // (where a line of the base starts), and the `words` words from it, by the base's word
  // rule; nothing (length 0) when the line does not hold that many words. The rows of a long
  // source line come in the order of their columns: each goes on from where the last one's
  // column was found, so that a line is walked once for all its rows.
  HitMark hit(std::int64_t n, std::int64_t column, int word, int words) const;

  // The source column (bytes of the source line from 1, a byte-order mark not counted, as
  // the map counts them) where the `word`-th word counted from source column `column` of line
  // `n` begins, worked back through the decoding: 0 when the line does not hold that word.
  std::int64_t hit_column(std::int64_t n, std::int64_t column, int word) const;

  // The lines between two of the places kept.
  static constexpr std::int64_t kCheckpointLines = 1024;
  // The lines asked for last that are kept: a KWIC row's line and two either side.
  static constexpr std::size_t kRecentLines = 5;

 private:
  // The bytes in the source of the UTF-8 character `character` of a line.
  std::size_t source_bytes_of(std::string_view character) const;
  // Where the character of the decoded line `raw` that begins at `at` ends.
  std::size_t character_end(std::string_view raw, std::size_t at) const;
  // The bytes the line as shown gives the decoded character `character`.
  std::size_t shown_bytes_of(std::string_view character) const;
  // A line as made: as shown, and as decoded (code page 437 bytes for a code-page-437
  // source, else UTF-8), whose characters are the source's own, one for one with the shown
  // line's.
  struct Recent {
    std::int64_t n;
    std::string text;
    std::string raw;
  };
  // Line `n` as line() gives it, with its decoded text; an empty one past the last.
  const Recent& made_line(std::int64_t n) const;
  // Where the hit's words stand in line `n` as hit() finds them: the place in the line as
  // shown and its length, and the source bytes before the first word (`held`: the line holds
  // that word).
  struct Found {
    HitMark mark;
    std::size_t before = 0;
    bool held = false;
  };
  Found find_hit(std::int64_t n, std::int64_t column, int word, int words) const;
  // Decoding goes on from the line that starts at source byte `offset`.
  void start_at(std::int64_t line, std::uint64_t offset) const;
  // The next line of the decoding, into `line_`; false past the last.
  bool next_line() const;

  // The file, held open so that its lines come from the very file whose hash was checked.
  struct File {
    int fd = -1;
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();
  };
  File file_;
  std::uint64_t bytes_ = 0;
  ReadSource source_;  // how the source is decoded: its form, conversion and source_bytes
  std::string name_;   // the encoding asked of the decoding
  std::string head_;   // the source's first bytes
  // Where the kept lines start: line 1 and every kCheckpointLines-th after it, each with the
  // source byte it starts at (only line 1's for a converted source).
  struct Checkpoint {
    std::int64_t line;
    std::uint64_t offset;
  };
  std::vector<Checkpoint> checkpoints_;
  // The decoding under way: the text decoded from the start of line `next_` on, read up to
  // source byte `read_to_`; and the last line made, `shown_n_` (0 for none), as shown.
  mutable std::unique_ptr<SourceDecoder> decoder_;
  mutable std::uint64_t read_to_ = 0;
  mutable bool ended_ = false;
  mutable std::string decoded_;
  mutable std::size_t used_ = 0;  // of decoded_, the lines before line next_
  mutable std::int64_t next_ = 1;
  mutable std::string shown_;
  mutable std::string raw_;
  mutable std::int64_t shown_n_ = 0;
  // The lines asked for last, the newest at the back: a deque keeps the others in place as
  // one is added or dropped.
  mutable std::deque<Recent> recent_;

  std::string encoding_;
  bool cp437_ = false;  // the source is code-page-437 bytes: one byte a character
  bool folded_ = true;
  // Where the last hit's column was found: its line, the column, and the place in the line as
  // shown and as decoded, and the source bytes before it.
  struct ColumnFound {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::size_t at = 0;
    std::size_t raw_at = 0;
    std::size_t before = 0;
  };
  mutable ColumnFound last_;
};

}  // namespace quaridex::tools
