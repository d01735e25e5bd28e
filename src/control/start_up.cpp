#include "control/start_up.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "screen/messages.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "textbase/base_names.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::control {

namespace fs = std::filesystem;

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
  bool folder_named = false;
  for (std::string* name : {&names.text_name, &names.list_name, &names.index_name}) {
    *name = find_name_any_case(*name);
    // A folder opens for reading but holds no records.
    std::error_code error;
    if (fs::is_directory(*name, error)) folder_named = true;
  }
  if (!folder_named && textbase::open_text_base_files(names) == 1) return 1;
  textbase::close_text_base();
  screen::show_message(screen::kFilesNotFound);
  return 0;
}

}  // namespace quaridex::control
