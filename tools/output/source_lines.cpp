#include "tools/output/source_lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/cp437.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/files.hpp"
#include "tools/cli/messages.hpp"
#include "tools/text/encodings.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The bytes read at a time, in checking a source and in decoding its lines.
constexpr std::size_t kPiece = 1u << 20;

// Up to `size` bytes of `fd` from `offset`; false on an error.
bool read_at(int fd, std::uint64_t offset, char* into, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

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
    // Most of a text is printable ASCII, which stands as it is: taken in runs.
    const std::size_t run = at;
    while (at < utf8.size() && utf8[at] >= 0x20 && utf8[at] < 0x7F) ++at;
    out.append(utf8.substr(run, at - run));
    if (at == utf8.size()) break;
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

SourceLines::File::File(File&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

SourceLines::File& SourceLines::File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

SourceLines::File::~File() {
  if (fd >= 0) ::close(fd);
}

bool SourceLines::read(const SourceFacts& facts, std::string& why) {
  file_.fd = ::open(facts.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file_.fd < 0) {
    why = reason("cannot be read");
    return false;
  }
  struct stat status {};
  if (::fstat(file_.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    why = "is not a regular file";
    return false;
  }
  const std::string changed = "has changed since the base was built from it";
  if (static_cast<std::uint64_t>(status.st_size) != facts.bytes) {
    why = changed;
    return false;
  }
  // One reading for the hash, the survey that decides the encoding as the build decided it,
  // and the places of the kept lines, found by their line ends as the bytes stand: they are
  // used only where the text's line ends are those bytes (no conversion, or Windows-1252).
  SourceHashing hashing(source_hash_form(facts.hash));
  SourceSurvey survey;
  std::vector<Checkpoint> raw_checkpoints{{1, 0}};
  std::int64_t raw_line = 1;
  bool after_cr = false;
  std::vector<char> piece(kPiece);
  std::uint64_t offset = 0;
  const auto line_starts = [&](std::uint64_t at) {
    if (++raw_line % kCheckpointLines == 1) raw_checkpoints.push_back({raw_line, at});
  };
  for (;;) {
    std::size_t got = 0;
    if (!read_at(file_.fd, offset, piece.data(), piece.size(), got)) {
      why = reason("cannot be read");
      return false;
    }
    if (got == 0) break;
    const std::string_view bytes(piece.data(), got);
    hashing.add(bytes);
    survey.add(bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (after_cr) {
        after_cr = false;
        if (c == '\n') {
          line_starts(offset + i + 1);
          continue;
        }
        line_starts(offset + i);
      }
      if (c == '\n') {
        line_starts(offset + i + 1);
      } else if (c == '\r') {
        after_cr = true;
      }
    }
    offset += got;
  }
  if (after_cr) line_starts(offset);
  if (offset != facts.bytes || hashing.value() != facts.hash) {
    why = changed;
    return false;
  }
  bytes_ = offset;
  head_ = std::string(survey.head());
  name_ = encoding_to_read(facts.encoding, head_);
  std::string fault;
  if (!decide_source(survey, name_, source_, fault)) {
    why = fault;
    return false;
  }
  const bool converted = source_.conversion == Conversion::kUtf16 || source_.conversion == Conversion::kIconv;
  if (converted) {
    // A conversion may meet a fault anywhere: met here, before any row, as for the whole.
    SourceDecoder decoder(source_, name_, head_);
    std::string text;
    for (std::uint64_t at = 0;;) {
      std::size_t got = 0;
      if (!read_at(file_.fd, at, piece.data(), piece.size(), got)) {
        why = reason("cannot be read");
        return false;
      }
      at += got;
      text.clear();
      if (!decoder.decode(std::string_view(piece.data(), got), got == 0, text, fault)) {
        why = fault;
        return false;
      }
      if (got == 0) break;
    }
    checkpoints_ = {{1, 0}};
  } else {
    checkpoints_ = std::move(raw_checkpoints);
  }
  encoding_ = facts.encoding;
  folded_ = facts.folded;
  cp437_ = source_.form != TextForm::kUtf8;
  start_at(1, 0);
  return true;
}

void SourceLines::start_at(std::int64_t line, std::uint64_t offset) const {
  // A byte-order mark stands only at the start: a line further on is decoded as it stands.
  decoder_ =
      std::make_unique<SourceDecoder>(source_, name_, offset == 0 ? std::string_view(head_) : std::string_view());
  read_to_ = offset;
  ended_ = false;
  decoded_.clear();
  used_ = 0;
  next_ = line;
}

bool SourceLines::next_line() const {
  // What of the text after used_ has been looked through for a line end: a long line's
  // pieces are each looked through once.
  std::size_t scanned = 0;
  for (;;) {
    // Lines as the build counted them: CR LF, LF and CR end one.
    const std::string_view text = std::string_view(decoded_).substr(used_);
    const std::size_t end = text.find_first_of("\r\n", scanned);
    // A CR at the end of what is decoded may be the first of a CR LF.
    const bool whole = end != std::string_view::npos && (text[end] == '\n' || end + 1 < text.size() || ended_);
    if (whole || (ended_ && !text.empty())) {
      const std::string_view line = text.substr(0, end);
      raw_.assign(line);
      shown_ = shown_safely(cp437_ ? platform::cp437_to_utf8(line, true) : raw_);
      shown_n_ = next_++;
      if (end == std::string_view::npos) {
        used_ = decoded_.size();
      } else {
        used_ += end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
      }
      return true;
    }
    if (ended_) return false;
    scanned = end == std::string_view::npos ? text.size() : end;
    decoded_.erase(0, used_);
    used_ = 0;
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, bytes_ - read_to_)), '\0');
    std::size_t got = 0;
    // A read that fails or comes short ends the text there: the file was checked whole.
    if (!read_at(file_.fd, read_to_, piece.data(), piece.size(), got)) got = 0;
    read_to_ += got;
    ended_ = got == 0 || read_to_ >= bytes_;
    std::string fault;
    if (!decoder_->decode(std::string_view(piece.data(), got), ended_, decoded_, fault)) ended_ = true;
  }
}

const SourceLines::Recent& SourceLines::made_line(std::int64_t n) const {
  static const Recent kNone{0, {}, {}};
  if (n < 1 || !decoder_) return kNone;
  for (const Recent& r : recent_) {
    if (r.n == n) return r;
  }
  if (n < next_ || n - next_ >= kCheckpointLines) {
    // From the nearest kept line at or before it, unless the decoding under way is nearer.
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), n,
                                        [](std::int64_t line, const Checkpoint& c) { return line < c.line; });
    const Checkpoint& from = *(after - 1);
    if (n < next_ || from.line > next_) start_at(from.line, from.offset);
  }
  while (next_ <= n) {
    if (!next_line()) {
      shown_.clear();
      raw_.clear();
      shown_n_ = 0;
      return kNone;
    }
  }
  if (recent_.size() == kRecentLines) recent_.pop_front();
  recent_.push_back({n, shown_, raw_});
  return recent_.back();
}

std::string_view SourceLines::line(std::int64_t n) const { return made_line(n).text; }

std::size_t SourceLines::source_bytes_of(std::string_view character) const {
  if (cp437_) return character.size();
  return source_.source_bytes ? source_.source_bytes(character) : character.size();
}

std::size_t SourceLines::character_end(std::string_view raw, std::size_t at) const {
  std::size_t next = at;
  if (cp437_ || !decode_utf8(raw, next)) next = at + 1;
  return next;
}

std::size_t SourceLines::shown_bytes_of(std::string_view character) const {
  // Printable ASCII and the tab stand as they are in every form: most of a line.
  if (character.size() == 1 && ((character[0] >= 0x20 && character[0] < 0x7F) || character[0] == '\t')) return 1;
  return shown_safely(cp437_ ? platform::cp437_to_utf8(character, true) : std::string(character)).size();
}

SourceLines::Found SourceLines::find_hit(std::int64_t n, std::int64_t column, int word, int words) const {
  const Recent& made = made_line(n);
  const std::string_view text = made.text;
  const std::string_view raw = made.raw;
  // An encoding with shift states counts a piece's bytes by what comes before it, so its
  // columns are worked back from the line's start, as the build worked them out; the others'
  // add up character by character.
  const bool adds_up = cp437_ || !source_.source_bytes || source_.source_bytes_add_up;
  // Where the column's byte of the source stands in the line as shown and as decoded: from the
  // last hit's place where it was on this line, at or before this column.
  std::size_t at = 0;
  std::size_t raw_at = 0;
  std::size_t before = 0;
  if (last_.line == n && (adds_up ? last_.column <= column : last_.column == column)) {
    at = last_.at;
    raw_at = last_.raw_at;
    before = last_.before;
  }
  if (adds_up) {
    while (raw_at < raw.size() && before + 1 < static_cast<std::size_t>(column)) {
      const std::size_t next = character_end(raw, raw_at);
      const std::string_view character = raw.substr(raw_at, next - raw_at);
      before += source_bytes_of(character);
      at += shown_bytes_of(character);
      raw_at = next;
    }
  } else if (last_.line != n || last_.column != column) {
    // The first character boundary whose bytes before it reach the column.
    std::vector<std::size_t> raw_bounds{0};
    std::vector<std::size_t> shown_bounds{0};
    for (std::size_t r = 0; r < raw.size();) {
      const std::size_t next = character_end(raw, r);
      shown_bounds.push_back(shown_bounds.back() + shown_bytes_of(raw.substr(r, next - r)));
      raw_bounds.push_back(next);
      r = next;
    }
    std::size_t low = 0;
    std::size_t high = raw_bounds.size() - 1;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (source_bytes_of(raw.substr(0, raw_bounds[middle])) + 1 >= static_cast<std::size_t>(column)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    raw_at = raw_bounds[low];
    at = shown_bounds[low];
    before = source_bytes_of(raw.substr(0, raw_at));
  }
  last_ = {n, column, at, raw_at, before};
  Found found;
  if (word < 1 || words < 1) return found;
  // The words from there, each character taken as the build took it: one byte of `shapes`
  // a character, a letter where the build's form of it begins with one and a blank where
  // not, so that the words are walked as the build walks them. `starts` has where each
  // character begins in the line as shown, `raw_starts` as decoded, and the line's end.
  const Decoding decoding{true, folded_};
  DecodeCounts ignored;
  std::string form;
  std::string shapes;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> raw_starts;
  const std::size_t column_raw_at = raw_at;
  // Only as far as the word after the hit's last begins: the rest of a long line is not the
  // hit's.
  const int words_wanted = word + words - 1;
  int words_begun = 0;
  while (raw_at < raw.size()) {
    const std::size_t next = character_end(raw, raw_at);
    const std::size_t shown = shown_bytes_of(raw.substr(raw_at, next - raw_at));
    bool letter = false;
    if (next == raw_at + 1 && static_cast<unsigned char>(raw[raw_at]) < 0x80) {
      // An ASCII character is its own form: a letter is one of A-Z and a-z, most of a line.
      letter = tb::is_letter(raw[raw_at]);
    } else {
      form.clear();
      append_decoded(form, text.substr(std::min(at, text.size()), shown), decoding, ignored);
      letter = !form.empty() && tb::is_letter(form.front());
    }
    if (letter && (shapes.empty() || shapes.back() != 'A') && ++words_begun > words_wanted) break;
    shapes += letter ? 'A' : ' ';
    starts.push_back(at);
    raw_starts.push_back(raw_at);
    at += shown;
    raw_at = next;
  }
  starts.push_back(at);
  raw_starts.push_back(raw_at);
  const tb::WordPlace first = tb::nth_word(shapes, word);
  if (first.length == 0) return found;
  found.held = true;
  const std::size_t hit_raw_at = raw_starts[first.start];
  found.before = adds_up ? before + source_bytes_of(raw.substr(column_raw_at, hit_raw_at - column_raw_at))
                         : source_bytes_of(raw.substr(0, hit_raw_at));
  const tb::WordPlace last = tb::nth_word(shapes, word + words - 1);
  if (last.length > 0) {
    found.mark = {starts[first.start], starts[last.start + last.length] - starts[first.start]};
  }
  return found;
}

HitMark SourceLines::hit(std::int64_t n, std::int64_t column, int word, int words) const {
  return find_hit(n, column, word, words).mark;
}

std::int64_t SourceLines::hit_column(std::int64_t n, std::int64_t column, int word) const {
  const Found found = find_hit(n, column, word, 1);
  return found.held ? static_cast<std::int64_t>(found.before) + 1 : 0;
}

}  // namespace quaridex::tools
