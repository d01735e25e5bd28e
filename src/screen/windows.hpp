#pragma once
// The six fixed windows, kinds 2 to 7: their rectangles, frames, titles and starting cursor
// places, and the save and restore of the screen cells beneath them.
namespace quaridex::screen {

using WindowKind = int;
inline constexpr WindowKind kQueryWindow = 2;
inline constexpr WindowKind kResultWindow = 3;
inline constexpr WindowKind kContextWindow = 4;
inline constexpr WindowKind kPromptWindow = 5;
inline constexpr WindowKind kMessageWindow = 6;
inline constexpr WindowKind kStartWindow = 7;

// 1-based, inclusive.
struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const WindowRect&) const = default;
};

void init_window_table();
// REQUIRES: 2 <= kind <= 7 and init_window_table has run.
const WindowRect& window_rect(WindowKind kind);

// Saves the area, blanks the rectangle, draws frame and title, places the cursor and shows
// it. Leaves the current attribute at 0x57 for kind 5 and 0x17 for the others.
void open_window(WindowKind kind);
// Copies the cells under the kind's rectangle (kinds 2-6; kind 7 is never saved).
void save_window_area(WindowKind kind);
// Puts the saved cells back and frees the copy; nothing for kind 7 or a kind with no copy.
void restore_window_area(WindowKind kind);
void clear_window(WindowKind kind);
// The body of a framed window, inside the frame and below its title row and the row after
// it: (left + 1, top + 3) to (right - 1, bottom - 1). REQUIRES: as window_rect.
WindowRect window_body(WindowKind kind);
// Sets 0x17 and blanks the body; the cursor ends at the body's first cell.
void clear_window_body(WindowKind kind);
void draw_frame(int left, int top, int right, int bottom, int foreground);
void draw_frame_with_separator(int left, int top, int separator_row, int right, int bottom, int foreground);

// True while the kind holds a saved copy.
bool window_saved(WindowKind kind);
void reset_window_state();

}  // namespace quaridex::screen
