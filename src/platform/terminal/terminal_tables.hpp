#pragma once
// The pure decisions of the terminal backends, apart from ncurses so that they can be tested
// without a terminal: how an attribute byte is shown, how a cell's byte is drawn, how the
// cursor shape looks, and which PC keystroke a terminal key becomes.
#include <cstdint>
#include <string_view>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"

namespace quaridex::platform::terminal {

// What the terminal can show, decided once at start.
enum class ColourSupport {
  kMonochrome,  // no colour at all: bold and reverse video only
  kEight,       // the eight base colours; bright foregrounds in bold
  kSixteen,     // sixteen colours
};

// The terminal's number for a PC colour 0 to 15: the PC counts blue, green, cyan, red, ...
// where the terminal counts red, green, yellow, blue, ..., so 1 and 4 and 3 and 6 swap; the
// bright half (8 to 15) keeps its bit.
int terminal_colour(int pc_colour);

// How one attribute byte is shown. Colours are terminal colour numbers, -1 for none (a
// monochrome terminal). `pair` is the colour pair that draws the foreground on the
// background, 0 to colour_pairs_needed() - 1; on eight colours the pair 0 is light grey on
// black, the terminal's own default colours, as ncurses keeps pair 0 for them.
struct TerminalStyle {
  int foreground = -1;
  int background = -1;
  int pair = 0;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const TerminalStyle&) const = default;
};

// Background in bits 6-4 and foreground in bits 3-0 are the colours; bit 7 blinks, as it
// did on a PC adapter with blinking on. A monochrome screen shows what a monochrome adapter
// showed: a bright foreground in bold, a light grey background in reverse video, everything
// else plain.
TerminalStyle style_for(std::uint8_t attribute, ColourSupport support);

// The colour pairs that style_for uses, counting pair 0; and the pair's colours, for setting
// them up: foreground and background of `pair` (1 <= pair < colour_pairs_needed()).
int colour_pairs_needed(ColourSupport support);
void pair_colours(int pair, ColourSupport support, int& foreground, int& background);

// The least the terminal must offer for each kind of support.
ColourSupport colour_support(bool has_colours, int colours, int pairs, bool no_colour_requested);

// NO_COLOR counts when it is set and not empty; `value` is null when it is not set.
bool no_colour_requested(const char* value);

// How a cell's byte is drawn. With UTF-8 every byte shows its code page 437 glyph. Without
// it the frame and line bytes use the terminal's own line-drawing characters, and every
// other byte that is not plain ASCII shows as '?', so that each cell still takes one column.
enum class LineDrawing {
  kNone,
  kUpperLeft,
  kUpperRight,
  kLowerLeft,
  kLowerRight,
  kHorizontal,
  kVertical,
  kLeftTee,    // ├ ╠: a vertical line with a branch to the right
  kRightTee,   // ┤ ╣
  kTopTee,     // ┬ ╦
  kBottomTee,  // ┴ ╩
  kCross,
};

struct Glyph {
  char32_t code_point = U' ';  // used when line_drawing is kNone
  LineDrawing line_drawing = LineDrawing::kNone;
  bool operator==(const Glyph&) const = default;
};

Glyph glyph_for(std::uint8_t byte, bool utf8);

// The look of the cursor for a shape: hidden while the start line carries the cursor-off
// bit; an underline for a shape of one or two scan lines (the normal cursor), a block for a
// taller one (the insert cursor).
enum class CursorLook { kHidden, kUnderline, kBlock };
CursorLook cursor_look(CursorShape shape);

// A key the PC keyboard has no keystroke for (an unknown escape sequence, a special key of
// the terminal): one extended keystroke with scan code 0, so that it is one whole key.
inline constexpr KeyStroke kUnknownKey{0, 0};

// The keystroke for a character the terminal sent. DEL (127) and BS (8) are Backspace, CR
// is Enter, ESC is Esc; an ASCII character is the key that types it on a US keyboard. Above
// ASCII, with UTF-8 the code point is taken back into code page 437 (scan code 0, as the PC
// gave for characters typed by their number); without UTF-8 the byte is taken as it is.
KeyStroke key_for_character(char32_t character, bool utf8);

// The keystroke for a special key by its ncurses name ("KEY_UP", "KEY_F(1)", ...);
// kUnknownKey for a name the table does not hold.
KeyStroke key_for_name(std::string_view curses_name);

// After an ESC that is not a key the terminal knows, the bytes that follow up to the end of
// the sequence belong to one key. True when `after_escape` (the bytes after the ESC so far)
// is a whole sequence: a CSI ("[" parameters, final byte 0x40 to 0x7E), an SS3 ("O" and one
// byte), or one character typed with Alt.
bool escape_sequence_complete(std::string_view after_escape);

}  // namespace quaridex::platform::terminal
