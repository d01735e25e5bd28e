#include "screen/windows.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "screen/video.hpp"

namespace quaridex::screen {

namespace {

// Code page 437 double-line frame bytes.
constexpr int kTopLeft = 0xC9;
constexpr int kHorizontal = 0xCD;
constexpr int kTopRight = 0xBB;
constexpr int kVertical = 0xBA;
constexpr int kBottomLeft = 0xC8;
constexpr int kBottomRight = 0xBC;
constexpr int kSeparatorLeft = 0xCC;
constexpr int kSeparatorRight = 0xB9;

constexpr int kFrameForeground = 7;

struct WindowText {
  int column = 0;
  int row = 0;
  std::string_view text;
  bool error_title = false;  // written in 0x71 instead of the window's attribute
};

struct WindowLayout {
  WindowKind kind = 0;
  WindowRect rect;
  bool separator = false;
  int background = 1;  // the window is light grey on this background
  std::array<WindowText, 4> texts{};
  int cursor_column = 0;
  int cursor_row = 0;
};

// The six windows: where each stands, what it says and where the typing starts. The start
// screen's prompt line ends in two blanks and the cursor waits one column further on, so a
// field opened there has its "[" at column 21.
constexpr std::array<WindowLayout, 6> kWindows{{
    {kQueryWindow, {3, 3, 44, 7}, true, 1, {{{4, 4, "TYPE: <SEARCHED WORD(S)>,<H>ELP,<Q>UIT"}}}, 4, 6},
    {kResultWindow, {35, 2, 76, 25}, true, 1, {{{36, 3, "ID#  Line# Total "}}}, 36, 5},
    {kContextWindow, {1, 9, 80, 23}, true, 1, {{{27, 10, "CONTEXT OF THE SELECTED WORD"}}}, 2, 12},
    {kPromptWindow, {20, 20, 61, 22}, false, 5, {{{21, 21, "<E>nter, <S>elect, <V>iew:  [ ]"}}}, 52, 21},
    {kMessageWindow, {10, 10, 61, 15}, true, 1, {{{32, 11, "ERROR", true}}}, 11, 13},
    {kStartWindow,
     {1, 7, 79, 18},
     false,
     1,
     {{{3, 8, "QUARIDEX: Information Tracking System"},
       {3, 11, "IF YOU WISH TO CHOOSE YOUR TEXTFILE ENTER THE FILE AT PROMPT."},
       {3, 13, "ENTER <QUIT> TO EXIT PROGRAM."},
       {3, 15, "ENTER FILENAME:  "}}},
     21,
     15},
}};

constexpr const WindowLayout& layout_of(WindowKind kind) {
  return kWindows[static_cast<std::size_t>(kind - kQueryWindow)];
}

static_assert(layout_of(kStartWindow).kind == kStartWindow, "the table runs in kind order");
static_assert(layout_of(kQueryWindow).rect.right - layout_of(kQueryWindow).rect.left + 1 == 42);

// One buffer per row of the rectangle, each the raw character and attribute bytes of its
// cells; empty while the kind holds no copy.
using SavedArea = std::vector<std::vector<std::uint8_t>>;

struct WindowState {
  std::array<SavedArea, kStartWindow + 1> saved;  // indexed by kind; kind 7 is never saved
};
WindowState state;

bool is_saved_kind(WindowKind kind) { return kind >= kQueryWindow && kind < kStartWindow; }

std::size_t offset_of(int column, int row) {
  return static_cast<std::size_t>(((row - 1) * platform::kColumns + (column - 1)) * platform::kCellBytes);
}

int current_background() { return current_attribute() >> 4; }

void put_edge(int left, int right, int row, int first, int last) {
  goto_xy(left, row);
  put_char(first);
  for (int column = left + 1; column < right; ++column) put_char(kHorizontal);
  put_char(last);
}

}  // namespace

void reset_window_state() { state = WindowState{}; }

// The rectangles are a constant table, ready before start-up runs; start-up still calls this
// first, as the place where the table comes into use.
void init_window_table() {}

const WindowRect& window_rect(WindowKind kind) { return layout_of(kind).rect; }

void open_window(WindowKind kind) {
  const WindowLayout& layout = layout_of(kind);
  const WindowRect& r = layout.rect;
  hide_cursor();
  save_window_area(kind);
  set_attribute(layout.background, kFrameForeground);
  clear_window(kind);
  if (layout.separator) {
    draw_frame_with_separator(r.left, r.top, r.top + 2, r.right, r.bottom, kFrameForeground);
  } else {
    draw_frame(r.left, r.top, r.right, r.bottom, kFrameForeground);
  }
  for (const WindowText& text : layout.texts) {
    if (text.text.empty()) continue;
    if (text.error_title) set_attribute(kErrorTitle);
    goto_xy(text.column, text.row);
    put_string(text.text);
  }
  goto_xy(layout.cursor_column, layout.cursor_row);
  set_attribute(layout.background, kFrameForeground);
  show_cursor();
}

void save_window_area(WindowKind kind) {
  if (!is_saved_kind(kind)) return;
  const WindowRect& r = window_rect(kind);
  const auto row_bytes = static_cast<std::size_t>((r.right - r.left + 1) * platform::kCellBytes);
  const auto memory = platform::console().video_memory();
  SavedArea area;
  area.reserve(static_cast<std::size_t>(r.bottom - r.top + 1));
  for (int row = r.top; row <= r.bottom; ++row) {
    const auto from = memory.begin() + static_cast<std::ptrdiff_t>(offset_of(r.left, row));
    area.emplace_back(from, from + static_cast<std::ptrdiff_t>(row_bytes));
  }
  state.saved[static_cast<std::size_t>(kind)] = std::move(area);
}

void restore_window_area(WindowKind kind) {
  if (!is_saved_kind(kind)) return;
  SavedArea& area = state.saved[static_cast<std::size_t>(kind)];
  // A kind with no copy has nothing to put back; the screen stays as it is.
  if (area.empty()) return;
  const WindowRect& r = window_rect(kind);
  const auto memory = platform::console().video_memory();
  int row = r.top;
  for (const std::vector<std::uint8_t>& buffer : area) {
    std::copy(buffer.begin(), buffer.end(), memory.begin() + static_cast<std::ptrdiff_t>(offset_of(r.left, row)));
    ++row;
  }
  area.clear();
}

bool window_saved(WindowKind kind) {
  return is_saved_kind(kind) && !state.saved[static_cast<std::size_t>(kind)].empty();
}

void clear_window(WindowKind kind) {
  const WindowRect& r = window_rect(kind);
  clear_rect(r.left, r.top, r.right, r.bottom);
}

WindowRect window_body(WindowKind kind) {
  const WindowRect& r = window_rect(kind);
  return {r.left + 1, r.top + 3, r.right - 1, r.bottom - 1};
}

void clear_window_body(WindowKind kind) {
  const WindowRect body = window_body(kind);
  set_attribute(kWindowNormal);
  clear_rect(body.left, body.top, body.right, body.bottom);
}

void draw_frame(int left, int top, int right, int bottom, int foreground) {
  set_attribute(current_background(), foreground);
  // A corner in column 80 wraps the cursor to the next row; each row is placed afresh.
  put_edge(left, right, top, kTopLeft, kTopRight);
  for (int row = top + 1; row < bottom; ++row) {
    goto_xy(left, row);
    put_char(kVertical);
    goto_xy(right, row);
    put_char(kVertical);
  }
  put_edge(left, right, bottom, kBottomLeft, kBottomRight);
  set_attribute(current_background(), kFrameForeground);
}

void draw_frame_with_separator(int left, int top, int separator_row, int right, int bottom, int foreground) {
  draw_frame(left, top, right, bottom, foreground);
  set_attribute(current_background(), foreground);
  put_edge(left, right, separator_row, kSeparatorLeft, kSeparatorRight);
  set_attribute(current_background(), kFrameForeground);
}

}  // namespace quaridex::screen
