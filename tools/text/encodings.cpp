#include "tools/text/encodings.hpp"

#include <iconv.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cp437.hpp"
#include "tools/text/numbers.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace {

std::string capitals(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The line of byte `at` of a text whose first `at` bytes became `decoded`: one more than the
// line ends in `decoded` (CR LF, LF and CR).
std::string place_at(std::uint64_t at, std::uint64_t line) {
  return "at byte offset " + with_commas(static_cast<long>(at)) + " (line " + with_commas(static_cast<long>(line)) +
         ")";
}

// The line ends of a text met piece by piece, as place_of counts them: every CR, and every
// LF that does not follow a CR.
struct LineTally {
  std::uint64_t lines = 1;
  bool after_cr = false;
  void add(std::string_view text) {
    if (text.empty()) return;
    // Every CR ends a line, and every LF that does not follow one.
    for (const char* cr = text.data();
         (cr = static_cast<const char*>(
              std::memchr(cr, '\r', text.size() - static_cast<std::size_t>(cr - text.data())))) != nullptr;
         ++cr) {
      ++lines;
    }
    for (const char* lf = text.data();
         (lf = static_cast<const char*>(
              std::memchr(lf, '\n', text.size() - static_cast<std::size_t>(lf - text.data())))) != nullptr;
         ++lf) {
      if (!(lf == text.data() ? after_cr : lf[-1] == '\r')) ++lines;
    }
    after_cr = text.back() == '\r';
  }
};

std::string place_of(std::size_t at, std::string_view decoded) {
  LineTally tally;
  tally.add(decoded);
  return place_at(at, tally.lines);
}

// ---- Windows-1252 and UTF-16, by ICU's converters -------------------------------------
//
// ICU's windows-1252 table reads the five bytes that code page leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) as the control characters of their numbers, as web browsers do,
// and its UTF-16 converters refuse a lone or cut surrogate half. What they do not do is kept
// here: the byte-order mark is skipped before the converter sees the text, a refusal is
// told by the source's byte offset and line, and the UTF-16 the converters give is written
// on as UTF-8. Only a source decided as one of these opens a converter: ASCII and UTF-8
// never do.

struct ConverterClose {
  void operator()(UConverter* converter) const { ::ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// ICU's converter of `name`, made to stop at the first sequence that is no character rather
// than put a substitute in its place. Null when ICU cannot open it (its data missing).
Converter open_converter(const char* name) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(::ucnv_open(name, &error));
  if (U_FAILURE(error)) return nullptr;
  ::ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  return U_FAILURE(error) ? nullptr : std::move(converter);
}

const char* converter_name(Conversion conversion, bool little_endian) {
  if (conversion == Conversion::kWindows1252) return "windows-1252";
  return little_endian ? "UTF-16LE" : "UTF-16BE";
}

std::string no_converter(const char* name) { return std::string("no converter of ") + name + " in ICU's data"; }

// Appends UTF-16 `units` to `out` as UTF-8. The converters hand on a pair's two halves
// together and never a lone half; one would be written as the code point of its own.
void append_units(std::string& out, const UChar* units, const UChar* end) {
  for (; units < end; ++units) {
    char32_t c = *units;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && units + 1 < end && units[1] >= 0xDC00 && units[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(units[1]) - 0xDC00);
      ++units;
    }
    platform::append_utf8(out, c);
  }
}

// Appends the text of the next `bytes` through `converter` to `out` as UTF-8, and adds the
// UTF-16 units it gave to `units_given`; `last` when no bytes follow, so that a sequence the
// converter holds unfinished is refused. False at the first sequence that is no character.
// Where that sequence stands is told by the units given before it, not by where the
// converter stopped reading: across pieces it may have read on past a cut sequence's start
// before refusing it, while every unit before a fault is handed on.
bool convert_units(UConverter* converter, std::string_view bytes, bool last, std::string& out,
                   std::uint64_t& units_given) {
  // The source is given in pieces that the units' buffer always has room for: one unit a byte
  // at most, and those a piece before held back.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  std::vector<UChar> units(std::min(bytes.size(), kPiece) + 16);
  std::size_t done = 0;
  do {
    const std::size_t size = std::min(kPiece, bytes.size() - done);
    const char* from = bytes.data() + done;
    const char* const end = from + size;
    const bool flush = last && done + size == bytes.size();
    UErrorCode error = U_ZERO_ERROR;
    do {
      error = U_ZERO_ERROR;
      UChar* to = units.data();
      ::ucnv_toUnicode(converter, &to, units.data() + units.size(), &from, end, nullptr, flush ? 1 : 0, &error);
      append_units(out, units.data(), to);
      units_given += static_cast<std::uint64_t>(to - units.data());
    } while (error == U_BUFFER_OVERFLOW_ERROR);
    if (U_FAILURE(error)) return false;
    done += size;
  } while (done < bytes.size());
  return true;
}

// The source bytes of `units` UTF-16 units given by the converter of `conversion`.
std::uint64_t unit_bytes(Conversion conversion, std::uint64_t units) {
  return conversion == Conversion::kUtf16 ? 2 * units : units;
}

// `bytes` (after a UTF-16 byte-order mark) through the converter of `conversion`, as UTF-8
// in `out`; false with `fault` at the first sequence that is no character.
bool convert_whole(std::string_view bytes, Conversion conversion, bool little_endian, std::string& out,
                   std::string& fault) {
  const char* name = converter_name(conversion, little_endian);
  const Converter converter = open_converter(name);
  if (!converter) {
    fault = no_converter(name);
    return false;
  }
  const std::size_t skip = conversion == Conversion::kUtf16 ? std::min<std::size_t>(2, bytes.size()) : 0;
  out.reserve(conversion == Conversion::kUtf16 ? bytes.size() / 2 + bytes.size() / 8 : bytes.size() + bytes.size() / 8);
  std::uint64_t units = 0;
  if (convert_units(converter.get(), bytes.substr(skip), true, out, units)) return true;
  fault = std::string("not valid ") + (conversion == Conversion::kUtf16 ? "UTF-16 " : "Windows-1252 ") +
          place_of(static_cast<std::size_t>(unit_bytes(conversion, units)) + skip, out);
  return false;
}

// The bytes of UTF-8 `text` in UTF-16: two for each character, four beyond the first 65,536.
std::size_t utf16_bytes(std::string_view text) {
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> c = decode_utf8(text, at);
    if (!c) ++at;
    bytes += c && *c >= 0x10000 ? 4 : 2;
  }
  return bytes;
}

// The characters of UTF-8 `text`, one byte each in a single-byte encoding.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    if (!decode_utf8(text, at)) ++at;
  }
  return count;
}

// ---- iconv -----------------------------------------------------------------------------

struct IconvClose {
  void operator()(void* descriptor) const { ::iconv_close(static_cast<iconv_t>(descriptor)); }
};
using Iconv = std::unique_ptr<void, IconvClose>;

Iconv open_iconv(const std::string& to, const std::string& from) {
  const iconv_t descriptor = ::iconv_open(to.c_str(), from.c_str());
  return Iconv(descriptor == reinterpret_cast<iconv_t>(-1) ? nullptr : descriptor);
}

// `bytes` through `descriptor` into `out`. False with the offset of the first byte it could
// not convert in `stopped` (an invalid sequence, or one cut off by the end).
bool convert(const Iconv& descriptor, std::string_view bytes, std::string& out, std::size_t& stopped) {
  const auto cd = static_cast<iconv_t>(descriptor.get());
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(std::max<std::size_t>(bytes.size() + bytes.size() / 2, 64), '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t written = 0;
  for (;;) {
    char* at = out.data() + written;
    std::size_t room = out.size() - written;
    const std::size_t result = ::iconv(cd, in_left == 0 ? nullptr : &in, &in_left, &at, &room);
    written = static_cast<std::size_t>(at - out.data());
    if (result != static_cast<std::size_t>(-1)) {
      if (in_left == 0 && in != nullptr) {
        in = nullptr;  // once more without input, to flush a stateful encoding's shift
        continue;
      }
      break;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    out.resize(written);
    stopped = bytes.size() - in_left;
    return false;
  }
  out.resize(written);
  return true;
}

// The length in bytes of `name` of a piece of UTF-8 text, worked back through iconv. An
// encoding that iconv writes with a byte-order mark (UTF-16, UTF-32) writes it before every
// piece, where the source has at most one, before its first line, and that one is not
// counted in a column: the mark's length is what one character's conversion gives beyond
// the next's, and is taken off each piece.
std::function<std::size_t(std::string_view)> iconv_source_bytes(const std::string& name) {
  auto back = std::make_shared<Iconv>(open_iconv(name, "UTF-8"));
  std::size_t mark = 0;
  std::string one;
  std::string two;
  std::size_t stopped_at = 0;
  if (*back && convert(*back, "A", one, stopped_at) && convert(*back, "AA", two, stopped_at) &&
      2 * one.size() > two.size()) {
    mark = 2 * one.size() - two.size();
  }
  return [back, mark](std::string_view utf8) {
    std::string encoded;
    std::size_t stopped = 0;
    if (*back && convert(*back, utf8, encoded, stopped)) return encoded.size() >= mark ? encoded.size() - mark : 0;
    return characters(utf8);
  };
}

// U+FEFF in UTF-8: where a converted text begins with it, the source's byte-order mark
// (UTF-16LE, UTF-32BE and the like take it as a character), dropped as a UTF-8 source's is.
constexpr std::string_view kConvertedMark = "\xEF\xBB\xBF";

std::string no_such_encoding(const std::string& name) {
  return "no encoding " + name + " that iconv knows; iconv -l lists them";
}

// `bytes` in the encoding `name` converted to UTF-8 in `converted`.
bool read_through_iconv(std::string_view bytes, const std::string& name, std::string& converted, std::string& fault) {
  const Iconv in = open_iconv("UTF-8", name);
  if (!in) {
    fault = no_such_encoding(name);
    return false;
  }
  std::size_t stopped = 0;
  if (!convert(in, bytes, converted, stopped)) {
    fault = "not valid " + name + " " + place_of(stopped, converted);
    return false;
  }
  return true;
}

}  // namespace

bool is_encoding_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return alphanumeric || std::string_view("-_.:/()").find(c) != std::string_view::npos;
  });
}

bool names_code_page_437(std::string_view name) {
  const std::string n = capitals(name);
  return n == "CP437" || n == "IBM437" || n == "437" || n == "CP-437" || n == "IBM-437";
}

// ---- A source read piece by piece -----------------------------------------------------

namespace {

// Where the first byte at or after `from` above 127 stands in `text`; text.size() when there
// is none. Eight bytes at a time.
std::size_t first_high(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  for (; from + 8 <= text.size(); from += 8) {
    std::uint64_t piece = 0;
    std::memcpy(&piece, text.data() + from, 8);
    if ((piece & kHighs) != 0) break;
  }
  while (from < text.size() && (text[from] & 0x80) == 0) ++from;
  return from;
}

// The CRs and LFs of `text` one after another. Where the next of each stands is kept, so that
// each byte is searched once whichever of the two ends the lines.
class LineEnds {
 public:
  explicit LineEnds(std::string_view text) : text_(text), cr_(find('\r', 0)), lf_(find('\n', 0)) {}
  // Where the first CR or LF at or after `from` stands; text.size() when there is none.
  std::size_t next(std::size_t from) {
    if (cr_ < from) cr_ = find('\r', from);
    if (lf_ < from) lf_ = find('\n', from);
    return std::min(cr_, lf_);
  }

 private:
  std::size_t find(char c, std::size_t from) const {
    if (from >= text_.size()) return text_.size();
    const void* at = std::memchr(text_.data() + from, c, text_.size() - from);
    return at == nullptr ? text_.size() : static_cast<std::size_t>(static_cast<const char*>(at) - text_.data());
  }

  std::string_view text_;
  std::size_t cr_;
  std::size_t lf_;
};

}  // namespace

void SourceSurvey::add(std::string_view bytes) {
  if (head_.size() < 3) head_ += bytes.substr(0, 3 - head_.size());
  if (ascii_) ascii_ = first_high(bytes, 0) == bytes.size();
  // The bytes that are well-formed UTF-8 so far; a sequence that the end of these bytes cuts
  // is told when the next bytes come, or at the end.
  std::uint64_t good = utf8_ ? bytes_ + bytes.size() : 0;
  if (utf8_) {
    std::string joined;
    std::string_view text = bytes;
    std::uint64_t base = bytes_;
    if (!pending_.empty()) {
      joined = pending_ + std::string(bytes);
      text = joined;
      base -= pending_.size();
      pending_.clear();
    }
    for (std::size_t at = first_high(text, 0); at < text.size(); at = first_high(text, at)) {
      const std::size_t start = at;
      if (decode_utf8(text, at)) continue;
      if (text.size() - start < 4) {
        pending_ = std::string(text.substr(start));
      } else {
        utf8_ = false;
        fault_at_ = base + start;
      }
      good = base + start;
      break;
    }
  }
  // Slot form holds only while every byte so far is where a slot has it: seldom past the
  // first few bytes.
  for (std::size_t i = 0; i < bytes.size() && slots_; ++i) {
    constexpr std::uint64_t kSlot = 78;
    const char c = bytes[i];
    const std::uint64_t column = (bytes_ + i) % kSlot;
    slots_ = column < 4 ? c == ' ' : column < 76 ? c != '\r' && c != '\n' : c == (column == 76 ? '\r' : '\n');
  }
  // The runs between line ends, and the lines of the well-formed bytes: a CR ends one, and
  // so does an LF that does not follow a CR.
  const std::size_t counted =
      good > bytes_ ? static_cast<std::size_t>(std::min<std::uint64_t>(good - bytes_, bytes.size())) : 0;
  LineEnds line_ends(bytes);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = line_ends.next(at);
    run_ += end - at;
    longest_run_ = std::max(longest_run_, run_);
    if (end > at && at < counted) after_cr_ = false;
    if (end == bytes.size()) break;
    run_ = 0;
    if (end < counted) {
      if (bytes[end] == '\r' || !after_cr_) ++lines_;
      after_cr_ = bytes[end] == '\r';
    }
    at = end + 1;
  }
  bytes_ += bytes.size();
}

SourceForm SourceSurvey::form() const {
  constexpr std::uint64_t kSlot = 78;
  if (slots_ && bytes_ >= kSlot && (bytes_ % kSlot == 0 || bytes_ % kSlot == kSlot - 2)) return SourceForm::kSlots;
  return !ascii_ && utf8() ? SourceForm::kUtf8 : SourceForm::kCp437;
}

bool SourceSurvey::utf8() const { return utf8_ && pending_.empty(); }

std::string SourceSurvey::first_fault() const { return place_at(utf8_ ? bytes_ - pending_.size() : fault_at_, lines_); }

namespace {

bool names_utf8(const std::string& named) { return named == "UTF-8" || named == "UTF8"; }

bool utf16_mark(std::string_view head) { return head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF"; }

// What the encoding of a source is decided by, known of the whole: gathered from its bytes
// held at once (read_source) or from its survey (decide_source).
struct EncodingEvidence {
  SourceForm form = SourceForm::kCp437;
  bool ascii = false;     // every byte below 128 (looked at only where the form is kCp437)
  std::string_view head;  // the first bytes, up to three
  // Where the first byte that is not well-formed UTF-8 stands ("at byte offset 7 (line
  // 2)"), or empty; asked only of a source named UTF-8.
  std::function<std::string()> utf8_fault;
};

// The one decision of how a source is read: form, encoding, conversion and source_bytes set,
// `text` left to the caller. False with the fault when it cannot be read so.
bool decide_encoding(const EncodingEvidence& evidence, std::string_view name, ReadSource& source, std::string& fault) {
  source = ReadSource();
  const std::string named = capitals(name);
  if (named.empty() ? evidence.form == SourceForm::kSlots : names_code_page_437(named)) {
    source.form = evidence.form == SourceForm::kSlots ? TextForm::kSlots : TextForm::kCp437;
    source.encoding = "cp437";
    return true;
  }
  source.form = TextForm::kUtf8;
  if (named.empty() ? evidence.form == SourceForm::kUtf8 || evidence.ascii : names_utf8(named)) {
    // Named, it must be well-formed; found, it is.
    if (!named.empty()) {
      const std::string at = evidence.utf8_fault();
      if (!at.empty()) {
        fault = "not valid UTF-8 " + at;
        return false;
      }
    }
    source.encoding = "UTF-8";
    return true;
  }
  if (named.empty() && utf16_mark(evidence.head)) {
    source.conversion = Conversion::kUtf16;
    source.encoding = evidence.head.substr(0, 2) == "\xFF\xFE" ? "UTF-16LE" : "UTF-16BE";
    source.source_bytes = utf16_bytes;
    source.source_bytes_add_up = true;
    return true;
  }
  if (named.empty()) {
    source.conversion = Conversion::kWindows1252;
    source.encoding = "Windows-1252";
    source.assumed = true;
    source.source_bytes = characters;
    source.source_bytes_add_up = true;
    return true;
  }
  // The name is written into the base's map and shown in messages: it holds no control.
  if (!is_encoding_name(named)) {
    fault = "no encoding of that name: an encoding's name is letters, digits and - _ . : / ( ); iconv -l lists them";
    return false;
  }
  if (!open_iconv("UTF-8", named)) {
    fault = no_such_encoding(named);
    return false;
  }
  source.conversion = Conversion::kIconv;
  source.encoding = named;
  source.source_bytes = iconv_source_bytes(named);
  return true;
}

}  // namespace

bool read_source(std::string_view bytes, std::string_view name, ReadSource& source, std::string& fault) {
  EncodingEvidence evidence;
  evidence.form = source_form(bytes);
  evidence.ascii = evidence.form == SourceForm::kCp437 && first_high(bytes, 0) == bytes.size();
  evidence.head = bytes.substr(0, 3);
  evidence.utf8_fault = [bytes] {
    for (std::size_t at = 0; at < bytes.size();) {
      if (!decode_utf8(bytes, at)) return place_of(at, bytes.substr(0, at));
    }
    return std::string();
  };
  if (!decide_encoding(evidence, name, source, fault)) return false;
  switch (source.conversion) {
    case Conversion::kNone:
      source.text = source.form == TextForm::kUtf8 ? bytes.substr(byte_order_mark_length(bytes)) : bytes;
      return true;
    case Conversion::kUtf16:
    case Conversion::kWindows1252:
      if (!convert_whole(bytes, source.conversion, source.encoding == "UTF-16LE", source.converted, fault)) {
        return false;
      }
      break;
    case Conversion::kIconv:
      if (!read_through_iconv(bytes, source.encoding, source.converted, fault)) return false;
      if (source.converted.rfind(kConvertedMark, 0) == 0) source.converted.erase(0, kConvertedMark.size());
      break;
  }
  source.text = source.converted;
  return true;
}

bool decided_early_as_converted(std::string_view head, std::string_view name) {
  const std::string named = capitals(name);
  if (named.empty()) return utf16_mark(head);
  return !names_code_page_437(named) && !names_utf8(named);
}

bool decide_source(const SourceSurvey& survey, std::string_view name, ReadSource& source, std::string& fault) {
  EncodingEvidence evidence;
  evidence.form = survey.form();
  evidence.ascii = survey.ascii();
  evidence.head = survey.head();
  evidence.utf8_fault = [&survey] { return survey.utf8() ? std::string() : survey.first_fault(); };
  return decide_encoding(evidence, name, source, fault);
}

struct SourceDecoder::State {
  Conversion conversion = Conversion::kNone;
  bool little_endian = false;
  std::size_t skip = 0;     // bytes at the start that are no text: a byte-order mark
  std::uint64_t given = 0;  // the source's bytes given so far
  std::string carry;        // a character cut by the end of the bytes given
  LineTally tally;          // of the text handed on, for a fault's line
  Iconv iconv;
  Converter converter;      // of Windows-1252 or UTF-16; null for one ICU cannot open
  std::uint64_t units = 0;  // the UTF-16 units the converter has given
  std::uint64_t mark = 0;   // the bytes of the byte-order mark before them
  std::string name;
  bool at_start = true;  // no converted text handed on yet: a byte-order mark may come
};

SourceDecoder::SourceDecoder(const ReadSource& source, std::string_view name, std::string_view head)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.conversion = source.conversion;
  switch (source.conversion) {
    case Conversion::kNone:
      if (source.form == TextForm::kUtf8) s.skip = byte_order_mark_length(head);
      break;
    case Conversion::kWindows1252:
      s.name = "Windows-1252";
      s.converter = open_converter(converter_name(source.conversion, false));
      break;
    case Conversion::kUtf16:
      s.little_endian = source.encoding == "UTF-16LE";
      s.skip = 2;
      s.mark = 2;
      s.name = "UTF-16";
      s.converter = open_converter(converter_name(source.conversion, s.little_endian));
      break;
    case Conversion::kIconv:
      s.name = capitals(name);
      s.iconv = open_iconv("UTF-8", s.name);
      break;
  }
}

SourceDecoder::~SourceDecoder() = default;

bool SourceDecoder::decode(std::string_view bytes, bool last, std::string& out, std::string& fault) {
  State& s = *state_;
  std::string joined;
  std::string_view text = bytes;
  std::uint64_t base = s.given - s.carry.size();
  if (!s.carry.empty()) {
    joined = s.carry + std::string(bytes);
    text = joined;
    s.carry.clear();
  }
  s.given += bytes.size();
  const std::size_t skipped = std::min(s.skip, text.size());
  text.remove_prefix(skipped);
  s.skip -= skipped;
  base += skipped;
  const std::size_t before = out.size();
  std::size_t at = 0;
  const auto bad = [&](std::string_view what) {
    s.tally.add(std::string_view(out).substr(before));
    fault = "not valid " + std::string(what) + " " + place_at(base + at, s.tally.lines);
    return false;
  };
  switch (s.conversion) {
    case Conversion::kNone: out += text; break;
    case Conversion::kWindows1252:
    case Conversion::kUtf16: {
      if (!s.converter) {
        fault = no_converter(converter_name(s.conversion, s.little_endian));
        return false;
      }
      // The converter holds a sequence cut by the end of the piece itself, so nothing is
      // carried here.
      if (!convert_units(s.converter.get(), text, last, out, s.units)) {
        s.tally.add(std::string_view(out).substr(before));
        fault = "not valid " + s.name + " " + place_at(s.mark + unit_bytes(s.conversion, s.units), s.tally.lines);
        return false;
      }
      break;
    }
    case Conversion::kIconv: {
      const auto cd = static_cast<iconv_t>(s.iconv.get());
      char* in = const_cast<char*>(text.data());
      std::size_t in_left = text.size();
      char buffer[65536];
      const auto put_out = [&](char** inbuf, std::size_t* inleft) {
        char* put = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t result = ::iconv(cd, inbuf, inleft, &put, &room);
        const int failure = result == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        return failure;
      };
      while (in_left > 0) {
        const int failure = put_out(&in, &in_left);
        if (failure == 0 || failure == E2BIG) continue;
        at = text.size() - in_left;
        if (failure == EINVAL && !last) {
          s.carry = std::string(text.substr(at));
          break;
        }
        return bad(s.name);
      }
      // At the end, once more without input, to flush a stateful encoding's shift.
      while (last && put_out(nullptr, nullptr) == E2BIG) {
      }
      // A mark cut by the end of a piece is whole once its three bytes have come.
      if (s.at_start && (out.size() - before >= kConvertedMark.size() || last)) {
        s.at_start = false;
        if (std::string_view(out).substr(before, kConvertedMark.size()) == kConvertedMark) {
          out.erase(before, kConvertedMark.size());
        }
      }
      break;
    }
  }
  s.tally.add(std::string_view(out).substr(before));
  return true;
}

}  // namespace quaridex::tools
