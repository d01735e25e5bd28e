#pragma once
// The context window: eleven lines of text around a picked hit line, and the one-key
// prompt <E>nter, <S>elect, <V>iew.
#include <array>

#include "textbase/result_page.hpp"
#include "textbase/set_result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::browse {

inline constexpr int kContextSlots = 11;
inline constexpr int kContextSlotBytes = 80;
using ContextLines = std::array<std::array<char, kContextSlotBytes>, kContextSlots>;

// NextAction.
inline constexpr int kEnterNewQuery = 0;
inline constexpr int kSelectAnotherRow = 1;
inline constexpr int kNoActionYet = -1;  // never handed back

// Slot k shows on row k of the context window's body (columns 2 to 79, rows 12 to 22).
// The prompt waits for its key between the brackets of its title row.
inline constexpr int kPromptColumn = 50;
inline constexpr int kPromptRow = 21;

// The line number held in row `row` (1 to 20) of `pager`'s page; 0 for a row outside the
// page.
int result_line_number(const textbase::ResultPager& pager, int row);
// The line through the set that row `row` of a set's page stands for (its own line field
// shows only its last five digits from 100,000 on).
int result_line_number(const textbase::SetPager& pager, int row);
// Fills the eleven slots from `base` for hit line `line` (below 1 taken as 1): slot k holds line
// F + k - 1, F being line - 5 from line 6 on and 1 below; a slot past the end of the text is
// empty. Returns 1.
int load_context(textbase::TextBase& base, int line);
// The same through a set, `line` being a line through it: the slots run on across a
// volume's edge, the last lines of one volume above the first of the next.
int load_context(textbase::TextSet& set, int line);
// Opens window 4 and shows the slots, the hit line highlighted. Window 4 stays open.
void show_context(int line);
// Asks <E>nter, <S>elect, <V>iew until E or S; stores kEnterNewQuery or kSelectAnotherRow.
// The view and a context shown afresh after it read `base`.
void ask_next_action(textbase::TextBase& base, int& choice, int line);
void ask_next_action(textbase::TextSet& set, int& choice, int line);

const ContextLines& context_lines();
// Slot of the hit line, 1-based: the line itself when 5 or less, else 6.
int hit_slot();
void reset_context_state();

}  // namespace quaridex::browse
