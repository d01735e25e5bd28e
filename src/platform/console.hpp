#pragma once
// The console: 80 columns by 25 rows of cells, each a character byte (code page 437) and an
// attribute byte, with one cursor. It stands in for the PC's text video memory and video
// services. The cell grid, the cursor and the teletype rules are the same for every backend;
// a backend only decides how the cells are shown (`present`), how the bell sounds and
// whether the adapter counts as colour or monochrome.
//
// Coordinates here are 1-based, column first: (1, 1) is the top-left cell, (80, 25) the
// bottom-right. Callers pass positions on the grid only; the screen layer filters the rest.
// Built with QUARIDEX_CHECK_BOUNDS (the fuzzers, the sanitizer build), a cell, cursor or
// rectangle off the grid ends the process with a message on standard error.
#include <array>
#include <cstdint>
#include <span>

namespace quaridex::platform {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellBytes = 2;                     // character, then attribute
inline constexpr int kRowBytes = kColumns * kCellBytes;  // 160
inline constexpr int kVideoBytes = kRows * kRowBytes;    // 4000

inline constexpr int kColourDisplayMode = 3;  // 80x25 colour text
inline constexpr int kMonoDisplayMode = 7;    // 80x25 monochrome text

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0;
  bool operator==(const Cell&) const = default;
};

struct CursorShape {
  int start_line = 0;  // bit 0x20 set: the cursor is hidden
  int end_line = 0;
  bool operator==(const CursorShape&) const = default;
};

class Console {
 public:
  Console();
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Video memory: two bytes a cell, 160 bytes a row; the cell at (column, row) starts at
  // ((row - 1) * 80 + (column - 1)) * 2. The window save and restore copy it raw.
  std::span<std::uint8_t, kVideoBytes> video_memory() { return std::span<std::uint8_t, kVideoBytes>(memory_); }
  std::span<const std::uint8_t, kVideoBytes> video_memory() const {
    return std::span<const std::uint8_t, kVideoBytes>(memory_);
  }

  Cell cell(int column, int row) const;
  void set_cell(int column, int row, Cell cell);

  // The cursor position, 1-based. REQUIRES: 1 <= column <= 80, 1 <= row <= 25.
  void set_cursor(int column, int row);
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }

  // Start and end scan lines, low bytes kept. A start line with bit 0x20 hides the cursor.
  void set_cursor_shape(int start_line, int end_line);
  CursorShape cursor_shape() const { return shape_; }
  bool cursor_visible() const { return (shape_.start_line & 0x20) == 0; }

  // Writes one cell at the cursor; the cursor does not move.
  void write_at_cursor(std::uint8_t character, std::uint8_t attribute);

  // Teletype output, as the video BIOS does it in text mode. Bell sounds and does not move;
  // backspace moves one column left, never past column 1; line feed moves one row down, and
  // on row 25 scrolls the whole screen up, the new bottom row taking the attribute of the
  // cell under the cursor; carriage return goes to column 1. Any other byte is written at the
  // cursor keeping that cell's attribute, and the cursor advances, wrapping at column 80 and
  // scrolling at row 25 as a line feed does. Attributes of existing cells never change.
  void teletype(std::uint8_t character);

  // Moves the rows of the rectangle up (or down) by `lines`; the rows that come free are
  // blank in `attribute`. lines 0, or lines not less than the height, blanks the rectangle.
  // REQUIRES: 1 <= left <= right <= 80, 1 <= top <= bottom <= 25.
  void scroll_up(int left, int top, int right, int bottom, int lines, std::uint8_t attribute);
  void scroll_down(int left, int top, int right, int bottom, int lines, std::uint8_t attribute);

  // 7 for a monochrome adapter, 3 for a colour one.
  int display_mode() const { return colour() ? kColourDisplayMode : kMonoDisplayMode; }
  virtual bool colour() const = 0;
  virtual void bell() = 0;
  // Shows the cells on the real display; called before every wait for a key.
  virtual void present() {}

 private:
  void scroll_screen_up_by_teletype();
  std::array<std::uint8_t, kVideoBytes> memory_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  CursorShape shape_{};
};

}  // namespace quaridex::platform
