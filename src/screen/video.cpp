/*
 * Writes text to the platform's console by PC text screen rules, giving written cells and cleared
 * areas the current attribute. The attribute and the last cursor shape are kept in one state
 * shared by the functions here, while the cursor position is read back from the console when
 * needed. put_string hands its bytes to put_char, which hands them to put_raw_char, where control
 * codes, wrapping and scrolling are handled.
 */
#include "screen/video.hpp"

#include "platform/platform.hpp"

namespace quaridex::screen {

namespace {

struct VideoState {
  TextAttribute attribute = 0;
  int shape_start = 0;
  int shape_end = 0;
};
VideoState state;

platform::Console& con() { return platform::console(); }

// The current attribute goes along with every request, so set it before scrolling or clearing. The
// clear functions pass 0 lines to mean the whole rectangle.
void scroll(int left, int top, int right, int bottom, int lines, bool up) {
  if (up) {
    con().scroll_up(left, top, right, bottom, lines, state.attribute);
  } else {
    con().scroll_down(left, top, right, bottom, lines, state.attribute);
  }
}

}  // namespace

void reset_video_state() { state = VideoState{}; }

void set_attribute(int background, int foreground) {
  state.attribute = static_cast<TextAttribute>(((background * 16) | (foreground & 0x0F)) & 0xFF);
}

TextAttribute current_attribute() { return state.attribute; }

void goto_xy(int column, int row) {
  if (column < 1 || column > platform::kColumns || row < 1 || row > platform::kRows) return;
  con().set_cursor(column, row);
}

void get_cursor(int& column, int& row) {
  column = con().cursor_column();
  row = con().cursor_row();
}

int cursor_column() {
  int column = 0;
  int row = 0;
  get_cursor(column, row);
  return column;
}

int cursor_row() {
  int column = 0;
  int row = 0;
  get_cursor(column, row);
  return row;
}

void put_char(int character) {
  if ((character & 0xFF) == '\n') {
    put_raw_char('\r');
    put_raw_char('\n');
  } else {
    put_raw_char(character);
  }
}

void put_raw_char(int character) {
  const auto c = static_cast<std::uint8_t>(character & 0xFF);
  switch (c) {
    case 7:
    case 10:
    case 13: con().teletype(c); return;
    case 8:
      con().teletype(c);
      con().write_at_cursor(' ', state.attribute);
      return;
    // From column 73, eight blanks fill the row and wrap to column 1, itself a stop, so the loop
    // ends there.
    case 9:
      // Tab stops are at columns 1, 9, 17, ...: at least one blank, then up to the stop.
      put_raw_char(' ');
      while (((cursor_column() - 1) & 7) != 0) put_raw_char(' ');
      return;
    default: break;
  }
  con().write_at_cursor(c, state.attribute);
  int column = 0;
  int row = 0;
  get_cursor(column, row);
  ++column;
  // After a write at (80, 25) the position becomes (81, 25), then (1, 26); the screen scrolls one
  // line and the cursor ends at (1, 25).
  if (column > platform::kColumns) {
    column = 1;
    ++row;
  }
  if (row > platform::kRows) {
    row = platform::kRows;
    scroll(1, 1, platform::kColumns, platform::kRows, 1, true);
  }
  goto_xy(column, row);
}

void put_string(std::string_view text) {
  for (char c : text) {
    if (c == '\0') return;
    put_char(static_cast<std::uint8_t>(c));
  }
}

void clear_screen() {
  scroll(1, 1, platform::kColumns, platform::kRows, 0, true);
  goto_xy(1, 1);
}

void clear_rect(int left, int top, int right, int bottom) {
  scroll(left, top, right, bottom, 0, true);
  goto_xy(left, top);
}

void scroll_rect_up(int left, int top, int right, int bottom) { scroll(left, top, right, bottom, 1, true); }

void scroll_rect_down(int left, int top, int right, int bottom) { scroll(left, top, right, bottom, 1, false); }

// The shape is remembered because hide_cursor, show_cursor and set_insert_cursor derive theirs
// from it.
void set_cursor_shape(int start_line, int end_line) {
  state.shape_start = start_line & 0xFF;
  state.shape_end = end_line & 0xFF;
  con().set_cursor_shape(state.shape_start, state.shape_end);
}

void hide_cursor() { set_cursor_shape(state.shape_start | kCursorOff, state.shape_end); }

void show_cursor() { set_cursor_shape(state.shape_start & 0x1F, state.shape_end); }

void set_normal_cursor() {
  if (display_mode() == platform::kMonoDisplayMode) {
    set_cursor_shape(11, 12);
  } else {
    set_cursor_shape(6, 7);
  }
}

// Clearing the low two bits raises the start line: 6 to 7 becomes 4 to 7, and 11 to 12 becomes 8
// to 12. The mask also drops kCursorOff, so a hidden cursor reappears. Set the normal shape first,
// since this one builds on it.
void set_insert_cursor() { set_cursor_shape(state.shape_start & 0x1C, state.shape_end); }

const CursorShapeOperation cursor_shape_table[2] = {set_normal_cursor, set_insert_cursor};

int display_mode() { return con().display_mode(); }

int video_segment() { return con().colour() ? kColourSegment : kMonoSegment; }

int highlight_foreground() { return video_segment() == kColourSegment ? 12 : 15; }

TextAttribute highlight_attribute() { return video_segment() == kColourSegment ? kHighlightColour : kHighlightMono; }

void beep() { con().bell(); }

}  // namespace quaridex::screen
