#pragma once
// What the output's terminal asks of it: how wide it is, and whether hits stand out in
// colour.
#include <string>
#include <string_view>

namespace quaridex::tools {

// A width from the command line or COLUMNS: digits only, at most 5 of them, 1 or more.
bool read_width(const std::string& text, int& width);

// The width of the terminal the output goes to: COLUMNS when it holds a number, else the
// width of the terminal on standard output, else 80.
int terminal_columns();

// The columns output that is not for a terminal is laid out to: a KWIC row, a plot's cells.
inline constexpr int kLayoutColumns = 80;

// The columns the output is laid out to: on a terminal (standard output is one), as
// terminal_columns(); else kLayoutColumns, whatever COLUMNS says, so that a command gives
// the same numbers in a script, into a file or through a pipe as anywhere else.
int layout_columns();

// When hits are coloured: --color=always, never, or auto (the default): when standard output
// is a terminal, TERM is not "dumb" and NO_COLOR is not set, as other tools honour it.
enum class ColorWhen { kAuto, kAlways, kNever };
bool read_color_when(std::string_view text, ColorWhen& when);
bool use_color(ColorWhen when);

// The hit in bold red, and back to the terminal's own colours.
inline constexpr std::string_view kHitStart = "\x1b[1;31m";
inline constexpr std::string_view kHitEnd = "\x1b[m";

}  // namespace quaridex::tools
