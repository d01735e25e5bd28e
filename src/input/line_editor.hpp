#pragma once
// The bracketed field of 32 cells in which every file name and query is typed, and the
// command words "QUIT", "Q", "H" and the empty line.
#include <array>

#include "input/keys.hpp"

namespace quaridex::input {

inline constexpr int kFieldCells = 32;
using LineBuffer = std::array<char, kFieldCells + 1>;  // cell 32 always ends the text

// Runs the field at the cursor and returns the key that ended it: 10 Enter, 27 Esc, 0, or
// -1 at the end of input. The buffer then holds the text, trailing white space removed.
KeyCode edit_line(LineBuffer& buffer);
void redraw_field(const LineBuffer& buffer);
// -1 for "QUIT", "Q", "" and "H"; 1 for any other text.
int read_command_line(LineBuffer& buffer);

void reset_editor_state();

}  // namespace quaridex::input
