#include "control/start_up.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "control/query_loop.hpp"
#include "input/line_editor.hpp"
#include "screen/messages.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "textbase/base_names.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::control {

namespace fs = std::filesystem;

namespace {

// The command line names at most three files; further arguments change nothing.
constexpr int kMostArguments = 3;

}  // namespace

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

int open_text_base() {
  textbase::TextBase& base = textbase::text_base();
  bool folder_named = false;
  for (std::string* name : {&base.text_name, &base.list_name, &base.index_name}) {
    *name = textbase::find_name_any_case(*name);
    // A folder opens for reading but holds no records.
    std::error_code error;
    if (fs::is_directory(*name, error)) folder_named = true;
  }
  if (!folder_named && textbase::open_text_base_files() == 1) return 1;
  textbase::close_text_base();
  screen::show_message(screen::kFilesNotFound);
  return 0;
}

int run_program(int argc, char** argv) {
  screen::init_window_table();
  screen::set_attribute(5, 7);
  screen::clear_screen();

  const int given = std::clamp(argc - 1, 0, kMostArguments);
  const std::vector<std::string> arguments(argv + 1, argv + 1 + given);
  // Once the names from the command line or namecont have failed, the user is asked: the
  // same names would only fail again.
  bool ask_at_prompt = false;
  for (;;) {
    textbase::BaseNames names;
    std::string namecont_line;
    if (!ask_at_prompt && !arguments.empty()) {
      names = textbase::names_from_arguments(arguments);
    } else if (!ask_at_prompt && read_namecont(namecont_line)) {
      names = textbase::names_from_line(namecont_line);
    } else {
      screen::open_window(screen::kStartWindow);
      input::LineBuffer line{};
      if (input::read_command_line(line) == -1) {
        screen::set_attribute(0, 7);
        screen::clear_screen();
        return kExitSuccess;
      }
      names = textbase::names_from_line(line.data());
    }
    textbase::TextBase& base = textbase::text_base();
    base.text_name = names.text_name;
    base.list_name = names.list_name;
    base.index_name = names.index_name;
    if (open_text_base() == 1) break;
    ask_at_prompt = true;
  }
  return query_loop();
}

}  // namespace quaridex::control
