#include "browse/context.hpp"

#include "browse/key_bindings.hpp"
#include "browse/text_output.hpp"
#include "browse/text_viewer.hpp"
#include "input/keys.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/set_result_page.hpp"
#include "textbase/text_set.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::browse {

namespace {

// The slot that the hit line takes: lines 1 to 5 stand in their own slot, later lines in
// the middle one, with five lines above them.
constexpr int kMiddleSlot = 6;
constexpr int kLinesAbove = kMiddleSlot - 1;
static_assert(kContextSlotBytes > textbase::kTextFieldBytes, "a slot holds a text field and its terminator");

struct ContextState {
  ContextLines lines{};
  int hit_slot = 1;
  // Window 4's body was scrolled by the viewer since the slots were last shown.
  bool scrolled = false;
};
ContextState state;

enum class PromptAnswer { kEnter, kSelect, kView, kOther };

struct PromptKey {
  char letter;
  PromptAnswer answer;
};
constexpr PromptKey kPromptKeys[] = {
    {'E', PromptAnswer::kEnter},
    {'S', PromptAnswer::kSelect},
    {'V', PromptAnswer::kView},
};

PromptAnswer answer_for(int character) {
  for (const PromptKey& key : kPromptKeys) {
    if (capital_key(character) == key.letter) return key.answer;
  }
  return PromptAnswer::kOther;
}

int first_line_shown(int line) { return line > kLinesAbove ? line - kLinesAbove : 1; }

int slot_of(int line) { return line - first_line_shown(line) + 1; }

// Writes the slots from column 2 of the body rows in grey on blue, the hit line in the
// highlight; the line feed that ends a slot only takes the cursor to the next row.
void draw_slots() {
  const screen::WindowRect body = screen::window_body(screen::kContextWindow);
  screen::set_attribute(screen::kWindowNormal);
  for (int k = 1; k <= kContextSlots; ++k) {
    screen::goto_xy(body.left, body.top - 1 + k);
    if (k == state.hit_slot) screen::set_attribute(screen::highlight_attribute());
    put_text_line(state.lines[static_cast<std::size_t>(k - 1)].data());
    if (k == state.hit_slot) screen::set_attribute(screen::kWindowNormal);
  }
  state.scrolled = false;
}

// A run of lines, from one base or on through a set of volumes.
void seek_line(textbase::TextBase& base, int line) { textbase::seek_text_line(base, line); }
void seek_line(textbase::TextSet& set, int line) { textbase::seek_set_line(set, line); }
int read_next_line(textbase::TextBase& base, char* buffer) { return textbase::read_next_text_line(base, buffer); }
int read_next_line(textbase::TextSet& set, char* buffer) { return textbase::read_next_set_line(set, buffer); }

template <typename Text>
int load_lines(Text& base, int line) {
  if (line < 1) line = 1;
  const int first = first_line_shown(line);
  state.hit_slot = slot_of(line);
  state.lines = ContextLines{};
  seek_line(base, first);
  for (auto& slot : state.lines) {
    // The end of the text: this slot and the rest stay empty.
    if (read_next_line(base, slot.data()) <= 0) break;
  }
  return 1;
}

template <typename Text>
void ask_action(Text& base, int& choice, int line) {
  if (line < 1) line = 1;
  choice = kNoActionYet;
  while (choice == kNoActionYet) {
    screen::open_window(screen::kPromptWindow);
    screen::goto_xy(kPromptColumn, kPromptRow);
    const int character = input::read_console_char_with_echo();
    // An extended key comes as 0 and its scan code; both bytes go, so that Del (83, the
    // code of S) does not select.
    if (character == 0) input::read_console_char();
    bool prompt_open = true;
    switch (character == 0 ? PromptAnswer::kOther : answer_for(character)) {
      case PromptAnswer::kSelect: choice = kSelectAnotherRow; break;
      case PromptAnswer::kEnter: choice = kEnterNewQuery; break;
      case PromptAnswer::kView:
        screen::restore_window_area(screen::kPromptWindow);
        prompt_open = false;
        // After a viewing that scrolled, the rows no longer follow the hit line: show the
        // context afresh so that the viewer's line count matches the rows again.
        if (state.scrolled) {
          load_lines(base, line);
          screen::clear_window_body(screen::kContextWindow);
          draw_slots();
        }
        state.scrolled =
            view_text(base, line, state.hit_slot, state.lines[static_cast<std::size_t>(state.hit_slot - 1)].data());
        break;
      case PromptAnswer::kOther: break;
    }
    screen::set_attribute(screen::kWindowNormal);
    if (prompt_open) screen::restore_window_area(screen::kPromptWindow);
  }
}

}  // namespace

void reset_context_state() { state = ContextState{}; }

const ContextLines& context_lines() { return state.lines; }

int hit_slot() { return state.hit_slot; }

int result_line_number(const textbase::SetPager& pager, int row) { return textbase::set_row_line(pager, row); }

int result_line_number(const textbase::ResultPager& pager, int row) {
  if (row < 1 || row > textbase::kRowsPerPage) return 0;
  // Characters 6 to 10: the line-number field without its last place, which is always a
  // blank after a five-digit number.
  char field[6];
  textbase::copy_field(field, textbase::result_page(pager)[static_cast<std::size_t>(row - 1)].data(), 6, 5);
  return textbase::read_decimal(field);
}

int load_context(textbase::TextBase& base, int line) { return load_lines(base, line); }

int load_context(textbase::TextSet& set, int line) { return load_lines(set, line); }

void show_context(int line) {
  state.hit_slot = slot_of(line < 1 ? 1 : line);
  screen::open_window(screen::kContextWindow);
  draw_slots();
}

void ask_next_action(textbase::TextBase& base, int& choice, int line) { ask_action(base, choice, line); }

void ask_next_action(textbase::TextSet& set, int& choice, int line) { ask_action(set, choice, line); }

}  // namespace quaridex::browse
