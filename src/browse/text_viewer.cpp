#include "browse/text_viewer.hpp"

#include "browse/context.hpp"
#include "browse/text_output.hpp"
#include "browse/key_bindings.hpp"
#include "input/keys.hpp"
#include "platform/pc_keys.hpp"
#include "screen/video.hpp"
#include "textbase/records.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::browse {

namespace {

enum class ViewerKey { kUp, kDown, kEnd, kNone };

constexpr KeyBinding<ViewerKey> kViewerKeys[] = {
    {0, platform::kScanUp, ViewerKey::kUp},
    {0, platform::kScanDown, ViewerKey::kDown},
    {'R', 0, ViewerKey::kEnd},
    {input::kKeyEnter, 0, ViewerKey::kEnd},
};

ViewerKey viewer_key(int character, int scan) {
  return bound_action<ViewerKey>(kViewerKeys, character, scan, ViewerKey::kNone);
}

struct Viewing {
  int row;           // the cursor's row, 12 to 22
  int line_counter;  // the line shown on the cursor's row
};

// Writes a line at the start of a body row in grey on blue, the cursor left at its start.
void write_row(int row, const char* text) {
  screen::goto_xy(kContextLeft, row);
  screen::set_attribute(1, 7);
  put_text_line(text);
  screen::goto_xy(kContextLeft, row);
}

void move_up(Viewing& v) {
  if (v.row > kContextTop) {
    --v.row;
    --v.line_counter;
    screen::goto_xy(kContextLeft, v.row);
    return;
  }
  if (v.line_counter <= 1) return;
  char buffer[textbase::kTextFieldBytes + 1];
  textbase::read_text_line(v.line_counter - 1, buffer);
  --v.line_counter;
  screen::hide_cursor();
  screen::scroll_rect_down(kContextLeft, kContextTop, kContextRight, kContextBottom);
  write_row(kContextTop, buffer);
  screen::show_cursor();
  note_context_scrolled();
}

void move_down(Viewing& v) {
  char buffer[textbase::kTextFieldBytes + 1];
  // A line that delivers nothing is past the end of the text: the key has no effect.
  if (textbase::read_text_line(v.line_counter + 1, buffer) <= 0) return;
  ++v.line_counter;
  if (v.row < kContextBottom) {
    ++v.row;
    screen::goto_xy(kContextLeft, v.row);
    return;
  }
  screen::hide_cursor();
  screen::scroll_rect_up(kContextLeft, kContextTop, kContextRight, kContextBottom);
  write_row(kContextBottom, buffer);
  screen::show_cursor();
  note_context_scrolled();
}

}  // namespace

void view_text(int line) {
  Viewing v{kContextTop - 1 + hit_slot(), line < 1 ? 1 : line};
  screen::hide_cursor();
  // The hit line is written again in grey on blue: its highlight goes.
  write_row(v.row, context_lines()[static_cast<std::size_t>(hit_slot() - 1)].data());
  for (;;) {
    int character = 0;
    int scan = 0;
    read_key_with_cursor(character, scan);
    switch (viewer_key(character, scan)) {
      case ViewerKey::kUp:
        move_up(v);
        break;
      case ViewerKey::kDown:
        move_down(v);
        break;
      case ViewerKey::kEnd:
        return;
      case ViewerKey::kNone:
        break;
    }
  }
}

}  // namespace quaridex::browse
