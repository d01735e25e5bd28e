#include "browse/text_viewer.hpp"

#include "browse/key_bindings.hpp"
#include "browse/text_output.hpp"
#include "input/keys.hpp"
#include "platform/pc_keys.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "textbase/records.hpp"
#include "textbase/text_set.hpp"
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
  screen::WindowRect body;  // window 4's body, rows 12 to 22
  int row;                  // the cursor's row in the body
  int line_counter;         // the line shown on the cursor's row
  bool scrolled = false;
};

// Writes a line at the start of a body row in grey on blue, the cursor left at its start.
void write_row(const Viewing& v, int row, const char* text) {
  screen::goto_xy(v.body.left, row);
  screen::set_attribute(screen::kWindowNormal);
  put_text_line(text);
  screen::goto_xy(v.body.left, row);
}

// The lines one at a time, from one base or through a set of volumes.
int read_line(textbase::TextBase& base, int line, char* buffer) { return textbase::read_text_line(base, line, buffer); }
int read_line(textbase::TextSet& set, int line, char* buffer) { return textbase::read_set_line(set, line, buffer); }

template <typename Text>
void move_up(Text& base, Viewing& v) {
  if (v.row > v.body.top) {
    --v.row;
    --v.line_counter;
    screen::goto_xy(v.body.left, v.row);
    return;
  }
  if (v.line_counter <= 1) return;
  char buffer[textbase::kTextFieldBytes + 1];
  read_line(base, v.line_counter - 1, buffer);
  --v.line_counter;
  screen::hide_cursor();
  screen::scroll_rect_down(v.body.left, v.body.top, v.body.right, v.body.bottom);
  write_row(v, v.body.top, buffer);
  screen::show_cursor();
  v.scrolled = true;
}

template <typename Text>
void move_down(Text& base, Viewing& v) {
  char buffer[textbase::kTextFieldBytes + 1];
  // A line that delivers nothing is past the end of the text: the key has no effect.
  if (read_line(base, v.line_counter + 1, buffer) <= 0) return;
  ++v.line_counter;
  if (v.row < v.body.bottom) {
    ++v.row;
    screen::goto_xy(v.body.left, v.row);
    return;
  }
  screen::hide_cursor();
  screen::scroll_rect_up(v.body.left, v.body.top, v.body.right, v.body.bottom);
  write_row(v, v.body.bottom, buffer);
  screen::show_cursor();
  v.scrolled = true;
}

template <typename Text>
bool view_lines(Text& base, int line, int hit_slot, const char* hit_text) {
  const screen::WindowRect body = screen::window_body(screen::kContextWindow);
  Viewing v{body, body.top - 1 + hit_slot, line < 1 ? 1 : line};
  screen::hide_cursor();
  // The hit line is written again in grey on blue: its highlight goes.
  write_row(v, v.row, hit_text);
  for (;;) {
    int character = 0;
    int scan = 0;
    read_key_with_cursor(character, scan);
    switch (viewer_key(character, scan)) {
      case ViewerKey::kUp: move_up(base, v); break;
      case ViewerKey::kDown: move_down(base, v); break;
      case ViewerKey::kEnd: return v.scrolled;
      case ViewerKey::kNone: break;
    }
  }
}

}  // namespace

bool view_text(textbase::TextBase& base, int line, int hit_slot, const char* hit_text) {
  return view_lines(base, line, hit_slot, hit_text);
}

bool view_text(textbase::TextSet& set, int line, int hit_slot, const char* hit_text) {
  return view_lines(set, line, hit_slot, hit_text);
}

}  // namespace quaridex::browse
