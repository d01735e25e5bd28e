#pragma once
// The open text base: the names of its three files and their read-only handles. One record
// for the whole run; the program never writes to any of the files.
#include <string>

#include "textbase/text_file.hpp"

namespace quaridex::textbase {

struct TextBase {
  std::string text_name;   // NAME.TXT
  std::string list_name;   // NAME.LST
  std::string index_name;  // NAME.IDX
  TextModeFile text;
  TextModeFile list;
  TextModeFile index;
};

TextBase& text_base();

// Opens the three named files, in the order text, list, index. Returns 1 when all three are
// open; otherwise 0, with none of them left open, and `failed` (when given) set to the name
// that could not be opened.
int open_text_base_files(std::string* failed = nullptr);
// Names the three files NAME.TXT, NAME.LST and NAME.IDX and opens them.
int open_text_base_named(const std::string& name, std::string* failed = nullptr);
void close_text_base();

// Test support: closes the files and empties the names.
void reset_textbase_state();

}  // namespace quaridex::textbase
