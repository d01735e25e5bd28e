#include "screen/messages.hpp"

#include <array>
#include <string_view>

#include "input/keys.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"

namespace quaridex::screen {

namespace {

constexpr int kMessageColumn = 14;
constexpr int kFirstLineRow = 13;
constexpr int kSecondLineRow = 14;

struct HelpLine {
  int row;
  std::string_view text;
};

// The leading blanks place each line; rows between them stay blank.
constexpr std::array<HelpLine, 13> kHelpLines{{
    {2, "                             HELP SCREEN"},
    {4, "        1. TYPE THE WORD YOU WISH TO FIND."},
    {6, "        2. TYPE TWO WORDS WITH ONE OF THE FOLLOWING BETWEEN"},
    {7, "            A) A space or '&', which stands for logical AND"},
    {8, "               For example:  <Life family>, or <Life & family>"},
    {10, "            B) '|', which stands for  logical OR"},
    {11, "               For example:   <Life | Health>"},
    {13, "            C) '!', which stands for logical NOT"},
    {14, "                For example:   <Insurance ! Life>"},
    {16, "        3. TYPE <Q> TO QUIT THE PROGRAM"},
    {18, "        4. PRESS <ENTER> AFTER EACH ENTRY. "},
    {20, "        FOR MORE DETAIL, PLEASE CHECK THE MANUAL. THANKS."},
    {22, "          PRESS ANY KEY TO CONTINUE..."},
}};

}  // namespace

void show_message(MessageCode code) {
  const MessageLines lines = message_lines(code);
  beep();
  open_window(kMessageWindow);
  goto_xy(kMessageColumn, kFirstLineRow);
  put_string(lines.first);
  goto_xy(kMessageColumn, kSecondLineRow);
  put_string(lines.second);
  input::wait_for_key();
  restore_window_area(kMessageWindow);
}

void show_help() {
  for (const HelpLine& line : kHelpLines) {
    goto_xy(1, line.row);
    put_string(line.text);
  }
  // One whole keystroke ends the help screen, so an arrow leaves no scan code behind for
  // the query editor to take as a letter.
  input::wait_for_key();
}

}  // namespace quaridex::screen
