#pragma once
// The open files of the text base, for the record operations and the word lookup inside
// textbase. Nothing outside this folder includes this header: other layers read the base
// through records.hpp and word_lookup.hpp.
#include "textbase/text_file.hpp"

namespace quaridex::textbase {

TextModeFile& base_text_file();
TextModeFile& base_list_file();
TextModeFile& base_index_file();

}  // namespace quaridex::textbase
