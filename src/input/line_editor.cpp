#include "input/line_editor.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "screen/video.hpp"

namespace quaridex::input {

namespace {

constexpr bool kUppercaseInput = true;
constexpr int kLastCell = kFieldCells - 1;  // 31, the last cell that takes a character
constexpr char kEmpty = '\0';

struct EditorState {
  int field_row = 0;
  int field_column = 0;  // the column of cell 0, just right of "["
  int edit_row = 0;
  int edit_column = 0;  // field_column + cursor_cell
  int cursor_cell = 0;  // 0 to 32; 32 is the column of "]", where nothing is typed
  int insert_mode = 0;
};
EditorState state;

void move_cursor_to_cell(int cell) {
  state.cursor_cell = cell;
  state.edit_column = state.field_column + cell;
  screen::goto_xy(state.edit_column, state.edit_row);
}

// Moves the characters after `cell`, up to the text's end, one cell to the left and returns
// the cell that held the last of them (`cell` itself when none follows).
int close_up_after(LineBuffer& buffer, int cell) {
  auto last = static_cast<std::size_t>(cell);
  while (buffer[last + 1] != kEmpty) {
    buffer[last] = buffer[last + 1];
    ++last;
  }
  return static_cast<int>(last);
}

void backspace(LineBuffer& buffer) {
  if (state.cursor_cell == 0) {
    screen::beep();
    return;
  }
  --state.cursor_cell;
  --state.edit_column;
  const int last = close_up_after(buffer, state.cursor_cell);
  // Drawn once as a blank so that the old last character leaves the screen, then emptied.
  buffer[static_cast<std::size_t>(last)] = ' ';
  redraw_field(buffer);
  buffer[static_cast<std::size_t>(last)] = kEmpty;
}

void left(LineBuffer&) {
  if (state.cursor_cell > 0) move_cursor_to_cell(state.cursor_cell - 1);
}

// Right is bounded by the field, not by the text.
void right(LineBuffer&) {
  if (state.cursor_cell < kFieldCells) move_cursor_to_cell(state.cursor_cell + 1);
}

void toggle_insert(LineBuffer&) {
  state.insert_mode ^= 1;
  screen::cursor_shape_table[state.insert_mode]();
}

void del(LineBuffer& buffer) {
  if (state.cursor_cell == kFieldCells) return;
  const int last = close_up_after(buffer, state.cursor_cell);
  buffer[static_cast<std::size_t>(last)] = ' ';
  redraw_field(buffer);
}

struct KeyAction {
  KeyCode key;
  void (*act)(LineBuffer&);
};

constexpr std::array<KeyAction, 5> kKeyActions{{
    {kKeyBackspace, backspace},
    {kKeyLeft, left},
    {kKeyRight, right},
    {kKeyIns, toggle_insert},
    {kKeyDel, del},
}};

// The end of input ends the line as Enter does, so a redirected input that runs out
// finishes the program instead of leaving it waiting for keys that never come.
constexpr std::array<KeyCode, 5> kEndingKeys{0, kKeyLineFeed, kKeyEnter, kKeyEsc, kEndOfInput};

bool is_ending_key(KeyCode key) {
  for (KeyCode ending : kEndingKeys) {
    if (key == ending) return true;
  }
  return false;
}

void type_character(LineBuffer& buffer, KeyCode key) {
  if (state.cursor_cell == kFieldCells) {
    screen::beep();
    return;
  }
  char c = static_cast<char>(key);
  if (kUppercaseInput && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto b = static_cast<std::size_t>(state.cursor_cell);
  if (state.insert_mode == 1) {
    const char last = buffer[kLastCell];
    if (last != kEmpty && last != ' ') {
      screen::beep();
      return;
    }
    for (std::size_t cell = kLastCell; cell > b; --cell) buffer[cell] = buffer[cell - 1];
    redraw_field(buffer);
  }
  // Cells that Right skipped past the end of the text become blanks, so that what is typed
  // beyond them stays part of the text.
  bool filled_gap = false;
  for (std::size_t cell = 0; cell < b; ++cell) {
    if (buffer[cell] == kEmpty) {
      buffer[cell] = ' ';
      filled_gap = true;
    }
  }
  if (filled_gap) redraw_field(buffer);
  buffer[b] = c;
  ++state.cursor_cell;
  ++state.edit_column;
  screen::put_char(static_cast<unsigned char>(c));
}

bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

KeyCode end_editing(LineBuffer& buffer, KeyCode key) {
  screen::cursor_shape_table[0]();
  screen::goto_xy(state.field_column - 1, state.field_row);
  screen::put_char(' ');
  screen::goto_xy(state.field_column + kFieldCells, state.field_row);
  screen::put_char(' ');
  std::size_t end = 0;
  while (buffer[end] != kEmpty) ++end;
  while (end > 0 && is_white_space(buffer[end - 1])) buffer[--end] = kEmpty;
  return key;
}

}  // namespace

void reset_editor_state() { state = EditorState{}; }

KeyCode edit_line(LineBuffer& buffer) {
  state.insert_mode = 0;
  screen::cursor_shape_table[0]();
  screen::put_char('[');
  state.field_row = state.edit_row = screen::cursor_row();
  state.field_column = state.edit_column = screen::cursor_column();
  screen::goto_xy(state.field_column + kFieldCells, state.field_row);
  screen::put_char(']');
  buffer.fill(kEmpty);
  redraw_field(buffer);
  state.cursor_cell = 0;
  for (;;) {
    const KeyCode key = get_line_key();
    if (is_ending_key(key)) return end_editing(buffer, key);
    bool acted = false;
    for (const KeyAction& action : kKeyActions) {
      if (action.key == key) {
        action.act(buffer);
        acted = true;
      }
    }
    if (!acted && key >= ' ' && key <= 255) type_character(buffer, key);
  }
}

void redraw_field(const LineBuffer& buffer) {
  screen::hide_cursor();
  screen::goto_xy(state.field_column, state.field_row);
  screen::put_string(std::string_view(buffer.data(), buffer.size()));
  screen::goto_xy(state.edit_column, state.edit_row);
  screen::show_cursor();
}

int read_command_line(LineBuffer& buffer) {
  edit_line(buffer);
  constexpr std::array<std::string_view, 4> kCommandWords{"QUIT", "Q", "", "H"};
  const std::string_view text(buffer.data());
  for (std::string_view word : kCommandWords) {
    if (text == word) return -1;
  }
  return 1;
}

}  // namespace quaridex::input
