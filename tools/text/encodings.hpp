#pragma once
// Which encoding a source is in, and the source as UTF-8 when it is in another.
//
// Without a name: a base's own text file (its slot form) is read as its code-page-437
// bytes; a source that is all well-formed UTF-8, a byte-order mark or not, as UTF-8 (plain
// ASCII is that too); a UTF-16 text that begins with its byte-order mark as UTF-16; anything
// else as Windows-1252, the 8-bit encoding most texts outside UTF-8 are in today (its
// printable range holds the whole of Latin-1; its five unassigned bytes are read as the
// control characters of their numbers, as web browsers read them), and the caller says so.
//
// With a name: "cp437" (or IBM437, 437) takes the bytes as they stand; "UTF-8" takes a
// source that must be well-formed; any other name that iconv knows (`iconv -l`) is
// converted through it. A sequence that is not valid in the encoding named (or in the
// UTF-16 that a byte-order mark names) is refused with its byte offset and its line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/text/source_text.hpp"

namespace quaridex::tools {

// How the text handed on is to be read.
enum class TextForm {
  kCp437,  // code-page-437 bytes as they stand
  kUtf8,   // UTF-8
  kSlots,  // the slot form of a base's text file, in code page 437
};

// How a source's bytes become the text handed on: as they stand (a UTF-8 byte-order mark
// dropped), or converted to UTF-8.
enum class Conversion { kNone, kUtf16, kWindows1252, kIconv };

struct ReadSource {
  TextForm form = TextForm::kCp437;
  Conversion conversion = Conversion::kNone;
  std::string encoding;  // as messages and a base's map of source places name it
  bool assumed = false;  // Windows-1252, taken for a source that is not UTF-8
  // The text to read: the source itself (a UTF-8 byte-order mark dropped) or its
  // conversion to UTF-8, held in `converted`.
  std::string_view text;
  std::string converted;
  // For a converted source, the length in the source's own bytes of a piece of `text` that
  // starts a line; empty when the lengths are the same.
  std::function<std::size_t(std::string_view utf8)> source_bytes;
  // Whether source_bytes of two pieces one after the other add up to that of the two as one
  // (an encoding without shift states): then a long line's columns are counted on from the
  // last, not again from the line's start.
  bool source_bytes_add_up = false;
};

// Reads `bytes` as encoding `name` says (empty: decided as above). False with `fault` (the
// reason, without the file's name: "not valid ISO-8859-7 at byte 1,204 (line 17)", "no
// encoding KOI9: iconv -l lists those it knows") when it cannot be read so.
bool read_source(std::string_view bytes, std::string_view name, ReadSource& source, std::string& fault);

// ---- A source read piece by piece -----------------------------------------------------
//
// A source too large to hold is read twice: once to decide its encoding as read_source
// decides it over the whole (the slot form, well-formed UTF-8 and plain ASCII can be told
// only at its end), then again to decode it, piece by piece, to the same text.

// What the encoding of a source is decided by, gathered over its bytes in order.
class SourceSurvey {
 public:
  void add(std::string_view bytes);
  std::uint64_t bytes() const { return bytes_; }
  // The most bytes met in a row without a CR or LF.
  std::uint64_t longest_run() const { return longest_run_; }
  // The first bytes, up to three: what a byte-order mark is told by.
  std::string_view head() const { return head_; }
  // The form source_form gives the whole source.
  SourceForm form() const;
  bool ascii() const { return ascii_; }
  // Without utf8(): where the first byte that is not well-formed UTF-8 stands, as
  // read_source's fault says it ("at byte offset 7 (line 2)").
  bool utf8() const;
  std::string first_fault() const;

 private:
  std::uint64_t bytes_ = 0;
  std::uint64_t run_ = 0;
  std::uint64_t longest_run_ = 0;
  std::string head_;
  bool ascii_ = true;
  bool slots_ = true;
  bool utf8_ = true;
  std::string pending_;  // a UTF-8 sequence cut by the end of the bytes given so far
  std::uint64_t fault_at_ = 0;
  std::uint64_t lines_ = 1;  // of the bytes before the first fault, as the fault counts them
  bool after_cr_ = false;
};

// The source read as read_source would read the whole whose survey this is: form,
// encoding and source_bytes set, `text` left empty. False with read_source's fault.
bool decide_source(const SourceSurvey& survey, std::string_view name, ReadSource& source, std::string& fault);

// True when a source of this name whose first bytes are `head` (at least two of them, or
// the whole source) is decided to be converted to UTF-8 by UTF-16 or iconv: its decoding
// can meet a fault anywhere, so it is run over the whole before anything is built.
bool decided_early_as_converted(std::string_view head, std::string_view name);

// The bytes of a source as the text read_source hands on, decoded piece by piece.
class SourceDecoder {
 public:
  // For a source decided as `source` says from encoding `name`, whose first bytes are
  // `head`.
  SourceDecoder(const ReadSource& source, std::string_view name, std::string_view head);
  ~SourceDecoder();
  SourceDecoder(const SourceDecoder&) = delete;
  SourceDecoder& operator=(const SourceDecoder&) = delete;
  // Appends the text of the next `bytes` to `out`; `last` when no bytes follow. False with
  // read_source's fault ("not valid UTF-16 at byte offset 9 (line 1)").
  bool decode(std::string_view bytes, bool last, std::string& out, std::string& fault);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether `name` may be an encoding's name: letters, digits and - _ . : / ( ), as iconv
// lists them, and nothing a terminal could take for a control. A name with other bytes is
// no encoding, even where iconv, which drops them, would take it for the name without them.
bool is_encoding_name(std::string_view name);

// True for a name of code page 437: cp437, IBM437 or 437, in any case.
bool names_code_page_437(std::string_view name);

}  // namespace quaridex::tools
