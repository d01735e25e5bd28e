#include "control/run_program.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "control/exit_status.hpp"
#include "control/query_loop.hpp"
#include "control/start_up.hpp"
#include "input/line_editor.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"

namespace quaridex::control {

namespace {

// The command line names at most three files; further arguments change nothing.
constexpr int kMostArguments = 3;

}  // namespace

int run_program(int argc, char** argv) {
  screen::init_window_table();
  screen::set_attribute(screen::kQueryBackground);
  screen::clear_screen();

  const int given = std::clamp(argc - 1, 0, kMostArguments);
  const std::vector<std::string> arguments(argv + 1, argv + 1 + given);
  // Once the names from the command line or namecont have failed, the user is asked: the
  // same names would only fail again.
  bool ask_at_prompt = false;
  for (;;) {
    TextBaseNames names;
    std::string namecont_line;
    // A base's name with a listing of volumes beside it names the set, read as one text.
    std::string listing;
    if (!ask_at_prompt && !arguments.empty()) {
      names = names_from_arguments(arguments);
      if (arguments.size() == 1) listing = set_listing_of(arguments.front());
    } else if (!ask_at_prompt && read_namecont(namecont_line)) {
      names = names_from_line(namecont_line);
      listing = set_listing_of(namecont_line);
    } else {
      screen::open_window(screen::kStartWindow);
      input::LineBuffer line{};
      if (input::read_command_line(line) == -1) {
        screen::set_attribute(screen::kExitScreen);
        screen::clear_screen();
        return kExitSuccess;
      }
      names = names_from_line(line.data());
      listing = set_listing_of(line.data());
    }
    if ((listing.empty() ? open_text_base(names) : open_volume_set(listing)) == 1) break;
    ask_at_prompt = true;
  }
  return query_loop();
}

}  // namespace quaridex::control
