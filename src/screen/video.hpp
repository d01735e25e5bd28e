#pragma once
// The text screen: one current attribute, one cursor with a remembered shape, and
// character output with the system's own wrap, tab and scroll rules, on the console that the
// platform layer has installed. Coordinates are 1-based, column first, on the 80x25 grid.
#include <cstdint>
#include <string_view>

namespace quaridex::screen {

// Background in bits 7-4, foreground in bits 3-0, PC colour numbering.
using TextAttribute = std::uint8_t;

inline constexpr TextAttribute kQueryBackground = 0x57;  // light grey on magenta
inline constexpr TextAttribute kWindowNormal = 0x17;     // light grey on blue
inline constexpr TextAttribute kErrorTitle = 0x71;       // blue on light grey
inline constexpr TextAttribute kHighlightColour = 0x1C;  // light red on blue
inline constexpr TextAttribute kHighlightMono = 0x1F;    // white on blue
inline constexpr TextAttribute kExitScreen = 0x07;       // light grey on black

inline constexpr int kColourSegment = 0xB800;
inline constexpr int kMonoSegment = 0xB000;
inline constexpr int kCursorOff = 0x20;  // the cursor-off bit of the start scan line

// Current attribute := ((background * 16) | (foreground & 0x0F)) & 0xFF.
void set_attribute(int background, int foreground);
// The same for a whole attribute byte: set_attribute(kWindowNormal) is set_attribute(1, 7).
inline void set_attribute(TextAttribute attribute) { set_attribute(attribute >> 4, attribute & 0x0F); }
TextAttribute current_attribute();

// Moves the cursor when 1 <= column <= 80 and 1 <= row <= 25; otherwise does nothing.
void goto_xy(int column, int row);
void get_cursor(int& column, int& row);
int cursor_column();
int cursor_row();

// A newline (10) is written as carriage return then line feed.
void put_char(int character);
// Bell, backspace, line feed and carriage return go to the teletype (a backspace then
// blanks the cell under the cursor in the current attribute); a tab writes blanks up to
// the next tab stop (columns 1, 9, ..., 73); any other byte is written in the current
// attribute, the cursor advancing, wrapping at column 80 and scrolling the screen at (80, 25).
void put_raw_char(int character);
// Writes each byte up to the end of `text` or its first NUL.
void put_string(std::string_view text);

void clear_screen();
void clear_rect(int left, int top, int right, int bottom);
void scroll_rect_up(int left, int top, int right, int bottom);
void scroll_rect_down(int left, int top, int right, int bottom);

void set_cursor_shape(int start_line, int end_line);
void hide_cursor();
void show_cursor();
void set_normal_cursor();
void set_insert_cursor();
// Entry 0 sets the normal cursor, entry 1 the insert cursor.
using CursorShapeOperation = void (*)();
extern const CursorShapeOperation cursor_shape_table[2];

// 7 for monochrome text, 3 for colour.
int display_mode();
// 0xB800 on a colour adapter, 0xB000 on a monochrome one; asked afresh on every call.
int video_segment();
// The foreground of a highlighted row or line on blue: 12 (light red) on a colour
// adapter, 15 (white) on a monochrome one.
int highlight_foreground();
// The attribute of a highlighted row or line: kHighlightColour or kHighlightMono.
TextAttribute highlight_attribute();

// Sounds the bell; the screen and the cursor are not affected.
void beep();

// Test support: the attribute and the remembered shape back to 0.
void reset_video_state();

}  // namespace quaridex::screen
