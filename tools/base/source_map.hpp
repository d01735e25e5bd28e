#pragma once
// The way back to the source: which file, line and column each line of a base starts at,
// kept by build in NAME.sources beside the base (each volume's beside the volume) and read
// by find --source, find --json and check. The program never reads it; a base without it
// answers as it always has.
//
//   quaridex-base sources
//   FILE /home/ann/texts/kjv.txt
//   ENCODING Windows-1252
//   LETTERS folded
//   SOURCE 4432316 sha256:5d1e0f5c2b8a47e09c3a6f1d8e2b7c4a9f0e3d6c1b8a5f2e7d4c0b9a6e3f1d28
//   LINES 31102
//   1 1 1
//   4012 4011 73
//
// ENCODING is the one the source was read in, LETTERS says whether letters outside A-Z
// were written as A-Z letters (folded) or kept as code page 437 letters (kept), and SOURCE
// gives the source's size in bytes and a hash of its bytes, so that the source is read back
// only when it is the file the base was built from. The hash is "sha256:" and the SHA-256
// of the bytes in 64 lower-case hex digits; a map written before builds kept that has 16
// hex digits of an older 64-bit hash instead, which is still read and checked as such (it
// tells a changed file, but one can be made to match it on purpose).
// A base's line starts, unless a row says otherwise, at column 1 of the source line after
// the one the line before it came from. Only the lines that start elsewhere have a row,
// BASE-LINE SOURCE-LINE COLUMN, in the order of the base's lines; the first line always has
// one. So a text without long lines costs one row, and a line that was wrapped one row for
// each further piece. Columns count the bytes of the source line from 1, as grep -n
// --column does (a byte-order mark not counted). The file's name is absolute, with a
// backslash written "\\" and a line end "\n".
#include <nettle/sha2.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

inline constexpr std::string_view kSourceMapExtension = ".sources";
inline constexpr std::string_view kSourceMapHeading = "quaridex-base sources\n";

struct SourcePlace {
  std::int64_t line = 0;    // from 1
  std::int64_t column = 0;  // from 1, in bytes
  bool operator==(const SourcePlace&) const = default;
};

// What a map says of the source as a whole.
struct SourceFacts {
  std::string file;  // its absolute path
  std::string encoding;
  bool folded = true;
  std::uint64_t bytes = 0;
  std::string hash;  // the SOURCE field's hash of its bytes, as source_hash gives it
};

// The two forms of a map's hash: the SHA-256 every map is written with, and the 64-bit hash
// of the maps written before it.
enum class SourceHashForm { kSha256, kOld };

// The form of a SOURCE field's hash `hash` as parse_source_map keeps it.
SourceHashForm source_hash_form(std::string_view hash);

// The hash of a whole source as a map writes it: "sha256:" and 64 lower-case hex digits.
std::string source_hash(std::string_view bytes, SourceHashForm form = SourceHashForm::kSha256);

// The same hash of bytes given piece by piece, for a source too large to hold whole: the
// pieces' value is source_hash of them joined, however they are cut.
class SourceHashing {
 public:
  explicit SourceHashing(SourceHashForm form = SourceHashForm::kSha256);
  void add(std::string_view bytes);
  std::string value() const;

 private:
  SourceHashForm form_;
  sha256_ctx sha_{};
  // The old hash's state.
  static constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15u;
  std::uint64_t h_ = 0x243F6A8885A308D3u;
  std::uint64_t bytes_ = 0;
  unsigned char word_[8] = {};  // the bytes of the next step, `held_` of them
  std::size_t held_ = 0;
};

// The map of a base, written one base line after another.
class SourceMapWriter {
 public:
  // Where the next line of the base starts.
  void add(SourcePlace place);
  std::int64_t lines() const { return lines_; }
  // The file's content.
  std::string text(const SourceFacts& facts) const;

 private:
  std::string rows_;
  std::int64_t lines_ = 0;
  SourcePlace last_;
};

struct SourceMap {
  SourceFacts source;
  std::int64_t lines = 0;
  struct Row {
    std::int64_t base_line;
    SourcePlace place;
  };
  std::vector<Row> rows;
  // Where base line `base_line` starts. REQUIRES: 1 <= base_line <= lines.
  SourcePlace place_of(std::int64_t base_line) const;
};

// The map in `text`; false with `fault` ("line 5: ...") when it is not a sound one.
bool parse_source_map(std::string_view text, SourceMap& map, std::string& fault);

// NAME.sources.
std::string source_map_file_name(const std::string& name);

// True when `content` begins as a map does: a file build may replace.
bool looks_like_source_map(std::string_view content);

// The text of base `name`'s map, read as a file found beside the base
// (tools/base/side_files.hpp). True with `exists` false when there is none; false with
// `error` (the whole message) when it is there and may not be read.
bool read_source_map_text(const std::string& name, uid_t base_owner, bool& exists, std::string& content,
                          std::string& error);

// The map of base `name`, read as a file found beside the base (tools/base/side_files.hpp).
// True with `exists` false when there is none; false with `error` (the whole message) when
// it is there and may not be read or is not sound.
bool read_source_map(const std::string& name, uid_t base_owner, bool& exists, SourceMap& map, std::string& error);

// The source file as find prints it: relative to the current folder when it lies within it,
// absolute otherwise.
std::string shown_source_file(const std::string& file);

}  // namespace quaridex::tools
