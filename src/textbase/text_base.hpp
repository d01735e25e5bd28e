#pragma once
// A text base: the names of its three files and their read-only handles, held by whoever
// reads it. A caller opens a TextBase by its names (or over images of its bytes), reads it
// through the record operations (records.hpp, word_lookup.hpp, result_page.hpp), each taking
// the base as its first argument, and closes it; nothing ever writes to any of the files.
//
// One thread at a time; any number of TextBase values may be open at once, on as many
// threads. The reads move the files' positions, so every reading operation takes the base
// by non-const reference.
#include <string>
#include <string_view>

#include "textbase/text_file.hpp"

namespace quaridex::textbase {

struct TextBaseNames {
  std::string text_name;   // NAME.TXT
  std::string list_name;   // NAME.LST
  std::string index_name;  // NAME.IDX
  bool operator==(const TextBaseNames&) const = default;
};

// The names given to the last open, whether it succeeded or not, kept after
// close_text_base (empty before the first open), and the three files.
struct TextBase {
  TextBaseNames names;
  TextModeFile text;
  TextModeFile list;
  TextModeFile index;
};

// NAME.TXT, NAME.LST and NAME.IDX: the names of the files of the base NAME, as a build
// gives them.
TextBaseNames names_of_base(const std::string& name);

// Opens the three named files into `base`, in the order text, list, index, closing what it
// held, and keeps their names. Returns 1 when all three are open; otherwise 0, with none of
// them left open, `failed` (when given) set to the name that could not be opened and errno
// saying why (as TextModeFile::open leaves it: EISDIR for a folder, EINVAL for another file
// that is not a regular one).
int open_text_base_files(TextBase& base, const TextBaseNames& names, std::string* failed = nullptr);
// Opens `base` under `names` with each file's bytes taken from memory (a whole image of the
// file): every read delivers what it would from a file of those bytes. Returns 1.
// REQUIRES: the three images stay unchanged and alive until close_text_base(base) or the
// base's next open.
int open_text_base_images(TextBase& base, const TextBaseNames& names, std::string_view text, std::string_view list,
                          std::string_view index);
// Opens the files of names_of_base(name).
int open_text_base_named(TextBase& base, const std::string& name, std::string* failed = nullptr);
// Closes the three files; the names stay.
void close_text_base(TextBase& base);

// True when the base's open text file is laid out in slots, as a base's text is: its first
// slot ends in CR LF at bytes 76 and 77. An empty text (a base of no lines) counts, and so
// does a file that ends inside that line end, the last line's CR LF missing in part or
// whole. A plain text, whose lines are of any length, almost never is, and its rows would
// show excerpts without the word. False when no text file is open.
bool text_in_slot_form(const TextBase& base);

// True while any of the three files is open: after a failed open or close_text_base none
// is, after a successful open all three are.
bool text_base_open(const TextBase& base);

}  // namespace quaridex::textbase
