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
#include <functional>
#include <string>
#include <string_view>

namespace quaridex::tools {

// How the text handed on is to be read.
enum class TextForm {
  kCp437,  // code-page-437 bytes as they stand
  kUtf8,   // UTF-8
  kSlots,  // the slot form of a base's text file, in code page 437
};

struct ReadSource {
  TextForm form = TextForm::kCp437;
  std::string encoding;  // as messages and a base's map of source places name it
  bool assumed = false;  // Windows-1252, taken for a source that is not UTF-8
  // The text to read: the source itself (a UTF-8 byte-order mark dropped) or its
  // conversion to UTF-8, held in `converted`.
  std::string_view text;
  std::string converted;
  // For a converted source, the length in the source's own bytes of a piece of `text` that
  // starts a line; empty when the lengths are the same.
  std::function<std::size_t(std::string_view utf8)> source_bytes;
};

// Reads `bytes` as encoding `name` says (empty: decided as above). False with `fault` (the
// reason, without the file's name: "not valid ISO-8859-7 at byte 1,204 (line 17)", "no
// encoding KOI9: iconv -l lists those it knows") when it cannot be read so.
bool read_source(std::string_view bytes, std::string_view name, ReadSource& source, std::string& fault);

// True for a name of code page 437: cp437, IBM437 or 437, in any case.
bool names_code_page_437(std::string_view name);

}  // namespace quaridex::tools
