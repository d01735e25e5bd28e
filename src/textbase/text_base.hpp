#pragma once
// The open text base: the names of its three files and their read-only handles, one record
// for the whole run kept inside textbase. Other layers open it by its names, read it through
// the record operations (records.hpp) and close it; the program never writes to any of the
// files.
#include <string>
#include <string_view>

namespace quaridex::textbase {

struct TextBaseNames {
  std::string text_name;   // NAME.TXT
  std::string list_name;   // NAME.LST
  std::string index_name;  // NAME.IDX
  bool operator==(const TextBaseNames&) const = default;
};

// NAME.TXT, NAME.LST and NAME.IDX: the names of the files of the base NAME, as a build
// gives them.
TextBaseNames names_of_base(const std::string& name);

// Opens the three named files, in the order text, list, index, and keeps their names.
// Returns 1 when all three are open; otherwise 0, with none of them left open, `failed`
// (when given) set to the name that could not be opened and errno saying why (as
// TextModeFile::open leaves it: EISDIR for a folder, EINVAL for another file that is not a
// regular one).
int open_text_base_files(const TextBaseNames& names, std::string* failed = nullptr);
// Opens the base under `names` with each file's bytes taken from memory (a whole image of
// the file): every read delivers what it would from a file of those bytes. Returns 1.
// REQUIRES: the three images stay unchanged and alive until close_text_base().
int open_text_base_images(const TextBaseNames& names, std::string_view text, std::string_view list,
                          std::string_view index);
// Opens the files of names_of_base(name).
int open_text_base_named(const std::string& name, std::string* failed = nullptr);
void close_text_base();

// True when the open text file is laid out in slots, as a base's text is: its first slot
// ends in CR LF at bytes 76 and 77. An empty text (a base of no lines) counts, and so does a
// file that ends inside that line end, the last line's CR LF missing in part or whole. A
// plain text, whose lines are of any length, almost never is, and its rows would show
// excerpts without the word. False when no text file is open.
bool text_in_slot_form();

// The names given to the last open, whether it succeeded or not, kept after
// close_text_base; empty before the first open.
const TextBaseNames& text_base_names();
// True while any of the three files is open: after a failed open or close_text_base none
// is, after a successful open all three are.
bool text_base_open();

// Test support: closes the files and empties the names.
void reset_textbase_state();

}  // namespace quaridex::textbase
