#include "tools/output/rows.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>

#include "platform/cp437.hpp"
#include "textbase/found_rows.hpp"
#include "textbase/result_page.hpp"
#include "textbase/row_writer.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/output/json_output.hpp"
#include "tools/output/terminal.hpp"
#include "tools/query/row_prefix.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

void append_bytes(std::string& out, std::string_view bytes, bool raw) {
  if (raw) {
    out += bytes;
  } else {
    platform::append_cp437_as_utf8(out, bytes, false);
  }
}

void append_printed_row(std::string& out, std::string_view row, bool raw) {
  while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
  append_bytes(out, row, raw);
}

// The mark is relative to the excerpt, so the widths of the two columns before it are added. A
// length of 0 means no hit to colour and takes the plain path, without colour marks.
void append_printed_row(std::string& out, std::string_view row, bool raw, HitMark hit) {
  if (hit.length == 0) {
    append_printed_row(out, row, raw);
    return;
  }
  while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
  // The hit's place in the row: the excerpt's place in it, and the hit's in the excerpt.
  const std::size_t at =
      std::min(row.size(), static_cast<std::size_t>(textbase::kIdColumns + textbase::kLineColumns) + hit.at);
  // Both ends are held within the row because the trimming above may have shortened it.
  const std::size_t end = std::min(row.size(), at + hit.length);
  append_bytes(out, row.substr(0, at), raw);
  out += kHitStart;
  append_bytes(out, row.substr(at, end - at), raw);
  out += kHitEnd;
  append_bytes(out, row.substr(end), raw);
}

std::string printed_row(std::string_view row, bool raw) {
  std::string printed;
  append_printed_row(printed, row, raw);
  return printed;
}

std::string volume_row_prefix(const QueryRow& row, const Volume& volume) {
  std::string printed;
  // A volume's label and a text's name are file names: whatever bytes they hold reach the
  // terminal escaped.
  append_volume_row_prefix(printed, row.id, escape_name(row_label(volume)), row_line(volume, row.line));
  return printed;
}

std::string volume_row(const QueryRow& row, const Volume& volume, bool raw, HitMark hit) {
  std::string printed = volume_row_prefix(row, volume);
  std::string_view excerpt = row.excerpt();
  while (!excerpt.empty() && excerpt.back() == ' ') excerpt.remove_suffix(1);
  if (hit.length == 0 || hit.at >= excerpt.size()) {
    append_printed_row(printed, excerpt, raw);
  } else {
    const std::size_t end = std::min(excerpt.size(), hit.at + hit.length);
    append_bytes(printed, excerpt.substr(0, hit.at), raw);
    printed += kHitStart;
    append_bytes(printed, excerpt.substr(hit.at, end - hit.at), raw);
    printed += kHitEnd;
    append_bytes(printed, excerpt.substr(end), raw);
  }
  while (!printed.empty() && printed.back() == ' ') printed.pop_back();
  return printed;
}

// Only `text` is trimmed, so with an empty line the row still ends in the colon and blank that
// readers of this format split on.
std::string source_row(const RowSource& source, std::string_view text, bool raw, HitMark hit) {
  std::string printed = escape_name(source.file) + ':' + std::to_string(source.place.line) + ':' +
                        std::to_string(source.place.column) + ": ";
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (hit.length == 0 || hit.at >= text.size()) {
    append_bytes(printed, text, raw);
    return printed;
  }
  const std::size_t end = std::min(text.size(), hit.at + hit.length);
  append_bytes(printed, text.substr(0, hit.at), raw);
  printed += kHitStart;
  append_bytes(printed, text.substr(hit.at, end - hit.at), raw);
  printed += kHitEnd;
  append_bytes(printed, text.substr(end), raw);
  return printed;
}

// Here `hit` must count bytes of `utf8` itself, as SourceLines::hit gives them, and not places in
// the base's text. The bytes are added unconverted, so any control characters must have been dealt
// with by the caller; trailing tabs are removed along with blanks.
std::string source_row_utf8(const RowSource& source, std::string_view utf8, HitMark hit) {
  std::string printed = escape_name(source.file) + ':' + std::to_string(source.place.line) + ':' +
                        std::to_string(source.place.column) + ": ";
  while (!utf8.empty() && (utf8.back() == ' ' || utf8.back() == '\t')) utf8.remove_suffix(1);
  if (hit.length == 0 || hit.at >= utf8.size()) return printed += utf8;
  const std::size_t end = std::min(utf8.size(), hit.at + hit.length);
  printed += utf8.substr(0, hit.at);
  printed += kHitStart;
  printed += utf8.substr(hit.at, end - hit.at);
  printed += kHitEnd;
  printed += utf8.substr(end);
  return printed;
}

namespace {

void append_whole_number(std::string& out, std::int64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

void append_json_row(std::string& out, JsonRowNames& names, const QueryRow& row, const Volume* volume,
                     std::string_view text, const RowSource* source, std::optional<std::string_view> source_text) {
  const bool of_a_set = volume != nullptr && !volume->label.empty();
  if (of_a_set && names.volume != volume) {
    names.volume = volume;
    names.volume_json = ",\"volume\":";
    append_json_string(names.volume_json, volume->label);
    names.text_name_json.clear();
    if (!volume->text.empty()) {
      names.text_name_json = ",\"text_name\":";
      append_json_utf8_string(names.text_name_json, volume->text);
    }
  }
  if (source != nullptr && (!names.source_known || names.source_file != source->file)) {
    names.source_known = true;
    names.source_file = source->file;
    names.source_json = ",\"source_file\":";
    append_json_utf8_string(names.source_json, source->file);
  }
  out += "{\"id\":";
  append_whole_number(out, row.id);
  if (of_a_set) out += names.volume_json;
  out += ",\"line\":";
  append_whole_number(out, row.line);
  if (of_a_set) {
    out += ",\"set_line\":";
    append_whole_number(out, row.set_line);
  }
  if (of_a_set && !volume->text.empty()) {
    out += names.text_name_json;
    out += ",\"text_line\":";
    append_whole_number(out, row_line(*volume, row.line));
  }
  out += ",\"excerpt\":";
  std::string_view excerpt = row.excerpt();
  while (!excerpt.empty() && excerpt.back() == ' ') excerpt.remove_suffix(1);
  append_json_string(out, excerpt);
  out += ",\"text\":";
  append_json_string(out, text);
  if (source != nullptr) {
    out += names.source_json;
    out += ",\"source_line\":";
    append_whole_number(out, source->place.line);
    out += ",\"source_column\":";
    append_whole_number(out, source->place.column);
    if (source_text) {
      out += ",\"source_text\":";
      append_json_utf8_string(out, *source_text);
    }
  }
  out += '}';
}

std::string json_row(const QueryRow& row, const Volume* volume, std::string_view text, const RowSource* source,
                     std::optional<std::string_view> source_text) {
  std::string json;
  JsonRowNames names;
  append_json_row(json, names, row, volume, text, source, source_text);
  return json;
}

namespace {

// Rows are gathered up to a piece of standard output's buffer and then written at once, which
// it then writes as they stand instead of copying them.
constexpr std::size_t kWriteBytes = PrintedRows::kWriteBytes;
// A row in UTF-8 takes up to three bytes a character.
constexpr std::size_t kRowRoom = 3 * tb::kRowCharacters + 1;

// One base's rows gathered into a buffer of their own, written at once when it fills (or, for
// a volume listed ahead, kept).
class BaseRowsPrinter {
 public:
  BaseRowsPrinter(bool raw, PrintedRows& printed) : raw_(raw), printed_(printed) {}

  bool row(const tb::FoundRow& found) {
    number_.count_up();
    // As append_printed_row: a row of blank to tilde is its own UTF-8, and goes in place.
    if (found.printable || (raw_ && !found.characters.empty())) {
      char* row = buffer_ + used_;
      const std::size_t length = tb::put_row(row, number_.shown(), found.shown_line, found.excerpt);
      row[length] = '\n';
      used_ += length + 1;
    } else {
      put_converted(found);
    }
    return used_ < kWriteBytes || flush();
  }

  bool flush() {
    if (printed_.out != nullptr && printed_.bytes.empty()) {
      printed_.out->write(buffer_, static_cast<std::streamsize>(used_));
      used_ = 0;
      return printed_.out->good();
    }
    printed_.bytes.append(buffer_, used_);
    used_ = 0;
    return printed_.flush_if_full();
  }

 private:
  // A row not all blank to tilde, converted to UTF-8 unless raw: apart from row(), which runs
  // for every row, so that it keeps none of this one's room.
  [[gnu::noinline]] void put_converted(const tb::FoundRow& found) {
    char row[tb::kRowCharacters];
    const std::size_t length = tb::put_row(row, number_.shown(), found.shown_line, found.excerpt);
    converted_.clear();
    if (raw_) {
      converted_.assign(row, length);
    } else {
      platform::append_cp437_as_utf8(converted_, std::string_view(row, length), false);
    }
    converted_ += '\n';
    std::memcpy(buffer_ + used_, converted_.data(), converted_.size());
    used_ += converted_.size();
  }

  bool raw_;
  PrintedRows& printed_;
  tb::RunningNumber number_;  // within the base, as the program's rows show it
  char buffer_[kWriteBytes + kRowRoom];
  std::size_t used_ = 0;
  std::string converted_;
};

}  // namespace

bool print_base_rows(OpenedVolume& opened, bool raw, PrintedRows& printed, std::int64_t& rows) {
  // Its buffer is larger than a thread's stack should hold.
  const auto printer = std::make_unique<BaseRowsPrinter>(raw, printed);
  bool writing = true;
  tb::list_found_rows(
      opened.base, opened.found,
      [&](const tb::FoundRow& found) {
        ++rows;
        writing = printer->row(found);
        return writing;
      },
      &opened.rows_cut_by_program);
  return printer->flush() && writing;
}

namespace {

// The bytes of a PrintedRows written in place: its string is grown ahead of the rows, so that
// each row's pieces go straight to where they are printed from, and cut back to what was
// written when the rows end (however they end).
class RowsInPlace {
 public:
  explicit RowsInPlace(std::string& bytes) : bytes_(bytes), used_(bytes.size()) {}
  ~RowsInPlace() { bytes_.resize(used_); }
  RowsInPlace(const RowsInPlace&) = delete;
  RowsInPlace& operator=(const RowsInPlace&) = delete;

  // Room for `n` bytes from the end of what is written.
  char* room(std::size_t n) {
    if (bytes_.size() - used_ < n) {
      // Grown by as much as is written, from a page up to a piece, so that making the room
      // costs once in many rows, and no page of a buffer is touched far ahead of its rows (a
      // volume of a few rows, or a buffer handed on from a larger volume with room for more
      // than this one's); past its capacity only where the capacity cannot hold the row.
      constexpr std::size_t kPageBytes = 4096;
      const std::size_t wanted = used_ + n + std::clamp(used_, kPageBytes, PrintedRows::kWriteBytes);
      const std::size_t capacity = bytes_.capacity();
      bytes_.resize(capacity >= used_ + n ? std::min(capacity, wanted) : wanted);
    }
    return bytes_.data() + used_;
  }
  void written_to(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
  std::size_t used() const { return used_; }
  // Hands what is written to `printed` to be written where it writes as it fills.
  // Rows kept for their turn stay where they are.
  bool flush_if_full(PrintedRows& printed) {
    if (printed.out == nullptr || used_ < PrintedRows::kWriteBytes) return true;
    bytes_.resize(used_);
    const bool written = printed.flush();
    used_ = bytes_.size();
    return written;
  }

 private:
  std::string& bytes_;
  std::size_t used_;
};

}  // namespace

bool print_volume_rows(OpenedVolume& opened, std::int64_t rows_before, bool raw, PrintedRows& printed,
                       std::int64_t& rows) {
  const Volume& volume = *opened.volume;
  // Escaped once for all its rows.
  const std::string label = escape_name(row_label(volume));
  std::string& bytes = printed.bytes;
  // Rows kept for their turn have their room at once, most of them plain: the running
  // number's 7 columns, ":", the line's 6, the excerpt and the line end.
  constexpr std::size_t kPlainRowBytes = 7 + 1 + 6 + tb::kExcerptCharacters + 1;
  // A row at its longest: every excerpt character three bytes of UTF-8.
  const std::size_t row_room = kRowPrefixRoom + label.size() + 3 * tb::kExcerptCharacters + 1;
  // The last row is given its longest room in place too, where it is plain.
  if (printed.out == nullptr && opened.counted > 0) {
    bytes.reserve(static_cast<std::size_t>(opened.counted) * (label.size() + kPlainRowBytes) + row_room);
  }
  RowsInPlace in_place(bytes);
  RunningDigits id(rows_before + 1);
  std::string converted;
  bool writing = true;
  tb::list_found_rows(
      opened.base, opened.found,
      [&](const tb::FoundRow& found) {
        ++rows;
        char* const start = in_place.room(row_room);
        char* at = put_volume_row_prefix(start, id, label, row_line(volume, found.line));
        id.count_up();
        std::string_view excerpt = found.excerpt;
        while (!excerpt.empty() && excerpt.back() == ' ') excerpt.remove_suffix(1);
        // An excerpt of blank to tilde is its own UTF-8.
        if (!raw && !found.printable) {
          converted.clear();
          platform::append_cp437_as_utf8(converted, excerpt, false);
          excerpt = converted;
        }
        if (!excerpt.empty()) std::memcpy(at, excerpt.data(), excerpt.size());
        at += excerpt.size();
        while (at > start && at[-1] == ' ') --at;
        *at++ = '\n';
        in_place.written_to(at);
        writing = in_place.flush_if_full(printed);
        return writing;
      },
      &opened.rows_cut_by_program);
  return writing;
}

}  // namespace quaridex::tools
