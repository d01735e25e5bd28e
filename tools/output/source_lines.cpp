#include "tools/output/source_lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/cp437.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/files.hpp"
#include "tools/cli/messages.hpp"
#include "tools/text/encodings.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The most of a source that is read back: as much as a set of volumes is built from.
constexpr std::uint64_t kLargestSource = 256u << 20;

// The encoding to read a source in again, as its map names the one it was read in: a found
// Windows-1252 or UTF-16 is found again the same way.
std::string encoding_to_read(const std::string& recorded, std::string_view bytes) {
  const bool marked = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
  if (recorded == "Windows-1252" || (recorded.rfind("UTF-16", 0) == 0 && marked)) return {};
  return recorded;
}

// UTF-8 text made safe for a terminal: a control character other than the tab and the line
// ends is shown by
// its code page 437 glyph (C0 and DEL) or as '?' (C1), as a base's text is shown.
std::string shown_safely(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t from = at;
    const std::optional<char32_t> c = decode_utf8(utf8, at);
    if (!c) {
      out += '?';
      at = from + 1;
    } else if ((*c < 0x20 && *c != '\t' && *c != '\r' && *c != '\n') || *c == 0x7F) {
      platform::append_cp437_as_utf8(out, std::string_view(utf8.data() + from, 1), false);
    } else if (*c >= 0x80 && *c < 0xA0) {
      out += '?';
    } else {
      out.append(utf8.substr(from, at - from));
    }
  }
  return out;
}

}  // namespace

bool SourceLines::read(const SourceFacts& facts, std::string& why) {
  const int fd = ::open(facts.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = reason("cannot be read");
    return false;
  }
  struct stat status {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const bool same_size = regular && static_cast<std::uint64_t>(status.st_size) == facts.bytes;
  std::string bytes;
  std::string error;
  const bool read_whole = same_size && facts.bytes <= kLargestSource &&
                          read_whole_descriptor(fd, facts.file, bytes, error, static_cast<std::size_t>(facts.bytes));
  ::close(fd);
  if (!regular) {
    why = "is not a regular file";
    return false;
  }
  if (!same_size || !read_whole || source_hash(bytes) != facts.hash) {
    why = "has changed since the base was built from it";
    return false;
  }
  ReadSource source;
  std::string fault;
  if (!read_source(bytes, encoding_to_read(facts.encoding, bytes), source, fault)) {
    why = fault;
    return false;
  }
  encoding_ = facts.encoding;
  folded_ = facts.folded;
  cp437_ = source.form != TextForm::kUtf8;
  source_bytes_ = source.source_bytes;
  text_ = shown_safely(cp437_ ? platform::cp437_to_utf8(source.text, true) : std::string(source.text));
  // Lines as the build counted them: CR LF, LF and CR end one.
  std::string_view text = text_;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines_.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1));
  }
  return true;
}

std::string_view SourceLines::line(std::int64_t n) const {
  return n >= 1 && n <= static_cast<std::int64_t>(lines_.size()) ? lines_[static_cast<std::size_t>(n - 1)]
                                                                 : std::string_view();
}

std::size_t SourceLines::source_bytes_of(std::string_view character) const {
  if (cp437_) return 1;
  return source_bytes_ ? source_bytes_(character) : character.size();
}

HitMark SourceLines::hit(std::int64_t n, std::int64_t column, int word, int words) const {
  const std::string_view text = line(n);
  // Where the column's byte of the source stands in the line as shown: from the last hit's
  // place where it was on this line, at or before this column.
  std::size_t at = 0;
  std::size_t before = 0;
  if (last_.line == n && last_.column <= column) {
    at = last_.at;
    before = last_.before;
  }
  while (at < text.size() && before + 1 < static_cast<std::size_t>(column)) {
    std::size_t next = at;
    if (!decode_utf8(text, next)) next = at + 1;
    before += source_bytes_of(text.substr(at, next - at));
    at = next;
  }
  last_ = {n, column, at, before};
  if (word < 1 || words < 1) return {};
  // The words from there, each character taken as the build took it: one byte of `shapes`
  // a character, a letter where the build's form of it begins with one and a blank where
  // not, so that the words are walked as the build walks them. `starts` has where each
  // character begins in the line, and the line's end.
  const Decoding decoding{true, folded_};
  DecodeCounts ignored;
  std::string form;
  std::string shapes;
  std::vector<std::size_t> starts;
  // Only as far as the word after the hit's last begins: the rest of a long line is not the
  // hit's.
  const int words_wanted = word + words - 1;
  int words_begun = 0;
  while (at < text.size()) {
    std::size_t next = at;
    if (!decode_utf8(text, next)) next = at + 1;
    form.clear();
    append_decoded(form, text.substr(at, next - at), decoding, ignored);
    const bool letter = !form.empty() && tb::is_letter(form.front());
    if (letter && (shapes.empty() || shapes.back() != 'A') && ++words_begun > words_wanted) break;
    shapes += letter ? 'A' : ' ';
    starts.push_back(at);
    at = next;
  }
  starts.push_back(at);
  const tb::WordPlace first = tb::nth_word(shapes, word);
  const tb::WordPlace last = tb::nth_word(shapes, word + words - 1);
  if (last.length == 0) return {};
  return {starts[first.start], starts[last.start + last.length] - starts[first.start]};
}

}  // namespace quaridex::tools
