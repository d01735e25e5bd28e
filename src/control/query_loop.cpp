#include "control/query_loop.hpp"

#include <string>

#include "browse/result_list.hpp"
#include "control/exit_status.hpp"
#include "control/start_up.hpp"
#include "input/line_editor.hpp"
#include "screen/messages.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "textbase/query_parser.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::control {

namespace {

constexpr int kCommandWord = -1;
// Of the command words only "H" begins with H, so the first character tells help from quit.
constexpr char kHelpLetter = 'H';

void show_query_window() {
  screen::set_attribute(screen::kQueryBackground);
  screen::clear_screen();
  screen::open_window(screen::kQueryWindow);
}

}  // namespace

int query_loop() {
  show_query_window();
  for (;;) {
    input::LineBuffer line{};
    if (input::read_command_line(line) != kCommandWord) {
      std::string word1;
      std::string word2;
      textbase::QueryOperator op = textbase::kOneWord;
      if (textbase::parse_query(line.data(), word1, word2, op) == 1) {
        screen::open_window(screen::kResultWindow);
        browse::browse_results(program_text(), program_set_pager(), word1, word2, op);
        screen::restore_window_area(screen::kResultWindow);
      } else {
        screen::show_message(screen::kInputSyntax);
      }
      screen::clear_window_body(screen::kQueryWindow);
      continue;
    }
    // The query window is opened afresh after help and not at all after quitting; its saved
    // copy goes first either way, so that every save has its one restore.
    screen::restore_window_area(screen::kQueryWindow);
    if (line[0] == kHelpLetter) {
      screen::set_attribute(screen::kWindowNormal);
      screen::clear_screen();
      screen::show_help();
      show_query_window();
      continue;
    }
    screen::set_normal_cursor();
    screen::set_attribute(screen::kExitScreen);
    screen::clear_screen();
    textbase::close_text_set(program_text());
    return kExitSuccess;
  }
}

}  // namespace quaridex::control
