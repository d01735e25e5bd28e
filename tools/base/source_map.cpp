#include "tools/base/source_map.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "textbase/textbase_format.hpp"
#include "tools/base/files.hpp"
#include "tools/base/side_files.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"
#include "tools/text/encodings.hpp"

namespace quaridex::tools {

namespace {

// A map has a row for at most every base line: some 99,999 rows of three numbers.
constexpr std::size_t kLargestSourceMap = 4u << 20;

// Every field of the map ends at a line end, so a line end inside the name must be escaped, and
// the backslash too, to keep the way back unambiguous.
std::string escaped_file(std::string_view file) {
  std::string out;
  for (const char c : file) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Undoes escaped_file and takes nothing that it could not have written: an unknown escape, a lone
// backslash at the end, and an empty or relative name all fail.
bool unescaped_file(std::string_view text, std::string& file) {
  file.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      file += text[i];
      continue;
    }
    // The step past the backslash comes first, and the size test guards the two reads of text[i]
    // after it.
    if (++i == text.size() || (text[i] != '\\' && text[i] != 'n')) return false;
    file += text[i] == 'n' ? '\n' : '\\';
  }
  return !file.empty() && file.front() == '/';
}

// The most a place's line or column is taken to be, whatever a map's SOURCE size: far above
// any file's, and far enough below the largest 64-bit number that a place and the lines
// after it are added without overflow.
constexpr std::int64_t kMostPlace = std::int64_t{1} << 62;

// The numbers of a line, each at least 1, separated by one blank, with the digits of each in
// `fields`. A number too large for 64 bits is read as INT64_MAX: its digits are still a
// number, only one past every bound the map is held to.
bool read_numbers(std::string_view line, std::int64_t* numbers, std::string_view* fields, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      if (line.empty() || line.front() != ' ') return false;
      line.remove_prefix(1);
    }
    if (line.empty() || line.front() < '1' || line.front() > '9') return false;
    const auto [end, failure] = std::from_chars(line.data(), line.data() + line.size(), numbers[i]);
    if (failure == std::errc::result_out_of_range) {
      numbers[i] = INT64_MAX;
    } else if (failure != std::errc()) {
      return false;
    }
    const auto length = static_cast<std::size_t>(end - line.data());
    fields[i] = line.substr(0, length);
    line.remove_prefix(length);
  }
  return line.empty();
}

// A number's digits as a message quotes them: a run longer than any 64-bit number cut short.
std::string quoted_number(std::string_view digits) {
  constexpr std::size_t kMostDigits = 20;
  return digits.size() <= kMostDigits ? std::string(digits) : std::string(digits.substr(0, kMostDigits)) + "...";
}

constexpr std::string_view kSha256Mark = "sha256:";

// A SOURCE field's hash in lower case, where it is in either form: "sha256:" and 64 hex
// digits, or an old map's 16.
bool read_hash(std::string_view field, std::string& hash) {
  const bool sha256 = field.substr(0, kSha256Mark.size()) == kSha256Mark;
  const std::string_view digits = sha256 ? field.substr(kSha256Mark.size()) : field;
  if (digits.size() != (sha256 ? 64u : 16u)) return false;
  hash = sha256 ? std::string(kSha256Mark) : std::string();
  for (const char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    hash += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return true;
}

// A source's size as a message gives it: "4,432,316 bytes".
std::string counted_bytes(std::uint64_t bytes) {
  if (bytes > static_cast<std::uint64_t>(LONG_MAX)) return std::to_string(bytes) + " bytes";
  return counted(static_cast<long>(bytes), "byte", "bytes");
}

}  // namespace

// Must be called once for every base line, in order, since lines_ is the number of the line being
// added. Places (1,1), (2,1), (2,81), (3,1) give just the rows "1 1 1" and "3 2 81": the second
// and fourth lines follow on.
void SourceMapWriter::add(SourcePlace place) {
  ++lines_;
  const bool follows = lines_ > 1 && place.line == last_.line + 1 && place.column == 1;
  if (!follows) {
    rows_ += std::to_string(lines_) + ' ' + std::to_string(place.line) + ' ' + std::to_string(place.column) + '\n';
  }
  // Kept for lines without a row too, because the next line is compared with its direct
  // predecessor, not with the last row.
  last_ = place;
}

SourceHashForm source_hash_form(std::string_view hash) {
  return hash.substr(0, kSha256Mark.size()) == kSha256Mark ? SourceHashForm::kSha256 : SourceHashForm::kOld;
}

std::string source_hash(std::string_view bytes, SourceHashForm form) {
  SourceHashing hashing(form);
  hashing.add(bytes);
  return hashing.value();
}

SourceHashing::SourceHashing(SourceHashForm form) : form_(form) { sha256_init(&sha_); }

void SourceHashing::add(std::string_view bytes) {
  if (form_ == SourceHashForm::kSha256) {
    sha256_update(&sha_, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return;
  }
  // The old hash: eight bytes a step, each a multiply and a rotation; the length goes in last.
  bytes_ += bytes.size();
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), 8 - held_);
    std::memcpy(word_ + held_, bytes.data(), take);
    held_ += take;
    bytes.remove_prefix(take);
    if (held_ < 8) break;
    std::uint64_t word;
    std::memcpy(&word, word_, 8);
    h_ = std::rotl((h_ ^ word) * kOdd, 29);
    held_ = 0;
    // Whole words straight from the bytes.
    for (; bytes.size() >= 8; bytes.remove_prefix(8)) {
      std::memcpy(&word, bytes.data(), 8);
      h_ = std::rotl((h_ ^ word) * kOdd, 29);
    }
  }
}

std::string SourceHashing::value() const {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  if (form_ == SourceHashForm::kSha256) {
    // A digest takes the context's end: a copy's, so that more bytes may still be added.
    sha256_ctx ending = sha_;
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ending, sizeof digest, digest);
    out = kSha256Mark;
    for (const std::uint8_t byte : digest) {
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
    return out;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, word_, held_);
  std::uint64_t h = std::rotl((h_ ^ tail) * kOdd, 29) ^ bytes_;
  h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9u;
  h ^= h >> 29;
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  return out;
}

std::string SourceMapWriter::text(const SourceFacts& facts) const {
  return std::string(kSourceMapHeading) + "FILE " + escaped_file(facts.file) + "\nENCODING " + facts.encoding +
         "\nLETTERS " + (facts.folded ? "folded" : "kept") + "\nSOURCE " + std::to_string(facts.bytes) + ' ' +
         facts.hash + "\nLINES " + std::to_string(lines_) + '\n' + rows_;
}

SourcePlace SourceMap::place_of(std::int64_t base_line) const {
  // The last row at or before the line; the lines after it follow on from it.
  auto after = std::upper_bound(rows.begin(), rows.end(), base_line,
                                [](std::int64_t line, const Row& row) { return line < row.base_line; });
  const Row& row = *(after - 1);
  if (row.base_line == base_line) return row.place;
  return {row.place.line + (base_line - row.base_line), 1};
}

bool parse_source_map(std::string_view text, SourceMap& map, std::string& fault) {
  map = SourceMap();
  if (!looks_like_source_map(text)) {
    fault = "line 1: not a map of a base's lines to its source";
    return false;
  }
  text.remove_prefix(kSourceMapHeading.size());
  std::int64_t number = 1;
  const auto next_line = [&](std::string_view& line) {
    ++number;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
  };
  const auto at = [&](std::string_view what) {
    fault = "line " + std::to_string(number) + ": " + std::string(what);
    return false;
  };
  std::string_view line;
  if (!next_line(line) || line.substr(0, 5) != "FILE " || !unescaped_file(line.substr(5), map.source.file)) {
    return at("no absolute FILE name of the source");
  }
  if (!next_line(line) || line.substr(0, 9) != "ENCODING " || line.size() == 9 || line.size() > 9 + 64 ||
      line.find_first_of(" \t\r", 9) != std::string_view::npos) {
    return at("no ENCODING of the source");
  }
  // The name is shown in the messages of a source that cannot be read in it, and handed to
  // iconv, which would take a name with bytes it drops for the name without them.
  if (!is_encoding_name(line.substr(9))) {
    return at("ENCODING '" + escape_name(line.substr(9)) + "' is not the name of an encoding");
  }
  map.source.encoding = std::string(line.substr(9));
  if (!next_line(line) || (line != "LETTERS folded" && line != "LETTERS kept")) {
    return at("no LETTERS folded or kept");
  }
  map.source.folded = line == "LETTERS folded";
  // SOURCE BYTES HASH: a size in decimal, then the hash.
  std::string_view hash_field;
  const auto read_source_line = [&](std::string_view fields) {
    const std::size_t blank = fields.find(' ');
    if (blank == std::string_view::npos || blank == 0 || blank + 1 == fields.size()) return false;
    const char* end = fields.data() + blank;
    const auto size = std::from_chars(fields.data(), end, map.source.bytes);
    if (size.ec != std::errc() || size.ptr != end || (fields[0] == '0' && blank > 1)) return false;
    hash_field = fields.substr(blank + 1);
    return true;
  };
  if (!next_line(line) || line.substr(0, 7) != "SOURCE " || !read_source_line(line.substr(7))) {
    return at("no SOURCE size and hash");
  }
  if (!read_hash(hash_field, map.source.hash)) {
    return at("SOURCE hash '" + escape_name(hash_field.substr(0, 80)) +
              "' is neither sha256: and 64 hex digits nor an older map's 16 hex digits");
  }
  std::string_view lines_field;
  if (!next_line(line) || line.substr(0, 6) != "LINES " || !read_numbers(line.substr(6), &map.lines, &lines_field, 1)) {
    return at("no LINES count of the base's lines");
  }
  if (map.lines > textbase::kMostLines) {
    return at("LINES " + quoted_number(lines_field) + " is more lines than a base holds (" +
              with_commas(textbase::kMostLines) + ")");
  }
  const std::int64_t lines_number = number;
  // No line of a source starts past its end: a source line L has L - 1 line ends before it,
  // a column C has C - 1 bytes of its line before it.
  const std::int64_t last_place = static_cast<std::int64_t>(std::min<std::uint64_t>(map.source.bytes, kMostPlace)) + 1;
  const std::string source_end = "past the end of the source (" + counted_bytes(map.source.bytes) + ")";
  while (!text.empty()) {
    if (!next_line(line)) return at("no line end");
    std::int64_t numbers[3];
    std::string_view fields[3];
    if (!read_numbers(line, numbers, fields, 3))
      return at("'" + escape_name(line.substr(0, 40)) + "' is not BASE-LINE SOURCE-LINE COLUMN");
    const SourceMap::Row row{numbers[0], {numbers[1], numbers[2]}};
    if (map.rows.empty() && row.base_line != 1) return at("the first row is not base line 1's");
    if (row.base_line > map.lines) return at("base line " + quoted_number(fields[0]) + " is past the LINES count");
    if (row.place.line > last_place) return at("SOURCE-LINE " + quoted_number(fields[1]) + " is " + source_end);
    if (row.place.column > last_place) return at("COLUMN " + quoted_number(fields[2]) + " is " + source_end);
    if (!map.rows.empty()) {
      // The lines up to this row follow on from the row before; this one must start further on.
      const SourceMap::Row& before = map.rows.back();
      if (row.base_line <= before.base_line) return at("the base lines do not go forward");
      const SourcePlace earlier = map.place_of(row.base_line - 1);
      const bool forward =
          row.place.line > earlier.line || (row.place.line == earlier.line && row.place.column > earlier.column);
      if (!forward)
        return at("base line " + std::to_string(row.base_line) + " does not start after the line before it");
    }
    map.rows.push_back(row);
  }
  if (map.rows.empty()) {
    ++number;  // where the first row belongs
    return at("no row for base line 1");
  }
  // The lines after the last row follow on from it, each a source line further.
  const SourcePlace last = map.place_of(map.lines);
  if (last.line > last_place) {
    number = lines_number;
    return at("LINES " + std::to_string(map.lines) + " has base line " + std::to_string(map.lines) +
              " start at source line " + std::to_string(last.line) + ", " + source_end);
  }
  return true;
}

std::string source_map_file_name(const std::string& name) { return name + std::string(kSourceMapExtension); }

bool looks_like_source_map(std::string_view content) {
  return content.substr(0, kSourceMapHeading.size()) == kSourceMapHeading;
}

bool read_source_map_text(const std::string& name, uid_t base_owner, bool& exists, std::string& content,
                          std::string& error) {
  const std::string path = source_map_file_name(name);
  int fd = -1;
  exists = false;
  // A map of another user's is no map of the base's: what reads it goes on as without one.
  if (!open_trusted_side_file(path, "a map of the base's lines to its source", base_owner, fd, error,
                              "not read as the base's map of source places")) {
    return false;
  }
  if (fd < 0) return true;
  exists = true;
  const bool read = read_whole_descriptor(fd, path, content, error, kLargestSourceMap);
  ::close(fd);
  return read;
}

bool read_source_map(const std::string& name, uid_t base_owner, bool& exists, SourceMap& map, std::string& error) {
  const std::string path = source_map_file_name(name);
  std::string content;
  if (!read_source_map_text(name, base_owner, exists, content, error)) return false;
  // An absent map is no failure; `map` is left as the caller passed it, so `exists` must be looked
  // at first.
  if (!exists) return true;
  std::string fault;
  if (!parse_source_map(content, map, fault)) {
    error = tool_message(path, "", fault);
    return false;
  }
  return true;
}

std::string shown_source_file(const std::string& file) {
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return file;
  std::string folder(here);
  // The closing slash keeps /home/ann from matching /home/annex/kjv.txt; the root already ends in
  // one.
  if (folder != "/") folder += '/';
  if (file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0) return file.substr(folder.size());
  return file;
}

}  // namespace quaridex::tools
