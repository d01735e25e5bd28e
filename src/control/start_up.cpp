#include "control/start_up.hpp"

#include <algorithm>
#include <cstdio>

#include "screen/messages.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "textbase/base_names.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::control {

void reset_control_state() {}

bool read_namecont(std::string& line) {
  std::FILE* file = std::fopen(std::string(kNamecontFile).c_str(), "rb");
  if (file == nullptr) return false;
  line.clear();
  while (static_cast<int>(line.size()) < kNamecontCharacters) {
    const int c = std::fgetc(file);
    // A CR LF pair reads as one LF, and Ctrl-Z ends the file: either way the line ends.
    if (c == EOF || c == '\r' || c == '\n' || c == textbase::kCtrlZ) break;
    line.push_back(static_cast<char>(c));
  }
  std::fclose(file);
  return true;
}

int open_text_base(const BaseNames& given) {
  BaseNames names = given;
  for (std::string* name : {&names.text_name, &names.list_name, &names.index_name}) *name = find_name_any_case(*name);
  // A file that is not a regular one does not open; a text that is not in slots is the
  // wrong file, most often the source that the base was made from.
  if (textbase::open_text_base_files(names) == 1 && textbase::text_in_slot_form()) return 1;
  textbase::close_text_base();
  screen::show_message(screen::kFilesNotFound);
  return 0;
}

}  // namespace quaridex::control
