#pragma once
// The context window: eleven lines of text around a picked hit line, and the one-key
// prompt <E>nter, <S>elect, <V>iew.
#include <array>

namespace quaridex::browse {

inline constexpr int kContextSlots = 11;
inline constexpr int kContextSlotBytes = 80;
using ContextLines = std::array<std::array<char, kContextSlotBytes>, kContextSlots>;

// NextAction.
inline constexpr int kEnterNewQuery = 0;
inline constexpr int kSelectAnotherRow = 1;

// The line number held in row `row` (1-based) of the current result page.
int result_line_number(int row);
// Fills the eleven slots for hit line `line` (below 1 taken as 1); returns 1.
int load_context(int line);
void show_context(int line);
void ask_next_action(int& choice, int line);

const ContextLines& context_lines();
// Slot of the hit line, 1-based: the line itself when 5 or less, else 6.
int hit_slot();
void reset_context_state();

}  // namespace quaridex::browse
