/*
 * Keeps the text screen as one flat array of character and attribute pairs, with a cursor that
 * cell writes and scrolls leave where it is. Cell access goes through one offset calculation, and
 * both scrolls are built on cell reads and writes, so the grid check covers them too. Teletype
 * output sits on top: it writes at the cursor, then advances it, and scrolls the whole screen when
 * it would leave the last row. Nothing here paints; changes stay in memory until a backend
 * presents them.
 */
#include "platform/console.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace quaridex::platform {

namespace {

#ifdef QUARIDEX_CHECK_BOUNDS
// Built in for the fuzzers and the sanitizer build: a cell or cursor off the grid is a fault
// of the layer above, which must keep to the screen; it ends the process at once.
void check_on_grid(const char* what, int column, int row) {
  if (column >= 1 && column <= kColumns && row >= 1 && row <= kRows) return;
  std::fprintf(stderr, "quaridex: %s at (%d, %d), off the %dx%d screen\n", what, column, row, kColumns, kRows);
  std::abort();
}
void check_rectangle(const char* what, int left, int top, int right, int bottom) {
  // Two corners are enough: once left <= right and top <= bottom also hold, every cell between
  // them is on the grid.
  check_on_grid(what, left, top);
  check_on_grid(what, right, bottom);
  if (left > right || top > bottom) {
    std::fprintf(stderr, "quaridex: %s from (%d, %d) to (%d, %d), an empty rectangle\n", what, left, top, right,
                 bottom);
    std::abort();
  }
}
#else
// Without the checks these do nothing, so keeping to the grid rests wholly on the callers.
void check_on_grid(const char*, int, int) {}
void check_rectangle(const char*, int, int, int, int) {}
#endif

// Cell (1, 2) gives (1 * 80 + 0) * 2 = 160, the first byte of the second row.
std::size_t offset_of(int column, int row) {
  return static_cast<std::size_t>(((row - 1) * kColumns + (column - 1)) * kCellBytes);
}

}  // namespace

Console::Console() {
  for (std::size_t i = 0; i < memory_.size(); i += 2) {
    memory_[i] = ' ';
    memory_[i + 1] = 0x07;
  }
}

Cell Console::cell(int column, int row) const {
  check_on_grid("a cell read", column, row);
  const std::size_t at = offset_of(column, row);
  return Cell{memory_[at], memory_[at + 1]};
}

void Console::set_cell(int column, int row, Cell cell) {
  check_on_grid("a cell written", column, row);
  const std::size_t at = offset_of(column, row);
  memory_[at] = cell.character;
  memory_[at + 1] = cell.attribute;
}

void Console::set_cursor(int column, int row) {
  check_on_grid("the cursor placed", column, row);
  cursor_column_ = column;
  cursor_row_ = row;
}

void Console::set_cursor_shape(int start_line, int end_line) {
  shape_ = CursorShape{start_line & 0xFF, end_line & 0xFF};
}

void Console::write_at_cursor(std::uint8_t character, std::uint8_t attribute) {
  set_cell(cursor_column_, cursor_row_, Cell{character, attribute});
}

void Console::scroll_screen_up_by_teletype() {
  // Read before the scroll, which moves other cells under the cursor. After a wrap the cursor is
  // already in column 1, so that cell's attribute fills the new row.
  const std::uint8_t attribute = cell(cursor_column_, cursor_row_).attribute;
  scroll_up(1, 1, kColumns, kRows, 1, attribute);
}

void Console::teletype(std::uint8_t character) {
  switch (character) {
    case 7: bell(); return;
    case 8:
      if (cursor_column_ > 1) --cursor_column_;
      return;
    case 10:
      if (cursor_row_ < kRows) {
        ++cursor_row_;
      } else {
        scroll_screen_up_by_teletype();
      }
      return;
    case 13: cursor_column_ = 1; return;
    default: break;
  }
  set_cell(cursor_column_, cursor_row_, Cell{character, cell(cursor_column_, cursor_row_).attribute});
  // The wrap comes at once, not with the next character: a byte written at (80, 25) scrolls the
  // screen and leaves the cursor at (1, 25).
  if (++cursor_column_ > kColumns) {
    cursor_column_ = 1;
    if (cursor_row_ < kRows) {
      ++cursor_row_;
    } else {
      scroll_screen_up_by_teletype();
    }
  }
}

void Console::scroll_up(int left, int top, int right, int bottom, int lines, std::uint8_t attribute) {
  check_rectangle("a scroll up", left, top, right, bottom);
  const int height = bottom - top + 1;
  // With lines equal to the height, no row has a source inside the rectangle, so all of it is
  // blanked.
  if (lines <= 0 || lines >= height) lines = height;
  // Top row first, since the copy is in place: each source row lies below and is read before it is
  // overwritten.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const int from = row + lines;
      set_cell(column, row, from <= bottom ? cell(column, from) : Cell{' ', attribute});
    }
  }
}

void Console::scroll_down(int left, int top, int right, int bottom, int lines, std::uint8_t attribute) {
  check_rectangle("a scroll down", left, top, right, bottom);
  const int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  // Bottom row first, the reverse of scroll_up, because the sources now lie above; going downwards
  // would copy rows already replaced.
  for (int row = bottom; row >= top; --row) {
    for (int column = left; column <= right; ++column) {
      const int from = row - lines;
      set_cell(column, row, from >= top ? cell(column, from) : Cell{' ', attribute});
    }
  }
}

}  // namespace quaridex::platform
