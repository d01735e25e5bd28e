// A test-only program for the terminal backends: it draws a known screen through the video
// primitives and echoes every key it gets, so that a test in tmux can check characters,
// colours, the cursor and the decoded keys on a real terminal.
//
// The screen: light grey on magenta, a framed box in 0x17 on rows 2 to 7 (columns 3 to 42,
// a separator on row 4), cp437 samples in it on row 5, the attribute samples on row 10, the
// state of standard input on row 12, the last key on row 20 and the commands on row 22. The
// cursor waits at (20, 18).
//
// Keys: h hides the cursor, s shows it, i sets the insert shape, n the normal one, b sounds
// the bell, r reads standard input to its end and shows it on row 13; c reads the next key
// as console bytes and shows them on row 21 ("BYTES 000 072" for Up); w polls key_waiting
// until a key is typed, shows "WAITING" on row 21 and leaves the key to the next read; q or
// F10 quits with status 0. Every key, commands included, is echoed on row 20 as
// "KEY #<count> char <character> scan <scan code>", three digits each.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/pc_keys.hpp"
#include "platform/platform.hpp"
#include "platform/terminal/terminal.hpp"
#include "screen/video.hpp"

namespace {

namespace screen = quaridex::screen;
namespace platform = quaridex::platform;

constexpr int kBoxLeft = 3;
constexpr int kBoxRight = 42;
constexpr int kCursorColumn = 20;
constexpr int kCursorRow = 18;

constexpr screen::TextAttribute kSamples[] = {screen::kQueryBackground, screen::kWindowNormal,  screen::kErrorTitle,
                                              screen::kHighlightColour, screen::kHighlightMono, screen::kExitScreen};

// A few bytes above 127 and below 32: accented letters, shades, a block, Greek, a smiley.
constexpr char kCp437Sample[] = "\x80\x81\x82 \xB0\xB1\xB2\xDB \xE0\xE1\xE3 \x01\x03 \xF8\xAB";

void attribute(screen::TextAttribute value) { screen::set_attribute(value >> 4, value & 0x0F); }

void frame_row(int row, std::uint8_t left, std::uint8_t middle, std::uint8_t right) {
  screen::goto_xy(kBoxLeft, row);
  screen::put_char(left);
  for (int column = kBoxLeft + 1; column < kBoxRight; ++column) screen::put_char(middle);
  screen::put_char(right);
}

void body_row(int row, const char* text) {
  frame_row(row, 0xBA, ' ', 0xBA);
  screen::goto_xy(kBoxLeft + 2, row);
  screen::put_string(text);
}

void draw_screen() {
  attribute(screen::kQueryBackground);
  screen::clear_screen();
  attribute(screen::kWindowNormal);
  frame_row(2, 0xC9, 0xCD, 0xBB);
  body_row(3, "TERMINAL DEMO");
  frame_row(4, 0xCC, 0xCD, 0xB9);
  body_row(5, kCp437Sample);
  body_row(6, "");
  frame_row(7, 0xC8, 0xCD, 0xBC);

  int column = kBoxLeft;
  for (screen::TextAttribute sample : kSamples) {
    char label[8];
    std::snprintf(label, sizeof label, " %02X ", sample);
    attribute(sample);
    screen::goto_xy(column, 10);
    screen::put_string(label);
    column += 6;
  }

  attribute(screen::kQueryBackground);
  screen::goto_xy(kBoxLeft, 12);
  screen::put_string(platform::keyboard().stdin_is_console() ? "stdin: console" : "stdin: redirected");
  screen::goto_xy(kBoxLeft, 20);
  screen::put_string("KEY #0 none");
  screen::goto_xy(kBoxLeft, 22);
  screen::put_string("h hide  s show  i insert  n normal  b bell  r stdin  q/F10 quit");
}

void echo_key(int count, platform::KeyStroke key) {
  char line[48];
  std::snprintf(line, sizeof line, "KEY #%d char %03d scan %03d", count, key.character, key.scan);
  attribute(screen::kQueryBackground);
  screen::clear_rect(kBoxLeft, 20, 60, 20);
  screen::put_string(line);
}

void show_stdin() {
  std::string bytes;
  for (int byte = platform::keyboard().read_stdin_byte(); byte >= 0; byte = platform::keyboard().read_stdin_byte()) {
    bytes += byte == '\n' ? '/' : static_cast<char>(byte);
  }
  const std::string line = "read " + std::to_string(bytes.size()) + ": " + bytes.substr(0, 60);
  attribute(screen::kQueryBackground);
  screen::clear_rect(kBoxLeft, 13, 79, 13);
  screen::put_string(line);
}

void show_on_row_21(const std::string& text) {
  attribute(screen::kQueryBackground);
  screen::clear_rect(kBoxLeft, 21, 79, 21);
  screen::put_string(text);
}

void show_console_bytes() {
  screen::goto_xy(kCursorColumn, kCursorRow);
  const int first = platform::keyboard().read_console_byte();
  const int second = first == 0 ? platform::keyboard().read_console_byte() : -1;
  char line[32];
  std::snprintf(line, sizeof line, second < 0 ? "BYTES %03d" : "BYTES %03d %03d", first, second);
  show_on_row_21(line);
}

void wait_for_a_waiting_key() {
  show_on_row_21("POLLING");
  screen::goto_xy(kCursorColumn, kCursorRow);
  platform::console().present();
  while (!platform::keyboard().key_waiting()) usleep(2000);
  show_on_row_21("WAITING");
}

}  // namespace

int main() {
  std::string error;
  if (!platform::terminal::start_terminal(error)) {
    std::fprintf(stderr, "terminal_demo: %s\n", error.c_str());
    return 1;
  }
  draw_screen();
  screen::set_normal_cursor();
  int count = 0;
  for (;;) {
    screen::goto_xy(kCursorColumn, kCursorRow);
    const platform::KeyStroke key = platform::keyboard().read_keystroke();
    echo_key(++count, key);
    if (key == platform::extended_key(platform::kScanF10) || key.character == 'q') break;
    switch (key.character) {
      case 'h': screen::hide_cursor(); break;
      case 's': screen::show_cursor(); break;
      case 'i': screen::set_insert_cursor(); break;
      case 'n': screen::set_normal_cursor(); break;
      case 'b': screen::beep(); break;
      case 'r': show_stdin(); break;
      case 'c': show_console_bytes(); break;
      case 'w': wait_for_a_waiting_key(); break;
      default: break;
    }
  }
  attribute(screen::kExitScreen);
  screen::clear_screen();
  platform::restore_terminal();
  return 0;
}
